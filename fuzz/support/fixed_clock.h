#pragma once

// A clock standing still at one moment, so a target's result depends on its input alone.
// Its timers are ordinary Qt timers.

#include "core/async/clock.h"

#include <QTimer>

class FixedClockTimer final : public ClockTimer {
public:
    FixedClockTimer() {
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(std::chrono::milliseconds interval) override {
        m_timer.setSingleShot(isSingleShot());
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    std::unique_ptr<ClockTimer> createTimer() override { return std::make_unique<FixedClockTimer>(); }

private:
    QDateTime m_now;
};
