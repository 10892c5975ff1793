// Time from process start to the first frame on screen: Tessaro against a bare Qt Widgets
// window (bench_bare_window, beside this program), measured in the same run, alternating,
// several rounds; prints the median of each and their ratio, then for each program what its
// start-up spent before the first frame, by phase (the median of each phase's own time), and
// its resident size and private memory (what the process alone holds) at the end of each
// phase (medians).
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

// What a phase took and the memory at its end (MB; negative when the program could not read it).
struct PhaseFigures {
    double ms = 0;
    double residentMb = -1;
    double privateMb = -1;
};

// One start: milliseconds from starting the program to its first frame (negative on
// failure) and each phase before it, in the order the program reported them.
struct StartRun {
    double firstFrameMs = -1;
    QList<QPair<QByteArray, PhaseFigures>> phases;
};

// "<name> <ns> <resident kB> <private kB>" (the name may hold spaces) into its parts.
bool splitProbeLine(const QByteArray &rest, QByteArray *name, qint64 *ns, double *residentMb, double *privateMb) {
    QList<QByteArray> words = rest.split(' ');
    if (words.size() < 3) return false;
    *privateMb = words.takeLast().toLongLong() / 1024.0;
    *residentMb = words.takeLast().toLongLong() / 1024.0;
    *ns = words.takeLast().toLongLong();
    *name = words.join(' ');
    return true;
}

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
        const bool phase = line.startsWith("startup-phase ");
        const bool frame = line.startsWith("first-frame-ns ");
        if (!phase && !frame) continue;
        QByteArray name;
        qint64 ended = 0;
        PhaseFigures figures;
        // The first frame's line has no name: "first-frame-ns <ns> <resident> <private>".
        if (!splitProbeLine(phase ? line.mid(14) : "first paint " + line.mid(15), &name, &ended, &figures.residentMb,
                            &figures.privateMb))
            continue;
        figures.ms = double(ended - phaseStart) / 1e6;
        run.phases.append({name, figures});
        phaseStart = ended;
        if (frame) run.firstFrameMs = double(ended - started) / 1e6;
    }
    return run;
}

// The medians over the runs of one figure of each phase.
template<typename Figure>
QList<QPair<QByteArray, double>> phaseMedians(const std::vector<StartRun> &runs, Figure figure) {
    QList<QPair<QByteArray, double>> out;
    for (const auto &phase : runs.front().phases) {
        std::vector<double> values;
        for (const StartRun &run : runs)
            for (const auto &p : run.phases)
                if (p.first == phase.first) values.push_back(figure(p.second));
        out.append({phase.first, median(values)});
    }
    return out;
}

// "name 1.2 ms, ..." with each phase's median over the runs, in the order of the first run.
QByteArray phaseLine(const std::vector<StartRun> &runs) {
    QByteArray out;
    for (const auto &[name, ms] : phaseMedians(runs, [](const PhaseFigures &f) { return f.ms; })) {
        if (!out.isEmpty()) out += ", ";
        out += name + ' ' + QByteArray::number(ms, 'f', 1) + " ms";
    }
    return out;
}

// "name 20.1 / 6.3 MB, ..." with each phase's median resident size and private memory at its end.
QByteArray memoryLine(const std::vector<StartRun> &runs) {
    const auto resident = phaseMedians(runs, [](const PhaseFigures &f) { return f.residentMb; });
    const auto own = phaseMedians(runs, [](const PhaseFigures &f) { return f.privateMb; });
    QByteArray out;
    for (qsizetype i = 0; i < resident.size(); ++i) {
        if (!out.isEmpty()) out += ", ";
        out += resident[i].first + ' ' + QByteArray::number(resident[i].second, 'f', 1) + " / " +
               QByteArray::number(own[i].second, 'f', 1) + " MB";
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
    std::printf("resident / private memory at the end of each phase, bare window: %s\n", memoryLine(bare).constData());
    std::printf("resident / private memory at the end of each phase, Tessaro: %s\n",
                memoryLine(tessaroRuns).constData());
    return 0;
}
