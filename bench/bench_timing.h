#pragma once

// What the benchmarks time with: a call's seconds, the median of rounds, and the longest
// wait of a 5 ms timer on the event loop while a call runs.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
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

// The longest wait of a 5 ms timer on the event loop while `run` runs, over every run since
// `longest` was last set to 0.
struct StallWatch {
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;

    StallWatch() {
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [this] { longest = std::max(longest, sinceTick.restart()); });
    }
    template<typename F>
    double run(F &&f) {
        sinceTick.start();
        ticker.start();
        const double seconds = timed(f);
        ticker.stop();
        longest = std::max(longest, sinceTick.elapsed());
        return seconds;
    }
};

} // namespace bench
