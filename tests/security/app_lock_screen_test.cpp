/*
 * Runs the lock as a user meets it: a window holds a text field under AppLockGate, the gate shows
 * or removes an AppLockScreen as the lock state changes, and the cases press keys and read labels.
 * Evaluations and PIN checks end asynchronously, so an action is followed by a wait for its effect
 * before the next one. Storage, clock, prompts and session come from LockFixture. Widgets are
 * found by object name, so renaming one in the screen breaks the lookups here. A second test class
 * covers a storage that cannot be read.
 */
#include "app/app_lock_gate.h"
#include "app/app_lock_screen.h"
#include "app/app_lock_texts.h"
#include "lock_fixture.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/window_shot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// A window holding a page (a text field) under the gate, as the root view does.
struct LockedWindow {
    // The gate gets a bare pointer to the fixture's container, so the fixture must outlive this
    // object; the cases declare it first. The lock may not be up yet when the constructor returns,
    // so callers wait for screen().
    explicit LockedWindow(LockFixture &f) {
        window = new QWidget;
        window->resize(420, 780);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit;
        field->setObjectName(QStringLiteral("pageField"));
        gate = new AppLockGate(f.container.get(), field);
        layout->addWidget(gate);
        window->show();
        field->setFocus();
    }
    // Deleting the window takes its child widgets along, the lock screen among them; pointers got
    // from screen() or key() are invalid after this.
    ~LockedWindow() { delete window; }

    // Null while no lock is shown, which the cases use as the visible sign of being unlocked.
    AppLockScreen *screen() const { return gate->lockScreen(); }
    // Null without a lock screen or without a button of that name. type() uses the result
    // unchecked, so a case has to wait for the screen before typing.
    QAbstractButton *key(const QString &name) const {
        return screen() ? screen()->findChild<QAbstractButton *>(name) : nullptr;
    }
    // Clicks one button per digit. The button's name is built from the character, so digits are
    // given in ASCII. QAbstractButton::click() does nothing on a disabled button, so digits sent
    // while the pad is busy or resting are lost.
    void type(const QString &digits) const {
        for (const QChar d : digits) key(QStringLiteral("pinKey_") + d)->click();
    }
    // The number of dots is the length of the expected PIN, not of the entry. The cases wait for
    // it because the screen can appear before the stored length is read. Like filled(), it needs a
    // screen to be there.
    int dots() const { return screen()->findChild<QWidget *>(QStringLiteral("pinDots"))->property("length").toInt(); }
    int filled() const { return screen()->findChild<QWidget *>(QStringLiteral("pinDots"))->property("filled").toInt(); }
    // A missing, hidden or blank label gives an empty string alike, so a comparison with QString()
    // means that the user sees no such text.
    QString shownText(const char *name) const {
        auto *label = screen()->findChild<StyledText *>(QLatin1String(name));
        return label && label->isVisible() ? label->text() : QString();
    }

    QWidget *window;
    QLineEdit *field;
    AppLockGate *gate;
};

// Null counts as not settled, so this can be polled while the screen is still to come.
bool settled(const AppLockScreen *screen) { return screen && !screen->isBusy(); }

// The platform reports the application going to the background and coming back.
void resumeApplication() {
    // Emits the signals directly and leaves the real application state alone. Both steps are sent,
    // as a return counts only after the foreground was left.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

} // namespace

