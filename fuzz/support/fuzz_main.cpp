// The libFuzzer entry points of a fuzz executable, which links exactly one target.

#include "fuzz_target.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static int appArgc = 1;
    static char *appArgv[] = {(*argv)[0], nullptr};
    static QCoreApplication app(appArgc, appArgv);
    if (fuzzTargets().size() != 1) {
        std::fprintf(stderr, "a fuzz executable links exactly one target\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Raw data: a read past the input's end reaches the sanitizer, not a copy's spare room.
    fuzzTargets().constFirst().entry(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
