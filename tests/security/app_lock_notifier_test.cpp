/*
 * Takes the lock notifier of a LockFixture through start, resume, unlocking by PIN or biometrics
 * and sign-out, and compares its state after the steps. Time passes by advancing the fixture's
 * clock, so limits of seconds are met to the millisecond without waiting. Calls that should finish
 * are awaited; those meant to hang on an open prompt or a silent storage are started without
 * waiting, so that a case can act while they are pending and then let them end. The fakes for
 * storage and prompt are therefore set up before the call that meets them.
 */
#include "lock_fixture.h"
#include "support/test_registry.h"

#include "core/async/detached.h"

#include <QTest>

namespace {

// Runs the lock's evaluation and notes when it ends.
QCoro::Task<void> lockEvaluatedInto(QCoro::Task<void> evaluating, bool *done) {
    // The task is taken by value, so it lives in this coroutine's frame until it ends. The flag
    // behind done must outlive that, and it stays false if the evaluation throws.
    co_await std::move(evaluating);
    *done = true;
}

} // namespace

using namespace std::chrono_literals;

namespace {

// The two rarer flags default to false, so even a short comparison demands that no prompt is open
// and that the storage could be read.
AppLockState st(bool locked, bool initialized, bool inProgress = false, bool storageUnavailable = false) {
    return {locked, initialized, inProgress, storageUnavailable};
}

} // namespace