// The lock gate over a page and the lock screen's PIN pad and biometric button.
class AppLockScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void locksAtStartOnlyWithASessionAndAPin() {
        LockFixture f;
        f.setPin(QStringLiteral("1234"));
        {
            LockedWindow w(f);
            // Waits for the evaluation to end, because before that there is no screen either and
            // its absence would prove nothing.
            QVERIFY(processEventsUntil([&] { return f.state().initialized; }));
            QVERIFY(!w.screen()); // no session
        }
        LockFixture g;
        g.signInWithPin();
        LockedWindow w(g);
        // The lock depends on a storage read that ends later, so right after the window is shown
        // there is no screen yet.
        QVERIFY(!w.screen());
        QVERIFY(processEventsUntil([&] { return w.screen(); }));
        // The screen is a child of the window and not of the gate, and fills the whole window, so
        // it can cover more than the page.
        QCOMPARE(w.screen()->parentWidget(), w.window);
        QCOMPARE(w.screen()->geometry(), w.window->rect());
        QVERIFY(w.field->isVisible()); // the page stays built beneath
    }

    void aWrongPinShowsTheMessageAndTheNextDigitClearsIt() {
        LockFixture f;
        f.signInWithPin();
        LockedWindow w(f);
        {
            const AppLockScreen unshown(f.notifier()); // its PIN's length not read yet
            // Six dots stand in until the length of the stored PIN is known.
            QCOMPARE(unshown.findChild<QWidget *>(QStringLiteral("pinDots"))->property("length").toInt(), 6);
        }
        QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 4; }));
        w.type(QStringLiteral("12"));
        QCOMPARE(w.filled(), 2);
        w.key(QStringLiteral("pinBackspace"))->click();
        QCOMPARE(w.filled(), 1);
        // One digit was left after the backspace, so this completes 1999, a wrong PIN of the right
        // length.
        w.type(QStringLiteral("999")); // the fourth digit submits at once
        QVERIFY(processEventsUntil([&] { return settled(w.screen()); }));
        QCOMPARE(w.filled(), 0);
        QCOMPARE(w.shownText("pinError"), QStringLiteral("کد PIN اشتباه است"));
        // The first new digit is enough to remove the message; with the 234 below it makes up the
        // right PIN.
        w.type(QStringLiteral("1"));
        QCOMPARE(w.shownText("pinError"), QString());
        w.type(QStringLiteral("234"));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        QCOMPARE(f.state().locked, false);
    }

    void thePadRestsWhileAPinIsChecked() {
        LockFixture f;
        f.signInWithPin();
        LockedWindow w(f);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 4; }));
        w.key(QStringLiteral("pinBackspace"))->click(); // nothing to remove
        QCOMPARE(w.filled(), 0);
        // Set after the length was read and before the entry, so that it is the check of the PIN
        // that hangs.
        f.store.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
        w.type(QStringLiteral("0000"));
        QVERIFY(w.screen()->isBusy());
        QVERIFY(!w.key(QStringLiteral("pinKey_5"))->isEnabled());
        // The button is disabled, so the click is dropped; otherwise a fifth digit would change an
        // entry that is being checked.
        w.screen()->findChild<QAbstractButton *>(QStringLiteral("pinKey_5"))->click();
        QCOMPARE(w.screen()->enteredDigits(), QStringLiteral("0000"));
        // Once the storage answers, 0000 turns out wrong and the entry is cleared for a new try.
        f.store.secrets.release();
        QVERIFY(processEventsUntil([&] { return settled(w.screen()); }));
        QCOMPARE(w.filled(), 0);
    }

    // A secure store that fails during the check leaves the pad usable with the entry
    // cleared; a wrong entry whose record could not be written is not counted.
    void aFailingStoreLeavesThePadUsable_data() {
        QTest::addColumn<bool>("storeFails");
        QTest::newRow("every call fails") << true;
        QTest::newRow("the attempt cannot be recorded") << false;
    }
    void aFailingStoreLeavesThePadUsable() {
        QFETCH(bool, storeFails);
        LockFixture f;
        f.signInWithPin();
        LockedWindow w(f);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 4; }));
        // The first row breaks the reading of the PIN, the second only the writing of the failed
        // attempt. Both must end in the same message and a usable pad.
        if (storeFails)
            f.store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
        else
            f.store.secrets.maxValueBytes = 1; // reads work, the attempt record is too long to write
        w.type(QStringLiteral("9999"));
        QVERIFY(processEventsUntil([&] { return settled(w.screen()); }));
        QCOMPARE(w.filled(), 0);
        // The message says that the PIN was not checked, although 9999 is wrong. A plain "wrong
        // PIN" without a recorded attempt would let tries go uncounted.
        QCOMPARE(w.shownText("pinError"), LockTexts::pinNotChecked);
        QVERIFY(w.key(QStringLiteral("pinKey_1"))->isEnabled());
        // Nothing was recorded in either row, so a failure of the storage does not bring the pad's
        // rest any nearer.
        QVERIFY(!f.store.secrets.values.contains(AppLockService::pinAttemptsKey));

        // Each row changed only one of the two settings; resetting both serves either row.
        f.store.secrets.setMode(InMemorySecretStorage::Mode::Normal);
        f.store.secrets.maxValueBytes = 0;
        w.type(QStringLiteral("1234"));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
    }

    void fiveWrongPinsRestThePadForThirtySeconds() {
        LockFixture f;
        f.signInWithPin();
        {
            LockedWindow w(f);
            QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 4; }));
            for (int i = 0; i < 5; ++i) {
                w.type(QStringLiteral("0000"));
                // Waits for the entry to be cleared in each round. Digits typed during a check are
                // dropped, and the count would then fall short of five.
                QVERIFY(processEventsUntil([&] { return settled(w.screen()) && w.filled() == 0; }));
            }
            QVERIFY(processEventsUntil([&] { return w.screen()->isWaiting(); }));
            QCOMPARE(w.shownText("pinWait"), LockTexts::retryWait(30s));
            // Spells the text out beside the helper's result, so that a helper which lost the
            // seconds or the Persian digits would be noticed.
            QVERIFY(w.shownText("pinWait").contains(QStringLiteral("۳۰ ثانیه")));
            QVERIFY(!w.key(QStringLiteral("pinKey_1"))->isEnabled());
            // The keys are off during the rest, so this click must leave no dot.
            w.type(QStringLiteral("1"));
            QCOMPARE(w.filled(), 0);
            f.clock.advance(10s);
            // Ten of the 30 seconds have passed. The label has to be right as soon as the clock
            // moves, with no events processed in between.
            QVERIFY(w.shownText("pinWait").contains(QStringLiteral("۲۰ ثانیه")));
        }
        // A new showing (after a restart) still waits for the rest.
        f.restart();
        // The first window went with its block, before the restart. This one must take up the rest
        // where it stood: 10 s are gone, so 20 s more complete the 30 and no new rest begins.
        LockedWindow again(f);
        QVERIFY(processEventsUntil([&] { return again.screen() && again.screen()->isWaiting(); }));
        f.clock.advance(20s);
        QVERIFY(!again.screen()->isWaiting());
        QCOMPARE(again.shownText("pinWait"), QString());
        again.type(QStringLiteral("1234"));
        QVERIFY(processEventsUntil([&] { return !again.screen(); }));
    }

    void theBiometricPromptOpensByItself() {
        LockFixture f;
        f.signInWithPin();
        // Switched on before the window opens, so the first showing of the lock already finds it.
        awaitTask(f.service().setBiometricEnabled(true));
        // Keeps the prompt open until finishPrompt(), so that the screen can be examined while it
        // is up.
        f.biometrics.fake->holdPrompt = true;
        LockedWindow w(f);
        QVERIFY(processEventsUntil([&] { return f.biometrics.fake->prompts == 1; }));
        QVERIFY(w.screen()->isBiometricAvailable());
        auto *button = w.key(QStringLiteral("biometricButton"));
        QVERIFY(button->isVisible());
        QCOMPARE(button->toolTip(), QStringLiteral("ورود با اثر انگشت"));
        QVERIFY(w.screen()->isBusy());
        QVERIFY(f.state().biometricInProgress);
        f.biometrics.fake->finishPrompt(false); // cancelled
        QVERIFY(processEventsUntil([&] { return settled(w.screen()); }));
        // A cancelled prompt is not a wrong entry: no message appears, and the pad is given back.
        QCOMPARE(w.shownText("pinError"), QString());
        QVERIFY(w.key(QStringLiteral("pinKey_1"))->isEnabled());
        // After a cancel the button asks for a further prompt, so the count goes to 2; passing
        // this one removes the lock.
        button->click();
        QVERIFY(processEventsUntil([&] { return f.biometrics.fake->prompts == 2; }));
        f.biometrics.fake->finishPrompt(true);
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
    }

    void withoutABiometricServiceOnlyThePadShows() {
        LockFixture f;
        BiometricAuthentication::setFactory({});
        f.restart();
        f.signInWithPin(QStringLiteral("123456"));
        // The setting alone must not be enough: it is on, but with no service behind it the button
        // has to stay hidden.
        awaitTask(f.service().setBiometricEnabled(true));
        LockedWindow w(f);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 6; }));
        // Six dots also show before the stored length is read, so the wait above does not prove
        // that the reads are over. These 20 ms give a late answer the time to show the button by
        // mistake.
        processEventsFor(20);
        QVERIFY(!w.screen()->isBiometricAvailable());
        QVERIFY(!w.key(QStringLiteral("biometricButton"))->isVisible());
        w.type(QStringLiteral("123456"));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
    }

    void aReturnToTheForegroundLocksAndKeepsAShownScreen() {
        LockFixture f;
        f.signInWithPin();
        LockedWindow w(f);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 4; }));
        w.type(QStringLiteral("12"));
        // Remembered to show that the return leaves the same object in place. A rebuilt screen
        // would lose the two digits, and the 34 typed below would not complete the PIN.
        AppLockScreen *shown = w.screen();
        resumeApplication();
        QVERIFY(processEventsUntil([&] { return f.store.secrets.reads > 0; }));
        processEventsFor(20);
        QCOMPARE(w.screen(), shown);
        QCOMPARE(w.screen()->enteredDigits(), QStringLiteral("12"));
        w.type(QStringLiteral("34"));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));

        resumeApplication();
        QVERIFY(processEventsUntil([&] { return w.screen(); }));
        QCOMPARE(w.screen()->enteredDigits(), QString()); // a new showing starts afresh

        // Signed out: the next return locks nothing.
        QVERIFY(processEventsUntil([&] { return w.dots() == 4; }));
        w.type(QStringLiteral("1234"));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        f.notifier()->clearOnLogout();
        f.signOut();
        // A return reads the store even when signed out, so a rising count shows that the
        // evaluation has begun. Without that wait the missing screen would prove nothing.
        const int reads = f.store.secrets.reads;
        resumeApplication();
        QVERIFY(processEventsUntil([&] { return f.store.secrets.reads > reads; }));
        processEventsFor(20);
        QVERIFY(!w.screen());
    }

    // On a desktop the foreground is left by minimising or hiding, or by locking the
    // session, not by clicking into another window: a change of focus alone never locks.
    void onlyAReturnFromMinimisedOrHiddenLocks_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("locks");
        QTest::newRow("focus to another window and back") << QStringLiteral("focus") << false;
        QTest::newRow("window minimised and restored") << QStringLiteral("minimise") << true;
        QTest::newRow("application hidden and shown") << QStringLiteral("hide") << true;
        QTest::newRow("session locked and unlocked") << QStringLiteral("session") << true;
        QTest::newRow("session unlocked without a lock") << QStringLiteral("unlock only") << false;
    }
    void onlyAReturnFromMinimisedOrHiddenLocks() {
        QFETCH(QString, how);
        QFETCH(bool, locks);
        LockFixture f;
        f.signInWithPin();
        LockedWindow w(f);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 4; }));
        w.type(QStringLiteral("1234"));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        // Counted after the unlock, so that a later rise can only come from the change tried
        // below.
        const int reads = f.store.secrets.reads;
        if (how == QStringLiteral("minimise")) {
            // The window is minimised before the application turns inactive and restored before it
            // turns active. Without the window state the two signals would be the same as in the
            // focus row.
            w.window->setWindowState(Qt::WindowMinimized);
            Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
            w.window->setWindowState(Qt::WindowNoState);
            Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        } else if (how == QStringLiteral("hide")) {
            resumeApplication();
        } else if (how == QStringLiteral("session")) {
            QVERIFY(f.session.last);
            // Lock and unlock are both needed here; the next branch sends the unlock alone and
            // must not lock anything.
            f.session.last->lock();
            f.session.last->unlock();
        } else if (how == QStringLiteral("unlock only")) {
            QVERIFY(f.session.last);
            f.session.last->unlock();
        } else {
            // Inactive and active again, with the window left as it is: all that a click into
            // another window and back amounts to.
            Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
            Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        }
        if (locks) {
            QVERIFY(processEventsUntil([&] { return w.screen() != nullptr; }));
        } else {
            // A return starts reading the store at once: nothing was asked.
            QCoreApplication::processEvents();
            QCOMPARE(f.store.secrets.reads, reads);
            QVERIFY(!w.screen());
        }
    }

    // The keyboard types the PIN in either digit system; Backspace takes the last digit and
    // Enter checks what was typed.
    void theKeyboardTypesThePin_data() {
        QTest::addColumn<QString>("pin");
        QTest::newRow("ASCII digits") << QStringLiteral("1234");
        QTest::newRow("Persian digits") << QStringLiteral("۱۲۳۴");
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("١٢٣٤");
    }
    void theKeyboardTypesThePin() {
        QFETCH(QString, pin);
        LockFixture f;
        f.signInWithPin();
        LockedWindow w(f);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 4; }));
        // Sends the character as the event's text, with no usable key code, so the screen has to
        // recognise the digit by its text. That way one helper can type all three digit systems.
        const auto typeOn = [&w](const QString &text) {
            for (const QChar c : text) {
                QTest::sendKeyEvent(QTest::Press, w.screen(), Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, w.screen(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        };
        typeOn(pin.left(3));
        // The entry is held in ASCII whichever digits were typed, so it can be compared with the
        // PIN as it was set.
        QCOMPARE(w.screen()->enteredDigits(), QStringLiteral("123"));
        QTest::keyClick(w.screen(), Qt::Key_Backspace);
        QCOMPARE(w.filled(), 2);
        // Enter submits the two digits left although the PIN has four; they are checked and
        // refused rather than ignored.
        QTest::keyClick(w.screen(), Qt::Key_Return);
        // settled() also holds before a check has begun, so the message is waited for as well.
        QVERIFY(processEventsUntil([&] { return settled(w.screen()) && !w.shownText("pinError").isEmpty(); }));
        QCOMPARE(w.shownText("pinError"), LockTexts::wrongPin);
        typeOn(pin);
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        QCOMPARE(f.state().locked, false);
    }

    // The keys show Persian digits; the pad keeps a phone's width in the middle of any window.
    void thePadIsPersianAndCentred_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("desktop") << QSize(1280, 800);
        QTest::newRow("phone") << QSize(390, 844);
    }
    void thePadIsPersianAndCentred() {
        QFETCH(QSize, window);
        LockFixture f;
        f.signInWithPin();
        LockedWindow w(f);
        w.window->resize(window);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 4; }));
        QCOMPARE(w.key(QStringLiteral("pinKey_7"))->text(), QStringLiteral("۷"));
        // Lets pending layout work take up the new window size before positions are read.
        QCoreApplication::processEvents();
        auto *pad = w.screen()->findChild<QWidget *>(QStringLiteral("numPad"));
        QVERIFY(pad);
        QVERIFY2(pad->width() <= 360, qPrintable(QString::number(pad->width())));
        // Spans the top row in the screen's coordinates, from the left edge of key 1 to a point 72
        // px into key 3, which is taken as that key's right side.
        const QRect keys =
            QRect(w.key(QStringLiteral("pinKey_1"))->mapTo(w.screen(), QPoint()), QSize(1, 1))
                .united(QRect(w.key(QStringLiteral("pinKey_3"))->mapTo(w.screen(), QPoint(72, 0)), QSize(1, 1)));
        // Two pixels of tolerance absorb integer rounding: in the 1280 px window the middle must
        // lie from 638 to 642, in the 390 px one from 193 to 197.
        QVERIFY2(qAbs(keys.center().x() - w.screen()->width() / 2) <= 2,
                 qPrintable(QString::number(keys.center().x())));
        QVERIFY(keys.width() < 360);
        QVERIFY(w.screen()->rect().contains(keys));
        saveWindowShot(w.window, QStringLiteral("lock_keypad_%1").arg(window.width()));
    }

    void nothingBeneathTheScreenIsReached() {
        LockFixture f;
        f.signInWithPin();
        LockedWindow w(f);
        // One dialog is opened before the lock and one during it. The second matters because a
        // widget raised later would normally lie on top.
        auto *before = new QWidget;
        before->setMinimumHeight(100);
        OverlayHost::of(w.window)->openDialog(before);
        QVERIFY(processEventsUntil([&] { return w.screen(); }));
        auto *after = new QWidget;
        after->setMinimumHeight(100);
        OverlayHost::of(w.window)->openDialog(after);
        processEventsFor(10);
        // The screen is on top of both dialogs.
        QVERIFY(w.screen()->isAncestorOf(w.window->childAt(w.window->rect().center())) ||
                w.window->childAt(w.window->rect().center()) == w.screen());

        // Keys typed never reach the page's field: digits go to the PIN, letters nowhere.
        QTest::keyClicks(w.field, QStringLiteral("1a2"));
        QCOMPARE(w.field->text(), QString());
        QCOMPARE(w.screen()->enteredDigits(), QStringLiteral("12"));
        // Each Backspace removes one of the two digits, the first one even though it is sent to
        // the page's field.
        QTest::keyClick(w.field, Qt::Key_Backspace);
        QTest::keyClick(w.screen(), Qt::Key_Backspace);
        QCOMPARE(w.screen()->enteredDigits(), QString());

        // Tab moves among the pad's keys only, and Enter presses the focused key.
        for (int i = 0; i < 15; ++i) {
            // The window may have no focus widget at first, and then the screen itself takes the
            // Tab. Fifteen presses outnumber ten digit keys and a Backspace, so the focus has to
            // wrap round instead of leaving the screen.
            QWidget *focus = w.window->focusWidget();
            QTest::keyClick(focus ? focus : w.screen(), Qt::Key_Tab);
            QVERIFY(w.screen()->isAncestorOf(w.window->focusWidget()));
        }
        w.key(QStringLiteral("pinKey_7"))->setFocus();
        // Enter on a focused key counts as pressing that key, so a 7 is entered; it must not be
        // taken as submitting the PIN.
        QTest::keyClick(w.key(QStringLiteral("pinKey_7")), Qt::Key_Return);
        QCOMPARE(w.screen()->enteredDigits(), QStringLiteral("7"));
    }

    // A dialog that asks while the application is locked (the unsent sales' question of a quit
    // or of the desktop session's end), or that was open at the lock, has the keyboard after
    // the unlock: a key then answers it, never the page under it.
    void aDialogHasTheKeyboardAfterTheUnlock_data() {
        QTest::addColumn<bool>("opensWhileLocked");
        QTest::addColumn<bool>("storageFails"); // locked because the keyring could not be read
        QTest::newRow("open at the lock") << false << false;
        QTest::newRow("opened while locked") << true << false;
        QTest::newRow("open at a lock for an unreadable keyring") << false << true;
        QTest::newRow("opened while locked for an unreadable keyring") << true << true;
    }
    void aDialogHasTheKeyboardAfterTheUnlock() {
        QFETCH(bool, opensWhileLocked);
        QFETCH(bool, storageFails);
        LockFixture f;
        f.signInWithPin();
        LockedWindow w(f);
        // QApplication::focusWidget(), used at the end, reports a widget only while one of the
        // application's windows is active, so the window has to be exposed and active first.
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        // Unlocked once, the page's field has the keyboard.
        QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 4; }));
        w.type(QStringLiteral("1234"));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        // The page's field is given the focus, so an unlock that handed the keyboard back to the
        // page instead of the dialog would show.
        w.field->setFocus(Qt::OtherFocusReason);

        auto *answer = new QLineEdit;
        answer->setObjectName(QStringLiteral("dialogField"));
        // The dialog is opened either here or after the lock has come up, according to the row,
        // and never twice.
        if (!opensWhileLocked) OverlayHost::of(w.window)->openDialog(answer);
        if (storageFails) f.store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
        resumeApplication();
        QVERIFY(processEventsUntil([&] { return w.screen() && settled(w.screen()); }));
        QCOMPARE(w.screen()->isStorageUnavailable(), storageFails);
        if (opensWhileLocked) OverlayHost::of(w.window)->openDialog(answer);
        processEventsFor(10);
        if (storageFails) {
            // Tried again once the keyring answers: the PIN is asked for.
            f.store.secrets.setMode(InMemorySecretStorage::Mode::Normal);
            // The retry leads from the storage lock to the PIN entry. It does not unlock by
            // itself, since a PIN is set.
            w.key(QStringLiteral("lockRetry"))->click();
        }
        QVERIFY(processEventsUntil([&] { return !w.screen()->isStorageUnavailable() && w.dots() == 4; }));
        w.type(QStringLiteral("1234"));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        processEventsFor(10);

        // Asks the application and not the window for the focus, as this is where typed keys
        // really go. The focus may sit on the dialog's route or anywhere inside it; either keeps
        // keys from the page.
        QWidget *focus = QApplication::focusWidget();
        GlassModalRoute *route = OverlayHost::of(w.window)->topRoute();
        QVERIFY(route);
        QVERIFY2(focus && (focus == route || route->isAncestorOf(focus)),
                 focus ? qPrintable(focus->objectName()) : "nothing");
        // Sent to whatever has the focus; the page's field must stay empty afterwards.
        QTest::keyClick(focus, Qt::Key_Space);
        QCOMPARE(w.field->text(), QString());
    }
};

