#pragma once

#include "core/async/clock.h"

#include <QList>
#include <QPointer>

#include <optional>

// A clock whose time moves only when the test says so. While installed (for the
// object's lifetime) every timer created through Clock::instance() is driven by advance().
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
    ~ManualClock() override;

    QDateTime now() const override { return m_now; }
    std::unique_ptr<ClockTimer> createTimer() override;

    void setNow(const QDateTime &now) { m_now = now; }
    // Moves time forward, firing due timers in deadline order; pending events (coroutine
    // continuations, network replies already received) are processed after each firing.
    void advance(std::chrono::milliseconds by);
    // Number of timers currently running.
    int activeTimers() const;
    // The earliest deadline of the running timers; none while no timer runs.
    std::optional<QDateTime> nextDeadline() const;
    // How many times any timer was started or restarted so far. A reply's time-out is re-armed
    // when the request has gone out, which reaches this thread queued from the network thread:
    // tests wait on this count, not on the server having seen the request, before moving time.
    int timerStarts() const { return m_timerStarts; }

private:
    class Timer;
    friend class Timer;
    QList<QPointer<Timer>> m_timers;
    QDateTime m_now;
    int m_timerStarts = 0;
};

// Lets pending events run for a moment of real time (network I/O over loopback).
void processEventsFor(int milliseconds = 0);
// Processes events until `condition` holds or `timeoutMs` of real time pass. The default is
// generous: a loaded machine (a parallel ctest under sanitizers) can be slow, and a passing
// wait returns as soon as its condition holds.
bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs = 20000);
