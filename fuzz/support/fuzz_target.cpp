/*
 * Keeps the target list in a function-local static, so registrations made during static
 * initialization find it constructed.
 */
#include "fuzz_target.h"

#include <cstdio>
#include <cstdlib>

QList<FuzzTarget> &fuzzTargets() {
    static QList<FuzzTarget> targets;
    return targets;
}

void fuzzFailure(const char *condition, const char *file, int line) {
    std::fprintf(stderr, "fuzz invariant broken: %s (%s:%d)\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}
