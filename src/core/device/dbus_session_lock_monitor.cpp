// The session lock seen over D-Bus: the login manager's own session (its Lock and Unlock
// requests and its LockedHint) on the system bus, and the screen savers' ActiveChanged on
// the session bus. A bus that is not there leaves that source silent.

#include "core/device/session_lock_monitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Session = QStringLiteral("org.freedesktop.login1.Session");

// Passes both sources straight to report(), true for locked and false for unlocked, without
// weighing one against the other. The slots need the .moc include at the end because the class is
// declared in a .cpp file.
class DBusSessionLockMonitor final : public SessionLockMonitor {
    Q_OBJECT
public:
    DBusSessionLockMonitor() {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (session.isConnected()) {
            // Any sender: the screen saver's service name differs between desktops.
            session.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                            SLOT(screenSaverActive(bool)));
            // Both screen saver interfaces are subscribed to, so a desktop that emits both signals
            // reports the same state twice.
            session.connect(QString(), QStringLiteral("/org/gnome/ScreenSaver"),
                            QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                            SLOT(screenSaverActive(bool)));
        }
        QDBusConnection system = QDBusConnection::systemBus();
        // Leaves the constructor, so the screen saver subscriptions have to come before this
        // point.
        if (!system.isConnected()) return;
        QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, QStringLiteral("/org/freedesktop/login1"),
                                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                                           QStringLiteral("GetSessionByPID"));
        // The method takes an unsigned 32-bit argument, while applicationPid() is 64-bit; without
        // the cast the call's signature would not match.
        call << quint32(QCoreApplication::applicationPid());
        // Asynchronous, so construction does not wait for the login manager. The monitor is both
        // parent and context, so a reply after its destruction is dropped.
        auto *watcher = new QDBusPendingCallWatcher(system.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *done;
            // On an error, for example when the process belongs to no session, only the screen
            // savers remain as a source.
            if (!reply.isError()) watchSession(reply.value().path());
        });
    }

private Q_SLOTS:
    // These slots are looked up by the text given to SLOT(), so a changed name or parameter type
    // fails when connecting, not when compiling.
    void screenSaverActive(bool active) { report(active); }
    void sessionLock() { report(true); }
    void sessionUnlock() { report(false); }
    void sessionProperties(const QString &interface, const QVariantMap &changed, const QStringList &) {
        // The properties signal is shared by every interface on the object path, so others are
        // filtered out.
        if (interface != kLogin1Session) return;
        const auto hint = changed.constFind(QStringLiteral("LockedHint"));
        // A change to other properties arrives without the hint; that says nothing about the lock
        // and must not be read as unlocked.
        if (hint != changed.constEnd()) report(hint->toBool());
    }

private:
    void watchSession(const QString &path) {
        QDBusConnection system = QDBusConnection::systemBus();
        system.connect(kLogin1, path, kLogin1Session, QStringLiteral("Lock"), this, SLOT(sessionLock()));
        system.connect(kLogin1, path, kLogin1Session, QStringLiteral("Unlock"), this, SLOT(sessionUnlock()));
        system.connect(kLogin1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(sessionProperties(QString, QVariantMap, QStringList)));
    }
};

} // namespace

std::unique_ptr<SessionLockMonitor> createDBusSessionLockMonitor() {
    return std::make_unique<DBusSessionLockMonitor>();
}

#include "dbus_session_lock_monitor.moc"
