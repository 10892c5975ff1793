#pragma once

// One fuzz target per parser of outside input. A target is a function of the raw bytes that
// must neither crash, nor throw anything but the failures the parser promises, nor break
// one of the invariants it checks with FUZZ_ASSERT. Each target file is built on its own
// into a libFuzzer executable (fuzz/CMakeLists.txt) and, with every other target, into the
// ordinary test run, which replays the seed corpora and every input that ever failed.

#include "core/async/outcome.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <chrono>

using FuzzEntry = void (*)(const QByteArray &data);

struct FuzzTarget {
    const char *name;
    FuzzEntry entry;
};

// Every target linked into this executable, in registration order.
QList<FuzzTarget> &fuzzTargets();

struct FuzzRegistration {
    FuzzRegistration(const char *name, FuzzEntry entry) { fuzzTargets().append({name, entry}); }
};

// Reports a broken invariant and aborts, so libFuzzer keeps the input and the replay fails.
[[noreturn]] void fuzzFailure(const char *condition, const char *file, int line);

#define TESSARO_FUZZ_TARGET(name)                                                                                      \
    static void name##_fuzzEntry(const QByteArray &data);                                                              \
    static const FuzzRegistration name##_fuzzRegistration(#name, name##_fuzzEntry);                                    \
    static void name##_fuzzEntry(const QByteArray &data)

#define FUZZ_ASSERT(condition)                                                                                         \
    do {                                                                                                               \
        if (!(condition)) fuzzFailure(#condition, __FILE__, __LINE__);                                                 \
    } while (0)

// Runs a task to its end on this thread's event loop and gives its value or rethrows its
// failure. Work that is still unfinished after a generous real-time limit is a finding
// (a parser that waits on nothing must not hang).
template<typename T>
T runToEnd(QCoro::Task<T> task) {
    auto outcome = std::make_shared<async_detail::Outcome<T>>();
    async_detail::driveInto<T>(std::move(task), outcome);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!outcome->done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (std::chrono::steady_clock::now() > limit) fuzzFailure("task finished", __FILE__, __LINE__);
    }
    return outcome->take();
}
