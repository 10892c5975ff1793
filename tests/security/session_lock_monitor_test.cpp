#include "core/device/session_lock_monitor.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

namespace {

// What a screen saver says on the session bus when the screen locks (true) or unlocks.
bool announce(const QString &path, const QString &interface, bool active) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActiveChanged"));
    signal << active;
    return QDBusConnection::sessionBus().send(signal);
}

} // namespace

// The platform's session lock monitor, fed real D-Bus signals on a session bus.
class SessionLockMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // A bus connection first made on the main thread holds what it receives until the
        // event loop turns once, and what comes in meanwhile can overtake what it held: turn
        // the loop before the rows so that their signals arrive in the order sent.
        if (QDBusConnection::sessionBus().isConnected()) processEventsFor(20);
    }
    void theScreenSaversLockAndUnlockAreSignalledOnce_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::newRow("freedesktop") << QStringLiteral("/org/freedesktop/ScreenSaver")
                                     << QStringLiteral("org.freedesktop.ScreenSaver");
        QTest::newRow("gnome") << QStringLiteral("/org/gnome/ScreenSaver") << QStringLiteral("org.gnome.ScreenSaver");
    }
    void theScreenSaversLockAndUnlockAreSignalledOnce() {
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus (scripts/test runs with one)");
        QFETCH(QString, path);
        QFETCH(QString, interface);
        std::unique_ptr<SessionLockMonitor> monitor = SessionLockMonitor::create();
        QSignalSpy locked(monitor.get(), &SessionLockMonitor::locked);
        QSignalSpy unlocked(monitor.get(), &SessionLockMonitor::unlocked);
        // An unlock never seen locked is no return.
        QVERIFY(announce(path, interface, false));
        QVERIFY(announce(path, interface, true));
        QVERIFY(processEventsUntil([&] { return locked.count() == 1; }));
        QCOMPARE(unlocked.count(), 0);
        QVERIFY(monitor->isLocked());
        QVERIFY(announce(path, interface, true));
        QVERIFY(announce(path, interface, false));
        QVERIFY(announce(path, interface, false));
        QVERIFY(processEventsUntil([&] { return unlocked.count() >= 1; }));
        processEventsFor(50);
        QCOMPARE(locked.count(), 1);
        QCOMPARE(unlocked.count(), 1);
        QVERIFY(!monitor->isLocked());
    }
};

TESSARO_TEST(SessionLockMonitorTest)
#include "session_lock_monitor_test.moc"
