#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Tells when the user's desktop session is locked and unlocked again (the screen locker),
// so that an unlock can count as the user coming back to the application. On Linux it
// listens on D-Bus to the login manager's session and to the screen saver; where neither
// answers it never signals. Tests install a monitor of their own.
class SessionLockMonitor : public QObject {
    Q_OBJECT
public:
    explicit SessionLockMonitor(QObject *parent = nullptr) : QObject(parent) {}
    ~SessionLockMonitor() override = default;

    bool isLocked() const { return m_locked; }

    // A new monitor of the platform's session (or of the test's, when installed).
    static std::unique_ptr<SessionLockMonitor> create();
    using Factory = std::function<std::unique_ptr<SessionLockMonitor>()>;
    // Replaces the platform monitor for new monitors; an empty factory restores it.
    static void setFactory(Factory factory);

Q_SIGNALS:
    void locked();
    void unlocked();

protected:
    // What one source saw. Several sources report the same lock: each change of the
    // session's state is signalled once, and an unlock is signalled only after a lock.
    void report(bool sessionLocked);

private:
    bool m_locked = false;
};
