/*
 * Keeps a time that stands still until advance() moves it from deadline to deadline, firing timers
 * on the way, and adds helpers that run the event loop in real time. Callers own the timers: the
 * clock keeps guarded pointers to them, and each timer keeps a plain pointer back, which the
 * clock's destructor clears.
 */
#include "support/manual_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

class ManualClock::Timer final : public ClockTimer {
public:
    explicit Timer(ManualClock *clock) : m_clock(clock) {}

    void start(std::chrono::milliseconds interval) override {
        // A timer can outlive its clock (a reply of a finished test still winding down): it then
        // never fires.
        if (!m_clock) return;
        m_interval = interval;
        m_deadline = m_clock->m_now.addMSecs(interval.count());
        m_active = true;
        ++m_clock->m_timerStarts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualClock *m_clock;
    std::chrono::milliseconds m_interval{0};
    QDateTime m_deadline;
    bool m_active = false;

    void fire() {
        // A repeating timer moves on by at least 1 ms; with an interval of 0 advance() would
        // otherwise never leave its loop.
        if (m_singleShot)
            m_active = false;
        else
            m_deadline = m_deadline.addMSecs(std::max<qint64>(1, m_interval.count()));
        // Emitted last, so a handler's stop() or start() is not overwritten.
        Q_EMIT timeout();
    }
};

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) { Clock::setInstance(this); }

ManualClock::~ManualClock() {
    for (const auto &t : std::as_const(m_timers))
        if (t) {
            t->m_clock = nullptr;
            t->m_active = false;
        }
    // Another clock may have been installed since; that one stays.
    if (&Clock::instance() == this) Clock::setInstance(nullptr);
}

std::unique_ptr<ClockTimer> ManualClock::createTimer() {
    auto timer = std::make_unique<Timer>(this);
    m_timers.append(QPointer<Timer>(timer.get()));
    return timer;
}

int ManualClock::activeTimers() const {
    int n = 0;
    for (const auto &t : m_timers)
        if (t && t->m_active) ++n;
    return n;
}

std::optional<QDateTime> ManualClock::nextDeadline() const {
    std::optional<QDateTime> earliest;
    for (const auto &t : m_timers)
        if (t && t->m_active && (!earliest || t->m_deadline < *earliest)) earliest = t->m_deadline;
    return earliest;
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const QDateTime target = m_now.addMSecs(by.count());
    QCoreApplication::processEvents();
    // Searches afresh after each firing, because handlers may start, stop or delete timers. With a
    // repeating 100 ms timer, an advance of 250 ms fires at 100 and 200 and leaves the time at
    // 250.
    for (;;) {
        m_timers.removeIf([](const QPointer<Timer> &t) { return t.isNull(); });
        Timer *next = nullptr;
        for (const auto &t : m_timers) {
            if (t && t->m_active && t->m_deadline <= target && (!next || t->m_deadline < next->m_deadline))
                next = t.data();
        }
        if (!next) break;
        // setNow() may have moved time past a deadline; firing that timer must not turn time back.
        if (next->m_deadline > m_now) m_now = next->m_deadline;
        next->fire();
        QCoreApplication::processEvents();
    }
    m_now = target;
    QCoreApplication::processEvents();
}

void processEventsFor(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (!deadline.hasExpired());
}

bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // Tested after the condition, so a condition that already holds succeeds even with a
        // time-out of 0.
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::yieldCurrentThread();
    }
    return true;
}