// Each test class of this file is registered on its own, while the one moc include at the end
// serves both.
TESSARO_TEST(AppLockScreenTest)

// The lock when the secure storage (the keyring) cannot be read: it locks, says why, and
// evaluates itself again on «تلاش دوباره». A class of its own: it lays the screen out in the
// application's fonts, which stay for the rest of the process.
class AppLockUnreadableStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { layoutcheck::useApplicationLook(); }

    void locksSaysWhyAndTriesAgain_data() {
        QTest::addColumn<bool>("atStart"); // else on a return to the foreground
        QTest::addColumn<QString>("then"); // what the storage says when it is asked again
        QTest::addColumn<QSize>("window");
        const QSize desktop(1280, 800);
        const QSize phone(390, 844);
        // Four outcomes of asking again, each once after a start and once after a return. The
        // window sizes alternate, so both kinds of lock have their layout checked on desktop and
        // phone.
        QTest::newRow("start, still failing") << true << QStringLiteral("fails") << desktop;
        QTest::newRow("start, a PIN") << true << QStringLiteral("PIN") << phone;
        QTest::newRow("start, no PIN") << true << QStringLiteral("no PIN") << desktop;
        QTest::newRow("start, no session") << true << QStringLiteral("no session") << phone;
        QTest::newRow("return, still failing") << false << QStringLiteral("fails") << phone;
        QTest::newRow("return, a PIN") << false << QStringLiteral("PIN") << desktop;
        QTest::newRow("return, no PIN") << false << QStringLiteral("no PIN") << phone;
        QTest::newRow("return, no session") << false << QStringLiteral("no session") << desktop;
    }
    void locksSaysWhyAndTriesAgain() {
        QFETCH(bool, atStart);
        QFETCH(QString, then);
        QFETCH(QSize, window);
        LockFixture f;
        f.signInWithPin();
        // The PIN was stored while the storage still worked. Failing it before the window exists
        // makes the very first evaluation meet the failure.
        if (atStart) f.store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
        LockedWindow w(f);
        w.window->resize(window);
        if (!atStart) {
            QVERIFY(processEventsUntil([&] { return w.screen() && w.dots() == 4; }));
            w.type(QStringLiteral("1234"));
            QVERIFY(processEventsUntil([&] { return !w.screen(); }));
            // The lock at start was opened with a working storage, so the failure is first met on
            // the return below.
            f.store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
            resumeApplication();
        }
        QVERIFY(processEventsUntil([&] { return w.screen() != nullptr; }));
        // Locked, evaluated, no prompt open, storage unreadable: the failure ends the evaluation
        // and does not leave it undecided.
        QCOMPARE(f.state(), (AppLockState{true, true, false, true}));

        // The screen says why; the PIN, which cannot be checked, is not asked for.
        auto *retry = w.key(QStringLiteral("lockRetry"));
        QVERIFY(retry);
        // Apart from the retry button it looks the widgets up afresh at each call, since it is
        // used before and after a retry. It needs a screen to be there, so w.screen() is checked
        // first.
        const auto shownAsLocked = [&] {
            return w.screen()->isStorageUnavailable() && w.shownText("lockReason") == LockTexts::storageUnavailable &&
                   w.shownText("lockPrompt").isEmpty() && retry->isVisible() && retry->isEnabled() &&
                   !w.screen()->findChild<QWidget *>(QStringLiteral("numPad"))->isVisible() &&
                   !w.screen()->findChild<QWidget *>(QStringLiteral("pinDots"))->isVisible();
        };
        QVERIFY(shownAsLocked());
        // With the pad hidden the keyboard must not gather digits either, or they would turn up in
        // the entry once a retry brings the pad back.
        QTest::keyClicks(w.screen(), QStringLiteral("1234"));
        QCOMPARE(w.screen()->enteredDigits(), QString());
        // Layout work has to be over first, or the check would measure sizes that are about to
        // change.
        layoutcheck::settleLayout();
        const QStringList faults = layoutcheck::faults(w.screen());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        saveWindowShot(w.window, QStringLiteral("lock_keyring_unreadable_%1").arg(window.width()));

        // The retry is named for assistive technology, and the keyboard reaches and presses it.
        QAccessibleInterface *retryNode = QAccessible::queryAccessibleInterface(retry);
        QCOMPARE(retryNode->text(QAccessible::Name), LockTexts::retry);
        QCOMPARE(retryNode->role(), QAccessible::Button);
        // Assistive technology presses a button through its accessible action and not by a mouse
        // click, so the action has to be offered.
        QVERIFY(retryNode->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(w.screen()->findChild<StyledText *>(QStringLiteral("lockReason")))
                ->text(QAccessible::Name),
            LockTexts::storageUnavailable);
        QWidget *focus = w.window->focusWidget();
        // Starts from wherever the focus is; a single Tab has to reach the retry, the one thing
        // the user can do here.
        QTest::keyClick(focus ? focus : w.screen(), Qt::Key_Tab);
        QCOMPARE(w.window->focusWidget(), retry);

        if (then == QStringLiteral("fails")) {
            // The storage still fails, so the retry ends where it began: same reason, same state,
            // and the button enabled for another try.
            QTest::keyClick(retry, Qt::Key_Space);
            QVERIFY(processEventsUntil([&] { return !w.screen()->isRetrying(); }));
            processEventsFor(20);
            QVERIFY(w.screen());
            QVERIFY(shownAsLocked());
            QCOMPARE(f.state(), (AppLockState{true, true, false, true}));
            return;
        }
        // The stored values are edited directly, because calls to the storage still fail at this
        // point. The change must be in place before the retry reads it.
        if (then == QStringLiteral("no PIN")) f.store.secrets.values.remove(AppLockService::pinKey);
        if (then == QStringLiteral("no session")) f.signOut();
        // Counted before the retry, so the prompt that follows it can be told from earlier ones.
        const int prompts = f.biometrics.fake->prompts;
        if (then == QStringLiteral("PIN")) {
            // Biometrics are switched on in the stored values as well, and the prompt is held so
            // that it can be seen and cancelled below.
            f.store.secrets.values.insert(AppLockService::biometricEnabledKey, QStringLiteral("true"));
            f.biometrics.fake->holdPrompt = true;
        }
        f.store.secrets.setMode(InMemorySecretStorage::Mode::Normal);
        QTest::keyClick(retry, Qt::Key_Space);
        // Without a PIN or a session there is nothing to lock for, so the retry itself removes the
        // lock. This takes an answer from the storage; a failed read keeps the lock, as in the
        // rows above that still fail.
        if (then != QStringLiteral("PIN")) {
            QVERIFY(processEventsUntil([&] { return !w.screen(); }));
            QCOMPARE(f.state(), (AppLockState{false, true, false, false}));
            return;
        }
        // A PIN is set: the ordinary PIN entry, of the stored PIN's length, and the biometric
        // prompt opens by itself as on any showing of the lock.
        QVERIFY(processEventsUntil([&] { return !w.screen()->isStorageUnavailable() && w.dots() == 4; }));
        QVERIFY(processEventsUntil([&] { return f.biometrics.fake->prompts == prompts + 1; }));
        f.biometrics.fake->finishPrompt(false); // cancelled
        // The prompt and the retry have separate flags. Both must have ended before the PIN is
        // typed, as clicks on disabled keys would be lost.
        QVERIFY(processEventsUntil([&] { return !w.screen()->isBusy() && !w.screen()->isRetrying(); }));
        // The screen has changed over to the ordinary lock: the reason and the retry are gone, the
        // request for the PIN and the pad are back, and only the lock itself remains in the state.
        QCOMPARE(w.shownText("lockReason"), QString());
        QCOMPARE(w.shownText("lockPrompt"), LockTexts::prompt);
        QVERIFY(!retry->isVisible());
        QVERIFY(w.key(QStringLiteral("pinKey_1"))->isVisible());
        QCOMPARE(f.state(), (AppLockState{true, true, false, false}));
        w.type(QStringLiteral("1234"));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        QCOMPARE(f.state().locked, false);
    }
};

TESSARO_TEST(AppLockUnreadableStoreTest)
#include "app_lock_screen_test.moc"
