// Time from process start to the first frame on screen: Tessaro against a bare Qt Widgets
// window (bench_bare_window, beside this program), measured in the same run, alternating,
// several rounds; prints the median of each and their ratio.
//
// Usage: bench_startup [path to tessaro] [rounds]   (Release build; needs a display, e.g.
// under xvfb-run, and a session bus with an unlocked keyring as scripts/run gives)

#include "bench_timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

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

// Milliseconds from starting `program` to the first frame it reports; negative on failure.
double measure(const QString &program, const QStringList &arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSARO_FIRST_FRAME_PROBE"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 started = monotonicNs();
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first-frame-ns ")) return double(line.mid(15).toLongLong() - started) / 1e6;
    }
    return -1;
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

    std::vector<double> bare;
    std::vector<double> tessaroRuns;
    measure(bareWindow, {}); // warms the file cache for both
    measure(tessaro, tessaroArguments);
    for (int i = 0; i < rounds; ++i) {
        const double b = measure(bareWindow, {});
        const double t = measure(tessaro, tessaroArguments);
        if (b < 0 || t < 0) {
            std::fprintf(stderr, "bench_startup: a run reported no first frame (%s)\n", qPrintable(tessaro));
            return 1;
        }
        bare.push_back(b);
        tessaroRuns.push_back(t);
    }
    const double b = median(bare);
    const double t = median(tessaroRuns);
    std::printf("bare Qt Widgets window: %.1f ms\n", b);
    std::printf("Tessaro: %.1f ms\n", t);
    std::printf("ratio %.2fx\n", t / b);
    return 0;
}
