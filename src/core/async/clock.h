#pragma once

#include <QDateTime>
#include <QObject>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// A timer created through the active clock. With the system clock it is a QTimer;
// tests install a manual clock whose timers fire only when the test advances time.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockTimer() override = default;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

Q_SIGNALS:
    void timeout();

protected:
    bool m_singleShot = true;
};

// Source of the current time and of timers. Code reads time and creates timers only
// through Clock::instance(), so tests can replace both.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<ClockTimer> createTimer() = 0;

    QDateTime nowUtc() const { return now().toUTC(); }
    qint64 nowMsSinceEpoch() const { return now().toMSecsSinceEpoch(); }

    static Clock &instance();
    // Installs a replacement clock (not owned); nullptr restores the system clock.
    static void setInstance(Clock *clock);
};

// Completes after `duration` on the active clock.
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration);
