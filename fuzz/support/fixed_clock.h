#pragma once

// A clock standing still at one moment, so a target's result depends on its input alone.
// Its timers are the system clock's.

#include "core/async/clock.h"

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    // Called through Clock::instance(), so this clock is the installed one: the system clock
    // answers while none is.
    std::unique_ptr<ClockTimer> createTimer() override {
        Clock::setInstance(nullptr);
        auto timer = Clock::instance().createTimer();
        Clock::setInstance(this);
        return timer;
    }

private:
    QDateTime m_now;
};
