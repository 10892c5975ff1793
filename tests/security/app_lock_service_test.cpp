/*
 * Drives AppLockService through LockFixture and checks both its answers and what it leaves in
 * secure storage. Tests set a PIN, feed right and wrong entries, move the fixture's clock by hand
 * and look at the stored values under the service's own keys. awaitTask hands back each
 * asynchronous result before the next step, so the order of statements is the order of events. The
 * wrong-entry tests depend on that order, since each checked entry changes the count, and with it
 * the wait, that the next one meets.
 */
#include "core/exceptions/app_exceptions.h"
#include "core/security/pin_verifier.h"
#include "lock_fixture.h"
#include "support/test_registry.h"

#include <QTest>

using namespace std::chrono_literals;

// The PIN rules, what the secure storage keeps of the PIN, the waits after wrong entries
// and the biometric setting.
class AppLockServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every row stores the PIN in one notation and verifies it in plain digits, so storing and
    // verifying must share one normal form. The length is that of the cleaned digits: "12-34" has
    // five characters but is stored as length 4.
    void setPinNormalisesTheEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("sameDigits");
        QTest::newRow("six Persian digits") << QStringLiteral("۱۲۳۴۵۶") << 6 << QStringLiteral("123456");
        QTest::newRow("hyphen dropped") << QStringLiteral("12-34") << 4 << QStringLiteral("1234");
        QTest::newRow("Arabic-Indic with blanks") << QStringLiteral(" ٤٣٢١ ") << 4 << QStringLiteral("4321");
    }
    void setPinNormalisesTheEntry() {
        QFETCH(QString, entry);
        QFETCH(int, length);
        QFETCH(QString, sameDigits);
        LockFixture f;
        f.setPin(entry);
        QVERIFY(awaitTask(f.service().hasPin()));
        QCOMPARE(awaitTask(f.service().storedPinLength()), length);
        QVERIFY(awaitTask(f.service().verifyPin(sameDigits)));
    }

    // The length is judged after cleaning, not on the raw text: "abcd" has four characters, yet no
    // digit is left of it, so it is refused like the five-digit and seven-digit entries.
    void setPinRefusesOtherLengths_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("five digits") << QStringLiteral("12345");
        QTest::newRow("five Persian digits") << QStringLiteral("۱۲۳۴۵");
        QTest::newRow("no digits") << QStringLiteral("abcd");
        QTest::newRow("seven digits") << QStringLiteral("1234567");
    }
    void setPinRefusesOtherLengths() {
        QFETCH(QString, entry);
        LockFixture f;
        try {
            f.setPin(entry);
            // Reached only when setPin threw nothing; without it an accepted entry would slip past
            // the catch block unnoticed.
            QFAIL("the PIN was accepted");
        } catch (const ArgumentError &error) {
            QCOMPARE(error.toString(), QStringLiteral("PIN must be 4 or 6 digits"));
        }
        // A refused entry must leave no partial record behind. The 6 below is the answer given
        // when no PIN is stored, so storedPinLength alone does not tell whether there is one;
        // hasPin does.
        QVERIFY(f.store.secrets.values.isEmpty());
        QCOMPARE(awaitTask(f.service().storedPinLength()), 6);
    }

    // The stored PIN is 1234 in each row. "12345" guards against comparing only the first four
    // digits, and the empty entry must be answered with false rather than an exception.
    void verifyPinComparesNormalisedDigits_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Persian digits with blanks") << QStringLiteral(" ۱۲۳۴ ") << true;
        QTest::newRow("plain") << QStringLiteral("1234") << true;
        QTest::newRow("a fifth digit") << QStringLiteral("12345") << false;
        QTest::newRow("other digits") << QStringLiteral("4321") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void verifyPinComparesNormalisedDigits() {
        QFETCH(QString, entry);
        QFETCH(bool, accepted);
        LockFixture f;
        f.setPin(QStringLiteral("1234"));
        QCOMPARE(awaitTask(f.service().verifyPin(entry)), accepted);
    }

    void theStoredValueIsASaltedVerifierNotThePin() {
        LockFixture f;
        QVERIFY(!awaitTask(f.service().verifyPin(QStringLiteral("1234")))); // nothing stored yet
        f.setPin(QStringLiteral("1234"));
        const QString first = f.store.secrets.values.value(AppLockService::pinKey);
        QVERIFY(!first.contains(QStringLiteral("1234")));
        const auto verifier = PinVerifier::parse(first);
        QVERIFY(verifier);
        // Rounds and salt size are checked as lower bounds, so raising either does not break the
        // test, while lowering them below 100000 rounds or 16 bytes does.
        QVERIFY(verifier->rounds >= 100000);
        QCOMPARE(verifier->length, 4);
        QVERIFY(verifier->salt.size() >= 16);
        f.setPin(QStringLiteral("1234"));
        QVERIFY(f.store.secrets.values.value(AppLockService::pinKey) != first); // a fresh salt

        // A changed key no longer verifies.
        PinVerifier changed = *PinVerifier::parse(f.store.secrets.values.value(AppLockService::pinKey));
        // Flipping the lowest bit always changes the byte and keeps the key's size, so the record
        // differs from a good one in the key alone and the refusal comes from the comparison.
        changed.key[0] = char(changed.key.at(0) ^ 1);
        f.store.secrets.values.insert(AppLockService::pinKey, changed.toStored());
        QVERIFY(!awaitTask(f.service().verifyPin(QStringLiteral("1234"))));
    }

    // Each value is written straight into storage, past the checks of setPin. A bare "1234" must
    // not count as a PIN even though the entry tried below has the same digits.
    void unreadableRecordsCountAsNoPin_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain digits") << QStringLiteral("1234");
        QTest::newRow("five characters") << QStringLiteral("12345");
        QTest::newRow("other rounds") << QStringLiteral("pbkdf2-sha256$1000$4$AAAAAAAAAAAAAAAAAAAAAA==$") +
                                             QString(QByteArray(32, 'k').toBase64());
        // Built by toStored, so the form is right and the length is what rules it out: a PIN has 4
        // or 6 digits.
        QTest::newRow("length 5") << PinVerifier{5, 100000, QByteArray(16, 's'), QByteArray(32, 'k')}.toStored();
    }
    void unreadableRecordsCountAsNoPin() {
        QFETCH(QString, stored);
        LockFixture f;
        // shouldLock is false without a session whatever is stored, so signing in first makes its
        // answer below depend on the record.
        f.signIn();
        f.store.secrets.values.insert(AppLockService::pinKey, stored);
        QVERIFY(!awaitTask(f.service().hasPin()));
        QCOMPARE(awaitTask(f.service().storedPinLength()), 6);
        QVERIFY(!awaitTask(f.service().shouldLock()));
        QVERIFY(!awaitTask(f.service().verifyPin(QStringLiteral("1234"))));
    }

    // The wait is 30 s times 2 to the power (failures - 5) from the fifth failure on: 7 gives 30 *
    // 4 = 120 s. It stops growing at 15 failures, 30 * 1024 = 30720 s. The row with 400 shows that
    // the exponent itself must be limited, as doubling 395 times would overflow.
    void waitsDoubleAfterFiveWrongEntries_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("4") << 4 << qint64(0);
        QTest::newRow("5") << 5 << qint64(30);
        QTest::newRow("6") << 6 << qint64(60);
        QTest::newRow("7") << 7 << qint64(120);
        QTest::newRow("15, the last doubling") << 15 << qint64(30 * 1024);
        QTest::newRow("400") << 400 << qint64(30 * 1024);
    }
    void waitsDoubleAfterFiveWrongEntries() {
        QFETCH(int, failures);
        QFETCH(qint64, seconds);
        QCOMPARE(AppLockService::waitAfter(failures), std::chrono::milliseconds(seconds * 1000));
    }

    void wrongEntriesAreCountedAcrossRestarts() {
        LockFixture f;
        f.setPin(QStringLiteral("1234"));
        for (int i = 0; i < 4; ++i) QVERIFY(!awaitTask(f.service().verifyPin(QStringLiteral("0000"))));
        QCOMPARE(awaitTask(f.service().pinRetryWait()), 0ms);
        QVERIFY(!awaitTask(f.service().verifyPin(QStringLiteral("0000")))); // the fifth
        QCOMPARE(awaitTask(f.service().pinRetryWait()), 30000ms);

        // The count and the start of the wait have to come back from storage here. Ten of the 30
        // seconds then pass, which leaves 20.
        f.restart();
        f.clock.advance(10s);
        QCOMPARE(awaitTask(f.service().pinRetryWait()), 20000ms);
        // While the wait runs even the right PIN is not checked, nor counted.
        QVERIFY(!awaitTask(f.service().verifyPin(QStringLiteral("1234"))));
        // Still 20 s: had the refused entry been counted as the sixth, the wait would now be 60 s.
        QCOMPARE(awaitTask(f.service().pinRetryWait()), 20000ms);

        // Brings the time passed to exactly 30 s, the first moment at which an entry is checked
        // again. The count goes on from five, so this wrong one costs 60 s.
        f.clock.advance(20s);
        QVERIFY(!awaitTask(f.service().verifyPin(QStringLiteral("9999")))); // the sixth
        QCOMPARE(awaitTask(f.service().pinRetryWait()), 60000ms);
        f.clock.advance(60s);
        QVERIFY(awaitTask(f.service().verifyPin(QStringLiteral("1234"))));
        // A right PIN removes the attempts record altogether instead of storing a zero.
        QVERIFY(!f.store.secrets.values.contains(AppLockService::pinAttemptsKey));
        for (int i = 0; i < 4; ++i) QVERIFY(!awaitTask(f.service().verifyPin(QStringLiteral("0000"))));
        QCOMPARE(awaitTask(f.service().pinRetryWait()), 0ms); // the count started again
    }

    // The time left is limited to the full wait for the count. Taken plainly from the stored time,
    // a clock set back three days would make it three days and 30 s.
    void aClockSetBackNeverLengthensTheWait() {
        LockFixture f;
        f.setPin(QStringLiteral("1234"));
        for (int i = 0; i < 5; ++i) awaitTask(f.service().verifyPin(QStringLiteral("0000")));
        f.clock.setNow(f.clock.now().addDays(-3));
        QCOMPARE(awaitTask(f.service().pinRetryWait()), 30000ms);
    }

    void aNewOrRemovedPinStartsWithoutWrongEntries() {
        LockFixture f;
        f.setPin(QStringLiteral("1234"));
        for (int i = 0; i < 5; ++i) awaitTask(f.service().verifyPin(QStringLiteral("0000")));
        // Set while the 30 s wait from five wrong entries is still running. If the old count
        // stayed, the right new PIN would be refused unchecked two lines below.
        f.setPin(QStringLiteral("567890"));
        QCOMPARE(awaitTask(f.service().pinRetryWait()), 0ms);
        QVERIFY(awaitTask(f.service().verifyPin(QStringLiteral("567890"))));

        awaitTask(f.service().setBiometricEnabled(true));
        QVERIFY(awaitTask(f.service().isBiometricEnabled()));
        awaitTask(f.service().removePin());
        QVERIFY(!awaitTask(f.service().hasPin()));
        QVERIFY(!awaitTask(f.service().isBiometricEnabled()));
        // Removing the PIN also clears the biometric setting, which must not outlive the PIN it
        // stands in for, and leaves no attempts record.
        QVERIFY(f.store.secrets.values.isEmpty());
    }

    // An unreadable count is taken as five failures with no wait running: the entry below is
    // checked, becomes the sixth and brings 60 s. Reading it as zero would give four more entries
    // without a wait.
    void aDamagedCountNeverOpensMoreAttempts() {
        LockFixture f;
        f.setPin(QStringLiteral("1234"));
        f.store.secrets.values.insert(AppLockService::pinAttemptsKey, QStringLiteral("garbage"));
        QVERIFY(!awaitTask(f.service().verifyPin(QStringLiteral("0000"))));
        QCOMPARE(awaitTask(f.service().pinRetryWait()), 60000ms);
    }

    // The secure value decides whenever it exists; the legacy argument is used only when it is
    // absent. Only a legacy "true" is copied into secure storage, a "false" leaves it empty.
    void readBiometricEnabledLegacy_data() {
        QTest::addColumn<std::optional<QString>>("secure");
        QTest::addColumn<std::optional<QString>>("legacy");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<std::optional<QString>>("secureAfter");
        const std::optional<QString> none;
        const std::optional<QString> yes = QStringLiteral("true");
        const std::optional<QString> no = QStringLiteral("false");
        QTest::newRow("secure true") << yes << none << true << yes;
        QTest::newRow("secure other value, legacy ignored") << no << yes << false << no;
        QTest::newRow("copied from the settings row") << none << yes << true << yes;
        QTest::newRow("settings row false") << none << no << false << none;
        QTest::newRow("nothing anywhere") << none << none << false << none;
    }
    void readBiometricEnabledLegacy() {
        QFETCH(std::optional<QString>, secure);
        QFETCH(std::optional<QString>, legacy);
        QFETCH(bool, enabled);
        QFETCH(std::optional<QString>, secureAfter);
        LockFixture f;
        if (secure) f.store.secrets.values.insert(AppLockService::biometricEnabledKey, *secure);
        QCOMPARE(awaitTask(f.service().readBiometricEnabledLegacy(legacy)), enabled);
        const auto stored = f.store.secrets.values.constFind(AppLockService::biometricEnabledKey);
        // Looked up with constFind because value() returns an empty string for a missing key,
        // which would hide the difference between absent and stored empty.
        QCOMPARE(stored == f.store.secrets.values.constEnd() ? std::nullopt : std::optional<QString>(*stored),
                 secureAfter);
    }

    // Capable means supported, and either something enrolled or canCheck true, and no exception:
    // "unsupported" fails despite two enrolled, and a platform error counts as not capable instead
    // of reaching the caller.
    void biometricCapability_data() {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<int>("enrolled");
        QTest::addColumn<bool>("canCheck");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("capable");
        QTest::newRow("enrolled") << true << 1 << false << false << true;
        QTest::newRow("can check") << true << 0 << true << false << true;
        QTest::newRow("neither") << true << 0 << false << false << false;
        QTest::newRow("unsupported") << false << 2 << true << false << false;
        QTest::newRow("platform error") << true << 1 << true << true << false;
    }
    void biometricCapability() {
        QFETCH(bool, supported);
        QFETCH(int, enrolled);
        QFETCH(bool, canCheck);
        QFETCH(bool, throws);
        QFETCH(bool, capable);
        LockFixture f;
        auto &fake = *f.biometrics.fake;
        fake.supported = supported;
        fake.enrolled = enrolled;
        fake.canCheck = canCheck;
        fake.throws = throws;
        QCOMPARE(awaitTask(f.service().isDeviceBiometricCapable()), capable);
        QCOMPARE(awaitTask(f.service().authenticateWithBiometric()), capable);
        // An incapable device must be turned down before the prompt, so the count stays 0 and not
        // merely the answer false.
        QCOMPARE(fake.prompts, capable ? 1 : 0);
        if (capable) QCOMPARE(fake.lastReason, QStringLiteral("برای باز کردن تسارو احراز هویت کنید"));
    }

    void withoutABiometricServiceOnlyThePinUnlocks() {
        AccountStoreFixture store;
        AppLockService service(kAppSecureStorage(), BiometricAuthentication::create());
        QVERIFY(!awaitTask(service.isDeviceBiometricCapable()));
        QVERIFY(!awaitTask(service.authenticateWithBiometric()));
        awaitTask(service.setPin(QStringLiteral("2468")));
        QVERIFY(awaitTask(service.verifyPin(QStringLiteral("۲۴۶۸"))));
    }

    // Goes through all four combinations in turn: neither, PIN only, both, session only. Only both
    // together lock.
    void shouldLockNeedsASessionAndAPin() {
        LockFixture f;
        QVERIFY(!awaitTask(f.service().shouldLock()));
        f.setPin(QStringLiteral("1234"));
        QVERIFY(!awaitTask(f.service().shouldLock()));
        f.signIn();
        QVERIFY(awaitTask(f.service().shouldLock()));
        awaitTask(f.service().removePin());
        QVERIFY(!awaitTask(f.service().shouldLock()));
    }

    // A storage failure must not be turned into "no PIN": shouldLock answers false without one, so
    // a swallowed error could leave the application open.
    void secureStorageFailuresReachTheCaller() {
        LockFixture f;
        f.store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(f.service().hasPin()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(f.service().verifyPin(QStringLiteral("1234"))));
    }
};

// Q_OBJECT in a .cpp file needs the .moc include below, placed after the class, or its meta-object
// is not defined.
TESSARO_TEST(AppLockServiceTest)
#include "app_lock_service_test.moc"