// When the application locks: at start, on every return to the foreground, not right
// after a biometric prompt, not after a sign-out.
class AppLockNotifierTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initializeLocksOnceWithASessionAndAPin_data() {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("locked");
        // Only the session and the PIN together lock. Either one alone still ends in an evaluated,
        // unlocked state, since the test expects initialized to be true in all rows.
        QTest::newRow("session and PIN") << true << true << true;
        QTest::newRow("PIN without session") << false << true << false;
        QTest::newRow("session without PIN") << true << false << false;
    }
    void initializeLocksOnceWithASessionAndAPin() {
        QFETCH(bool, session);
        QFETCH(bool, pin);
        QFETCH(bool, locked);
        LockFixture f;
        if (session) f.signIn();
        if (pin) f.setPin(QStringLiteral("1234"));
        // Before the first evaluation the state is neither locked nor initialized, so a reader can
        // tell "not locked" from "not decided yet".
        QCOMPARE(f.state(), st(false, false));
        awaitTask(f.notifier()->initialize());
        QCOMPARE(f.state(), st(locked, true));
        // Unlocking first makes a repeated evaluation visible: the session and the PIN are still
        // there, so a second run would lock again.
        f.notifier()->unlock();
        awaitTask(f.notifier()->initialize()); // later calls do nothing
        QCOMPARE(f.state(), st(false, true));
    }

    void pinUnlocksOnlyWithTheRightDigits() {
        LockFixture f;
        f.signInWithPin(QStringLiteral("123456"));
        awaitTask(f.notifier()->initialize());
        // Only the last digit differs; the refused try must leave the lock as it was.
        QVERIFY(!awaitTask(f.notifier()->tryUnlockWithPin(QStringLiteral("123457"))));
        QCOMPARE(f.state(), st(true, true));
        // The same PIN in Persian digits must count as the ASCII one that was set.
        QVERIFY(awaitTask(f.notifier()->tryUnlockWithPin(QStringLiteral("۱۲۳۴۵۶"))));
        QCOMPARE(f.state(), st(false, true));
    }

    void aResumeJustAfterABiometricPromptDoesNotLock_data() {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("locks");
        QTest::newRow("2 s") << 2000 << false;
        // The limit itself is outside the grace: a resume after 2999 ms is still forgiven, one
        // after 3000 ms locks.
        QTest::newRow("just under 3 s") << 2999 << false;
        QTest::newRow("3 s") << 3000 << true;
        QTest::newRow("4 s") << 4000 << true;
    }
    void aResumeJustAfterABiometricPromptDoesNotLock() {
        QFETCH(int, afterMs);
        QFETCH(bool, locks);
        LockFixture f;
        f.lockWithPin();
        QVERIFY(awaitTask(f.notifier()->tryUnlockWithBiometric()));
        QCOMPARE(f.state(), st(false, true));
        // A system prompt can take the application out of the foreground for a moment. Without the
        // grace, the return from it would lock again right after a successful unlock.
        f.clock.advance(std::chrono::milliseconds(afterMs));
        awaitTask(f.notifier()->lockOnResume());
        QCOMPARE(f.state().locked, locks);
    }

    void theSettingsPromptMarksItsInteractionToo() {
        LockFixture f;
        f.lockWithPin();
        // The state has to start unlocked, or a lock that was skipped could not be told from one
        // that was there before.
        f.notifier()->unlock();
        f.notifier()->markBiometricInteraction();
        f.clock.advance(1s);
        awaitTask(f.notifier()->lockOnResume());
        QCOMPARE(f.state().locked, false);
        // Now 4 s after the mark, which is past the 3 s limit.
        f.clock.advance(3s);
        awaitTask(f.notifier()->lockOnResume());
        QCOMPARE(f.state().locked, true);
    }

    void aResumeWhileThePromptIsOpenDoesNotLock() {
        LockFixture f;
        f.lockWithPin();
        f.notifier()->unlock();
        f.biometrics.fake->holdPrompt = true;
        auto notifier = f.notifier();
        auto outcome = std::make_shared<async_detail::Outcome<bool>>();
        // Awaiting the call would block, as the held prompt is finished only further down. The
        // result goes into the shared outcome, which the case polls later.
        async_detail::driveInto<bool>(notifier->tryUnlockWithBiometric(), outcome);
        QVERIFY(processEventsUntil([&] { return f.biometrics.fake->prompts == 1; }));
        QCOMPARE(f.state(), st(false, true, true));
        // Ten seconds are well past the grace, so it is the open prompt and not the time that
        // keeps the resume from locking.
        f.clock.advance(10s);
        awaitTask(notifier->lockOnResume());
        QCOMPARE(f.state(), st(false, true, true));
        f.biometrics.fake->finishPrompt(false); // cancelled
        QVERIFY(processEventsUntil([&] { return outcome->done; }));
        QCOMPARE(outcome->take(), false);
        QCOMPARE(f.state(), st(false, true, false));
    }

    void aFailedPromptLeavesTheLockAndRecordsTheInteraction() {
        LockFixture f;
        f.lockWithPin();
        f.biometrics.fake->passes = false;
        QVERIFY(!awaitTask(f.notifier()->tryUnlockWithBiometric()));
        QCOMPARE(f.state(), st(true, true));
        // A service that throws must look like a refusal to the caller: the result is false and
        // the exception does not get out.
        f.biometrics.fake->throws = true;
        QVERIFY(!awaitTask(f.notifier()->tryUnlockWithBiometric()));
        QCOMPARE(f.state(), st(true, true));
    }

    void withoutABiometricServiceThePinStillUnlocks() {
        LockFixture f;
        BiometricAuthentication::setFactory({}); // the platform's: none on this system
        // The restart follows the change of factory, so the notifier fetched from here on has no
        // biometric service to turn to.
        f.restart();
        f.lockWithPin();
        QVERIFY(!awaitTask(f.notifier()->tryUnlockWithBiometric()));
        QCOMPARE(f.state(), st(true, true));
        QVERIFY(awaitTask(f.notifier()->tryUnlockWithPin(QStringLiteral("1234"))));
        QCOMPARE(f.state(), st(false, true));
    }

    void afterSignOutNothingLocksUntilTheNextResumeWithASession() {
        LockFixture f;
        f.lockWithPin();
        QCOMPARE(f.state(), st(true, true));
        // Takes the lock away but leaves initialized true. That is why the initialize() calls
        // below lock nothing, even after the new sign-in, and it takes the next resume to lock.
        f.notifier()->clearOnLogout();
        f.signOut();
        QCOMPARE(f.state(), st(false, true));
        awaitTask(f.notifier()->initialize());
        awaitTask(f.notifier()->lockOnResume());
        QCOMPARE(f.state(), st(false, true));
        f.signIn(); // signed in again, PIN still set (it belongs to the device)
        awaitTask(f.notifier()->initialize());
        QCOMPARE(f.state(), st(false, true));
        awaitTask(f.notifier()->lockOnResume());
        QCOMPARE(f.state(), st(true, true));
    }

    void aSignOutDuringTheFirstEvaluationIsNotUndone() {
        LockFixture f;
        f.signInWithPin();
        auto notifier = f.notifier();
        // Set before initialize(), so the evaluation is stuck in a storage read when the sign-out
        // comes.
        f.store.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
        auto outcome = std::make_shared<async_detail::Outcome<void>>();
        async_detail::driveInto<void>(notifier->initialize(), outcome);
        notifier->clearOnLogout();
        // The read returns only now. The fixture still has its session and PIN, so the evaluation
        // would lock at its end if it did not respect the clearing in between.
        f.store.secrets.release();
        QVERIFY(processEventsUntil([&] { return outcome->done; }));
        QCOMPARE(f.state(), st(false, true));
    }

    // Without an answer from the secure storage the lock cannot tell whether a PIN is set: it
    // locks (and counts as evaluated); a lock already shown for the PIN stays as it is. No PIN
    // is checked while the storage fails, and a retry once it answers asks for the PIN.
    void aStoreThatCannotBeReadLocks_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("silent");      // the storage never answers (a prompt left open)
        QTest::addColumn<bool>("unavailable"); // locked because the storage could not be read
        QTest::newRow("at start") << QStringLiteral("start") << false << true;
        QTest::newRow("on return") << QStringLiteral("return") << false << true;
        // The lock from initialize() is kept here, so the failure on return must not turn a lock
        // for the PIN into one for the storage.
        QTest::newRow("on return, locked for the PIN already") << QStringLiteral("return locked") << false << false;
        QTest::newRow("at start, no answer") << QStringLiteral("start") << true << true;
        QTest::newRow("on return, no answer") << QStringLiteral("return") << true << true;
    }
    void aStoreThatCannotBeReadLocks() {
        QFETCH(QString, when);
        QFETCH(bool, silent);
        QFETCH(bool, unavailable);
        LockFixture f;
        f.signInWithPin();
        auto notifier = f.notifier();
        // The rows on return need a first evaluation with a working storage, so it has to end
        // before the mode changes below.
        if (when != QStringLiteral("start")) {
            awaitTask(notifier->initialize());
            if (when == QStringLiteral("return")) notifier->unlock();
        }
        f.store.secrets.setMode(silent ? InMemorySecretStorage::Mode::NeverAnswer : InMemorySecretStorage::Mode::Fail);
        // QCoro tasks run at once up to their first suspension, so the storage is already being
        // asked before the clock moves.
        QCoro::Task<void> evaluating =
            when == QStringLiteral("start") ? notifier->initialize() : notifier->lockOnResume();
        if (silent) {
            // Nothing changes while the storage may still answer; its limit passed, it locks.
            bool done = false;
            // Awaiting would hang, since the clock is advanced only afterwards. The flag is local
            // to this block, so the evaluation has to be over before the block is left.
            runDetached(lockEvaluatedInto(std::move(evaluating), &done), QStringLiteral("lock"));
            // One millisecond short of the limit first, then the last one, so the lock may come
            // neither early nor late.
            f.clock.advance(AppLockNotifier::kStorageAnswerLimit - std::chrono::milliseconds(1));
            processEventsFor(20);
            QVERIFY(!done);
            f.clock.advance(std::chrono::milliseconds(1));
            QVERIFY(processEventsUntil([&] { return done; }));
        } else {
            awaitTask(std::move(evaluating));
        }
        QCOMPARE(f.state(), st(true, true, false, unavailable));

        if (silent) {
            // The held questions answer late, into nothing; the store answers again.
            QVERIFY(f.store.secrets.held > 0);
            // The limit has already decided the evaluation, so these late answers must not change
            // the state.
            f.store.secrets.release();
            QVERIFY(processEventsUntil([&] { return f.store.secrets.held == 0; }));
            QCOMPARE(f.state(), st(true, true, false, unavailable));
        } else {
            // The PIN cannot be checked: the failure reaches the caller and the lock stays.
            QVERIFY_THROWS_EXCEPTION(SecureStorageError, awaitTask(notifier->tryUnlockWithPin(QStringLiteral("1234"))));
            // A retry against a storage that still fails must leave the state alone, including the
            // reason for the lock.
            awaitTask(notifier->retryEvaluation());
            QCOMPARE(f.state(), st(true, true, false, unavailable));
        }

        f.store.secrets.setMode(InMemorySecretStorage::Mode::Normal);
        // Now that the storage answers, the retry clears storageUnavailable but not the lock,
        // which the PIN has to open.
        awaitTask(notifier->retryEvaluation());
        QCOMPARE(f.state(), st(true, true)); // a PIN is set: locked for it
        QVERIFY(awaitTask(notifier->tryUnlockWithPin(QStringLiteral("1234"))));
        QCOMPARE(f.state(), st(false, true));
    }

    void settingsRevisionRises() {
        LockFixture f;
        QCOMPARE(f.container->read(appLockSettingsRevisionProvider), 0);
        // Two bumps must count as two, so that a watcher sees a new value after each change.
        bumpAppLockSettingsRevision(*f.container);
        bumpAppLockSettingsRevision(*f.container);
        QCOMPARE(f.container->read(appLockSettingsRevisionProvider), 2);
    }
};

TESSARO_TEST(AppLockNotifierTest)
#include "app_lock_notifier_test.moc"
