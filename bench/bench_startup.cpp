// Time from process start to the first frame on screen: Tessaro against a bare Qt Widgets
// window (bench_bare_window, beside this program), measured in the same run, alternating,
// several rounds; prints the median of each and their ratio, then for each program what its
// start-up spent before the first frame, by phase (the median of each phase's own time).
//
// Usage: bench_startup [path to tessaro] [rounds]   (Release build; needs a display, e.g.
// under xvfb-run, and a session bus with an unlocked keyring as scripts/run gives; each
// start gets a fresh XDG_RUNTIME_DIR)

#include "bench_timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using bench::median;

namespace {

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One start: milliseconds from starting the program to its first frame (negative on
// failure) and how long each phase before it took, in the order the program reported them.
struct StartRun {
    double firstFrameMs = -1;
    QList<QPair<QByteArray, double>> phases;
};

StartRun measure(const QString &program, const QStringList &arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSARO_FIRST_FRAME_PROBE"), QStringLiteral("1"));
    // Each start gets a runtime folder of its own, in memory as a desktop session's is: the
    // probe ends the process without the clean-up of a normal exit, and the instance lock a
    // run leaves behind would send the next run through taking over a stale lock (two
    // synchronous disk writes) that a user's start after a normal exit never takes.
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir runtime(QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
                              ? shm + QStringLiteral("/bench-startup-XXXXXX")
                              : QDir::temp().filePath(QStringLiteral("bench-startup-XXXXXX")));
    if (runtime.isValid()) environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 started = monotonicNs();
    process.start(program, arguments);
    StartRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    qint64 phaseStart = started;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("startup-phase ")) {
            const qsizetype lastSpace = line.lastIndexOf(' ');
            const qint64 ended = line.mid(lastSpace + 1).toLongLong();
            run.phases.append({line.mid(14, lastSpace - 14), double(ended - phaseStart) / 1e6});
            phaseStart = ended;
        } else if (line.startsWith("first-frame-ns ")) {
            const qint64 frame = line.mid(15).toLongLong();
            run.phases.append({QByteArrayLiteral("first paint"), double(frame - phaseStart) / 1e6});
            run.firstFrameMs = double(frame - started) / 1e6;
        }
    }
    return run;
}

// "name 1.2 ms, ..." with each phase's median over the runs, in the order of the first run.
QByteArray phaseLine(const std::vector<StartRun> &runs) {
    QByteArray out;
    for (const auto &phase : runs.front().phases) {
        std::vector<double> times;
        for (const StartRun &run : runs)
            for (const auto &p : run.phases)
                if (p.first == phase.first) times.push_back(p.second);
        if (!out.isEmpty()) out += ", ";
        out += phase.first + ' ' + QByteArray::number(median(times), 'f', 1) + " ms";
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QDir here = QFileInfo(QCoreApplication::applicationFilePath()).dir();
    const QString bareWindow = here.filePath(QStringLiteral("bench_bare_window"));
    const QString tessaro =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : here.filePath(QStringLiteral("../src/tessaro"));
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    // An API address that refuses at once: the first frame must not depend on a server.
    const QStringList tessaroArguments{QStringLiteral("--api-base-url=http://127.0.0.1:9")};

    std::vector<StartRun> bare;
    std::vector<StartRun> tessaroRuns;
    measure(bareWindow, {}); // warms the file cache for both
    measure(tessaro, tessaroArguments);
    for (int i = 0; i < rounds; ++i) {
        const StartRun b = measure(bareWindow, {});
        const StartRun t = measure(tessaro, tessaroArguments);
        if (b.firstFrameMs < 0 || t.firstFrameMs < 0) {
            std::fprintf(stderr, "bench_startup: a run reported no first frame (%s)\n", qPrintable(tessaro));
            return 1;
        }
        bare.push_back(b);
        tessaroRuns.push_back(t);
    }
    const auto firstFrames = [](const std::vector<StartRun> &runs) {
        std::vector<double> out;
        for (const StartRun &run : runs) out.push_back(run.firstFrameMs);
        return out;
    };
    const double b = median(firstFrames(bare));
    const double t = median(firstFrames(tessaroRuns));
    std::printf("bare Qt Widgets window: %.1f ms\n", b);
    std::printf("Tessaro: %.1f ms\n", t);
    std::printf("ratio %.2fx\n", t / b);
    std::printf("before the first frame, bare window: %s\n", phaseLine(bare).constData());
    std::printf("before the first frame, Tessaro: %s\n", phaseLine(tessaroRuns).constData());
    return 0;
}
