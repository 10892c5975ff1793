#pragma once

// What the benchmarks time with: a call's seconds, the median of rounds, and the longest
// wait of a 5 ms timer on the event loop while a call runs, and how much of the longest wait
// the event loop's thread spent working (its own processor time, which a loaded machine's
// other work does not inflate).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

template<typename F>
double timed(F &&f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e9;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// The processor time of the calling thread, in milliseconds.
inline double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest wait of a 5 ms timer on the event loop while `run` runs, over every run since
// `longest` was last set to 0; `longestBusy` is the most processor time the loop's thread
// used between two ticks: the longest stretch of work that held the loop.
struct StallWatch {
    QElapsedTimer sinceTick;
    double busyAtTick = 0;
    qint64 longest = 0;
    qint64 longestBusy = 0;
    QTimer ticker;

    StallWatch() {
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [this] { tick(); });
    }
    void tick() {
        longest = std::max(longest, sinceTick.restart());
        const double busy = threadMilliseconds();
        longestBusy = std::max(longestBusy, qint64(busy - busyAtTick));
        busyAtTick = busy;
    }
    template<typename F>
    double run(F &&f) {
        sinceTick.start();
        busyAtTick = threadMilliseconds();
        ticker.start();
        const double seconds = timed(f);
        ticker.stop();
        tick();
        return seconds;
    }
    void reset() {
        longest = 0;
        longestBusy = 0;
    }
};

} // namespace bench
