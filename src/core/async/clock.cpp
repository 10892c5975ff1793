/*
 * Backs Clock::instance() with Qt's time and timers unless a replacement is installed; sleepFor()
 * takes its timer from the same place, so it follows the replacement too.
 */
#include "core/async/clock.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

namespace {

class SystemTimer final : public ClockTimer {
public:
    SystemTimer() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Stopped before the signal, so a slot that calls start() again keeps its new run.
            if (m_singleShot) m_timer.stop();
            Q_EMIT timeout();
        });
        m_timer.setTimerType(Qt::PreciseTimer);
    }
    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<ClockTimer> createTimer() override { return std::make_unique<SystemTimer>(); }
};

SystemClock &systemClock() {
    static SystemClock clock;
    return clock;
}

// Null selects the system clock; a replacement must be reset before it is destroyed.
Clock *g_clock = nullptr;

} // namespace

Clock &Clock::instance() { return g_clock ? *g_clock : systemClock(); }

void Clock::setInstance(Clock *clock) { g_clock = clock; }

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration) {
    // The timer lives in the coroutine's frame, and a clock installed later does not affect this
    // sleep.
    auto timer = Clock::instance().createTimer();
    timer->setSingleShot(true);
    timer->start(duration);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}
