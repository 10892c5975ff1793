/*
 * Tests the application's secret storage in memory and against a real Secret Service on D-Bus.
 * In-memory cases simply await each storage call. Real-store cases start each call as a coroutine
 * that records its outcome in a shared Step, and process events until it is done or a time limit
 * passes. The locked-keyring case runs this same executable again on a private bus, where
 * lockedKeyringReadsFail stores an entry, locks the collection and reads again. Where the bus, the
 * service or the needed programs are absent, the real-store cases are skipped.
 */
#include "core/storage/app_secret_storage.h"
#include "platform_test_helpers.h"
#include "support/in_memory_secret_storage.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// The outcome of one call against the real store, recorded so the test can wait for it
// with a limit of real time.
struct Step {
    // Set last, after value or error, so whoever sees it true can read both.
    bool done = false;
    // Stays nullopt for an absent entry and for a failed read alike; only error tells the two
    // apart.
    std::optional<QString> value;
    QString error;
};

// Callers drop the returned task and watch step instead, so the arguments are taken by value and
// live in the coroutine's frame. The shared pointer keeps the Step valid even when a wait runs out
// and the test function has already returned.
QCoro::Task<void> readInto(AppSecretStorage storage, QString key, std::shared_ptr<Step> step) {
    try {
        step->value = co_await storage.read(key);
    } catch (const std::exception &e) {
        // Nobody awaits the task, so an exception has to be turned into text here or the test
        // would not learn of it.
        step->error = QString::fromUtf8(e.what());
    }
    step->done = true;
}

// Works like readInto, but value stays nullopt: a write has succeeded when done is set and error
// is empty.
QCoro::Task<void> writeInto(AppSecretStorage storage, QString key, QString value, std::shared_ptr<Step> step) {
    try {
        co_await storage.write(key, value);
    } catch (const std::exception &e) {
        step->error = QString::fromUtf8(e.what());
    }
    step->done = true;
}

// Success again means done with an empty error, which is also what removing an absent key must
// give.
QCoro::Task<void> removeInto(AppSecretStorage storage, QString key, std::shared_ptr<Step> step) {
    try {
        co_await storage.remove(key);
    } catch (const std::exception &e) {
        step->error = QString::fromUtf8(e.what());
    }
    step->done = true;
}

// Applies to each wait separately. The four waits in lockedKeyringReadsFail add up to at most 80
// s, within the 120 s its parent process allows.
constexpr int kRealStoreLimitMs = 20000;

// True when a Secret Service owns its name on the session bus (asked without starting one).
bool secretServiceOnSessionBus() {
    QProcess p;
    p.start(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")});
    // A missing dbus-send, a timeout and an error reply all count as "no service", so the caller
    // skips its test instead of failing it.
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    return p.readAllStandardOutput().contains("boolean true");
}

// Locks the session bus's default Secret Service collection, as a keyring does by itself once
// the user is away; true when it is locked.
bool lockDefaultCollection() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.secrets");
    const QString root = QStringLiteral("/org/freedesktop/secrets");
    const QString api = QStringLiteral("org.freedesktop.Secret.Service");
    // Turns the alias "default" into the object path of the collection, which Lock and the
    // property query below both need.
    const QDBusReply<QDBusObjectPath> alias = bus.call(
        QDBusMessage::createMethodCall(service, root, api, QStringLiteral("ReadAlias")) << QStringLiteral("default"));
    if (!alias.isValid()) return false;
    QDBusMessage lock = QDBusMessage::createMethodCall(service, root, api, QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath>{alias.value()});
    // A reply to Lock only shows that the call was answered. The result therefore comes from the
    // collection's own Locked property, read afterwards.
    if (bus.call(lock).type() != QDBusMessage::ReplyMessage) return false;
    QDBusMessage locked = QDBusMessage::createMethodCall(
        service, alias.value().path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QVariant> state = bus.call(locked);
    return state.isValid() && state.value().toBool();
}

// Set by the parent case for the process it starts. Without it lockedKeyringReadsFail skips
// itself, so an ordinary run does not lock the keyring of whoever started it.
const char *const kLockedKeyringChild = "TESSARO_LOCKED_KEYRING_CHILD";

} // namespace

class SecureStorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The storage is application-wide, so one case's in-memory instance must not remain for the
    // next.
    void cleanup() { setAppSecureStorage(std::nullopt); }

    void applicationInstanceIsReplaceable() {
        InMemorySecretStorage memory;
        setAppSecureStorage(memory.storage());
        awaitTask(kAppSecureStorage().write(QStringLiteral("device.id"), QStringLiteral("id-1")));
        // Looks into the in-memory map directly, to show that the write reached the replacement
        // and not some other store.
        QCOMPARE(memory.values.value(QStringLiteral("device.id")), QStringLiteral("id-1"));
        QCOMPARE(awaitTask(kAppSecureStorage().read(QStringLiteral("device.id"))),
                 std::optional<QString>(QStringLiteral("id-1")));
        awaitTask(kAppSecureStorage().remove(QStringLiteral("device.id")));
        QCOMPARE(awaitTask(kAppSecureStorage().read(QStringLiteral("device.id"))), std::nullopt);
        // Deleting an absent key is not an error.
        awaitTask(kAppSecureStorage().remove(QStringLiteral("never.written")));
    }

    void facadePassesFailuresOnUnchanged() {
        InMemorySecretStorage memory;
        memory.setMode(InMemorySecretStorage::Mode::Fail);
        const AppSecretStorage storage = memory.storage();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(storage.read(QStringLiteral("k"))));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(storage.write(QStringLiteral("k"), QStringLiteral("v"))));
        // One read and one write were counted, so the facade does not retry a failed call.
        QCOMPARE(memory.reads, 1);
        QCOMPARE(memory.writes, 1);
    }

    // Runs the platform store against a real Secret Service: scripts/test provides one
    // (a private session bus with an unlocked gnome-keyring); elsewhere the test is skipped.
    void realKeyringWritesReadsAndDeletes() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no D-Bus session bus; scripts/test runs this test with a private bus and gnome-keyring");
        if (!secretServiceOnSessionBus())
            QSKIP("no Secret Service (org.freedesktop.secrets) on the session bus; scripts/test starts gnome-keyring");

        const AppSecretStorage storage = createAppSecretStorage(QStringLiteral("TessaroTests"));
        // A random key keeps runs that share a keyring apart, and lets the first read expect no
        // entry.
        const QString key = QStringLiteral("test.keyring.") + QUuid::createUuid().toString(QUuid::WithoutBraces);

        // The first read doubles as a probe: a service that answers with an error skips the test,
        // while one that does not answer within the limit fails it.
        auto probe = std::make_shared<Step>();
        readInto(storage, key, probe);
        QVERIFY2(processEventsUntil([&] { return probe->done; }, kRealStoreLimitMs),
                 "the Secret Service did not answer");
        if (!probe->error.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the Secret Service cannot be used here: ") + probe->error));
        QCOMPARE(probe->value, std::nullopt); // entry not found is an absent value

        // Persian letters and digits and a check mark show whether text outside ASCII comes back
        // unchanged.
        const QString value = QStringLiteral("رمز-۱۲۳ secret ✓");
        auto write = std::make_shared<Step>();
        writeInto(storage, key, value, write);
        QVERIFY(processEventsUntil([&] { return write->done; }, kRealStoreLimitMs));
        QCOMPARE(write->error, QString());

        auto read = std::make_shared<Step>();
        readInto(storage, key, read);
        QVERIFY(processEventsUntil([&] { return read->done; }, kRealStoreLimitMs));
        QCOMPARE(read->error, QString());
        QCOMPARE(read->value, std::optional<QString>(value));

        // A second write under the same key must replace the first value, so the next read gives
        // "second".
        auto overwrite = std::make_shared<Step>();
        writeInto(storage, key, QStringLiteral("second"), overwrite);
        QVERIFY(processEventsUntil([&] { return overwrite->done; }, kRealStoreLimitMs));
        auto reread = std::make_shared<Step>();
        readInto(storage, key, reread);
        QVERIFY(processEventsUntil([&] { return reread->done; }, kRealStoreLimitMs));
        QCOMPARE(reread->value, std::optional<QString>(QStringLiteral("second")));

        auto removal = std::make_shared<Step>();
        removeInto(storage, key, removal);
        QVERIFY(processEventsUntil([&] { return removal->done; }, kRealStoreLimitMs));
        QCOMPARE(removal->error, QString());

        auto afterRemoval = std::make_shared<Step>();
        readInto(storage, key, afterRemoval);
        QVERIFY(processEventsUntil([&] { return afterRemoval->done; }, kRealStoreLimitMs));
        // The empty error matters as much as the missing value, because a failed read leaves value
        // at nullopt too.
        QCOMPARE(afterRemoval->error, QString());
        QCOMPARE(afterRemoval->value, std::nullopt);

        auto secondRemoval = std::make_shared<Step>(); // removing an absent key succeeds
        removeInto(storage, key, secondRemoval);
        QVERIFY(processEventsUntil([&] { return secondRemoval->done; }, kRealStoreLimitMs));
        QCOMPARE(secondRemoval->error, QString());
    }

    // A keyring that locked itself while the user was away answers a read as "not found"
    // when its unlock prompt cannot be shown or is cancelled. A stored entry is then no absent
    // one (the app lock would take "no PIN" for an answer): the read fails, while a key that
    // was never stored still reads as absent. Runs in a private bus and keyring of its own
    // (the case locks the collection), started here through the project's script.
    void aLockedKeyringIsNoAbsentEntry() {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("bash"));
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() || shell.isEmpty())
            QSKIP("needs dbus-run-session and gnome-keyring-daemon (scripts/setup installs them)");
        // Holds the private keyring's files and is deleted when the case ends.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kLockedKeyringChild), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // Both channels are merged so that a failure below can print everything the child wrote.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // After -c and the script, "locked-keyring" becomes $0, the scripts directory $1, the
        // keyring folder $2 and this executable $3, so the paths need no quoting inside the script
        // text. The && starts the test only once private_keyring has succeeded, and exec lets the
        // test take over the shell's process.
        child.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), shell, QStringLiteral("-c"),
                     QStringLiteral("\"$1\"/private_keyring \"$2\" >/dev/null && exec \"$3\" SecureStorageTest "
                                    "lockedKeyringReadsFail"),
                     QStringLiteral("locked-keyring"), QStringLiteral(TESSARO_SCRIPTS_DIR),
                     folder.filePath(QStringLiteral("keyring")), QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        // Exit code 0 is not enough, since a skipped test ends with it too. Only the PASS line
        // proves that the child really ran its case.
        QVERIFY2(output.contains(QStringLiteral("PASS   : SecureStorageTest::lockedKeyringReadsFail()")),
                 qPrintable(output));
    }

    // The locked-keyring case's own process, inside its private bus (see above).
    void lockedKeyringReadsFail() {
        if (qEnvironmentVariableIsEmpty(kLockedKeyringChild))
            QSKIP("runs inside aLockedKeyringIsNoAbsentEntry's private keyring");
        const AppSecretStorage storage = createAppSecretStorage(QStringLiteral("TessaroTests"));
        const QString key = QStringLiteral("test.locked.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto write = std::make_shared<Step>();
        writeInto(storage, key, QStringLiteral("1234"), write);
        QVERIFY(processEventsUntil([&] { return write->done; }, kRealStoreLimitMs));
        QCOMPARE(write->error, QString());
        // Reading once while unlocked proves that the entry exists, so a missing value later on
        // can only be due to the lock.
        auto read = std::make_shared<Step>();
        readInto(storage, key, read);
        QVERIFY(processEventsUntil([&] { return read->done; }, kRealStoreLimitMs));
        QCOMPARE(read->value, std::optional<QString>(QStringLiteral("1234")));

        QVERIFY(lockDefaultCollection());
        auto locked = std::make_shared<Step>();
        readInto(storage, key, locked);
        QVERIFY(processEventsUntil([&] { return locked->done; }, kRealStoreLimitMs));
        // The value is missing here just as for an absent key; the error checked next is what sets
        // a locked entry apart.
        QCOMPARE(locked->value, std::nullopt);
        QVERIFY2(!locked->error.isEmpty(), "a locked entry read as absent");
        // The collection is still locked, yet a key that was never stored has to read as absent
        // without an error. Failing each read on a locked keyring would therefore not pass.
        auto never = std::make_shared<Step>();
        readInto(storage, QStringLiteral("test.never.stored"), never);
        QVERIFY(processEventsUntil([&] { return never->done; }, kRealStoreLimitMs));
        QCOMPARE(never->error, QString());
        QCOMPARE(never->value, std::nullopt);
    }
};

TESSARO_TEST(SecureStorageTest)
#include "secure_storage_test.moc"
