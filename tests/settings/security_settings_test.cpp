/*
 * Checks the PIN dialogs, the PIN removal row and the biometric switch of the settings page, both
 * in what they do and in how their right-to-left texts are drawn. Helpers open a dialog, type into
 * it and wait for its outcome; the tests then compare that with the lock service, which they also
 * use directly to set a PIN beforehand. A dialog that depends on an existing PIN needs it set
 * before the page opens. The drawing checks examine grabbed pixels, so pending layout has to run
 * first. The lock's delay is passed by advancing the fixture's clock.
 */
#include "settings_fixture.h"

#include "core/async/detached.h"
#include "core/security/app_lock_provider.h"
#include "core/security/app_lock_service.h"
#include "features/settings/presentation/export_import_texts.h"
#include "features/settings/presentation/screens/export_import_screen.h"
#include "features/settings/presentation/settings_texts.h"
#include "features/settings/presentation/widgets/settings_dialogs.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/text_placement.h"

#include <QApplication>
#include <QTest>

namespace {

// The lock held by the fixture's container. Tests go through it to set a PIN without the dialogs
// and to check what the dialogs really changed.
AppLockService &lockOf(SettingsFixture &f) { return *f.container.read(appLockServiceProvider); }

// Opens the setup dialog through the page and returns its body, or null if it did not appear in
// time. Whether it asks for a current PIN depends on the lock, so a test wanting that field sets a
// PIN first.
PinSetupDialog *openSetup(SettingsFixture &f) {
    // Run detached so that the test can go on and work with the dialog while the page's task is
    // pending.
    runDetached(f.page()->showPinSetup(), QStringLiteral("test"));
    processEventsUntil([&f] { return f.dialog() && f.dialog()->findChild<PinSetupDialog *>(); });
    return f.dialog() ? f.dialog()->findChild<PinSetupDialog *>() : nullptr;
}

// Fills the setup dialog and saves; the error it shows, or empty once it closed.
QString setupWith(SettingsFixture &f, PinSetupDialog *dialog, const QString &current, const QString &pin,
                  const QString &repeat) {
    // save() can close and destroy the dialog. The QPointer turns null then, where the raw pointer
    // would be left dangling for the wait below.
    QPointer<PinSetupDialog> open(dialog);
    // The field exists only when a PIN is already set; without it `current` is ignored.
    if (dialog->currentField()) {
        dialog->currentField()->setText(QString());
        SettingsFixture::typeText(dialog->currentField()->lineEdit(), current);
    }
    // Emptied first because a test may call this several times on one dialog, and digits from the
    // last try would otherwise remain in the fields.
    dialog->pinField()->setText(QString());
    dialog->repeatField()->setText(QString());
    SettingsFixture::typeText(dialog->pinField()->lineEdit(), pin);
    SettingsFixture::typeText(dialog->repeatField()->lineEdit(), repeat);
    dialog->save();
    // Ends on either outcome: the dialog is gone, or it shows an error and stays open for another
    // try.
    processEventsUntil([open] { return !open || !open->errorText().isEmpty(); });
    return open ? open->errorText() : QString();
}

// Waits until the control exists and looks it up on each call, so callers get the present switch
// even if the page has rebuilt its section.
AppSwitch *biometricSwitch(SettingsFixture &f) {
    processEventsUntil([&f] { return f.page()->findChild<AppSwitch *>(QStringLiteral("biometricControl")); });
    return f.page()->findChild<AppSwitch *>(QStringLiteral("biometricControl"));
}

// Whether the field's label shows where it rests, over the empty editor.
bool restingLabelShows(AppTextField *field) {
    // The grabbed image is larger than the field on a scaled display, so the loop converts
    // positions: with a scale of 2, x = 10 in the field is pixel 20 in the image.
    const QImage image = field->grab().toImage();
    const QColor label = AppTheme::current().input.label.color;
    // The editor's area in the field's coordinates, the same ones in which the field was grabbed.
    const QRect editor(field->lineEdit()->mapTo(field, QPoint()), field->lineEdit()->size());
    int near = 0;
    for (int y = editor.top(); y <= editor.bottom(); ++y)
        for (int x = editor.left(); x <= editor.right(); ++x) {
            const QColor c = image.pixelColor(x * image.width() / field->width(), y * image.height() / field->height());
            // Text edges are blended with the background, so a pixel counts when its three channel
            // differences add up to less than 60. For a label of (100, 100, 100), (115, 115, 115)
            // counts with 45 and (120, 120, 120) does not with 60.
            if (qAbs(c.red() - label.red()) + qAbs(c.green() - label.green()) + qAbs(c.blue() - label.blue()) < 60)
                ++near;
        }
    // A few pixels of similar colour are not taken for a label; it takes more than 20.
    return near > 20;
}

// Whether the field's label, as drawn now (resting on the empty editor, or floating above the
// editor once it holds digits), reads from right to left: its ink is that of the label laid
// out as a right-to-left paragraph rather than a left-to-right one.
bool labelReadsRightToLeft(AppTextField *field) {
    const QImage image = field->grab().toImage();
    // The areas below are in widget coordinates, which match image pixels only when the display is
    // not scaled. Otherwise the answer is false, so the calling test fails instead of judging the
    // wrong area.
    if (image.size() != field->size()) return false;
    const QRect editor(field->lineEdit()->mapTo(field, QPoint()), field->lineEdit()->size());
    const bool floating = field->isLabelFloating();
    // A floating label is looked for in the 16 pixels just above the editor, which keeps the typed
    // digits out of the sample. With the editor's top at 24, these are rows 8 to 23.
    const QRect area = floating ? QRect(editor.left(), editor.top() - 16, editor.width(), 16) : editor;
    QImage shown;
    textplace::inkBox(image, area, &shown);
    // No ink was found, so there is no label to judge.
    if (shown.isNull()) return false;
    TextStyle style = AppTheme::current().input.label;
    // The reference text must be laid out at the size in which the label is drawn, and a floating
    // label is smaller than a resting one.
    if (floating) style.fontSize = InputDecorator::kFloatingLabelSize;
    return textplace::inkReadsRightToLeft(shown, field->label(), style.font());
}

// Opens one of the PIN dialogs on the settings page: "setup" (no PIN yet), "change" (a PIN
// set), "removal", or the backup's "backup" (a PIN asked twice). Its body, once shown.
QWidget *openPinDialog(SettingsFixture &f, const QString &kind) {
    // Both kinds take the same path; the caller makes the difference by setting a PIN, or not,
    // before the page opens.
    if (kind == QLatin1String("setup") || kind == QLatin1String("change")) return openSetup(f);
    if (kind == QLatin1String("removal")) {
        // The removal row depends on the lock's state, which is read asynchronously, so it has to
        // be waited for before it is tapped.
        processEventsUntil(
            [&f] { return f.page()->rowTitles(QStringLiteral("sectionSecurity")).contains(SettingsTexts::removePin); });
        // The PIN is asked for only after the confirmation, so a failure in either step leaves no
        // dialog to return.
        if (!f.tapRow(QStringLiteral("rowRemovePin")) || !f.answerConfirm(true)) return nullptr;
        return f.inDialog<PinRemoveDialog>(QStringLiteral("pinRemoveDialog"));
    }
    // Built here and put on the window's overlay directly, without passing through the export and
    // import screen.
    auto *dialog = new BackupPinDialog({ExportImportTexts::backupTitle, ExportImportTexts::exportPinMessage, true});
    OverlayHost::of(f.window())->openDialog(dialog);
    return f.inDialog<BackupPinDialog>(QStringLiteral("backupPinDialog"));
}

// Makes the open PIN dialog show an error (a repeat that differs, or a wrong PIN); its line.
StyledText *provokePinError(SettingsFixture &f, QWidget *body) {
    // Finds the error line once and waits until it is both shown and filled; null if that does not
    // happen in time.
    const auto line = [body](const QString &name) {
        StyledText *error = body->findChild<StyledText *>(name);
        return processEventsUntil([error] { return error && !error->isHidden() && !error->text().isEmpty(); })
                   ? error
                   : nullptr;
    };
    if (auto *setup = qobject_cast<PinSetupDialog *>(body)) {
        // The current PIN given here is the one the change test has set, so the differing repeat
        // is the only thing wrong. When the dialog has no current field, setupWith() skips that
        // value.
        setupWith(f, setup, QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("5679"));
        return line(QStringLiteral("pinError"));
    }
    if (auto *removal = qobject_cast<PinRemoveDialog *>(body)) {
        // Four digits like the real PIN 1234, so the length is right and the entry fails as a
        // wrong PIN.
        SettingsFixture::typeText(removal->pinField()->lineEdit(), QStringLiteral("1111"));
        removal->remove();
        return line(QStringLiteral("pinError"));
    }
    // Whatever is neither of the two bodies above is taken to be the backup dialog; callers must
    // pass no other kind.
    auto *backup = qobject_cast<BackupPinDialog *>(body);
    SettingsFixture::typeText(body->findChild<AppTextField *>(QStringLiteral("backupPin"))->lineEdit(),
                              QStringLiteral("1234"));
    SettingsFixture::typeText(body->findChild<AppTextField *>(QStringLiteral("backupPinRepeat"))->lineEdit(),
                              QStringLiteral("1235"));
    backup->submit();
    return line(QStringLiteral("backupPinError"));
}

} // namespace

// The PIN dialogs, the removal row and the biometric switch.
class SecuritySettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPinTypedInPersianDigitsUnlocksWithAscii() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings")));
        PinSetupDialog *dialog = openSetup(f);
        QVERIFY(dialog);
        // With no PIN set there is nothing to confirm, so the field for the current one must be
        // missing.
        QVERIFY(!dialog->currentField());
        QCOMPARE(setupWith(f, dialog, {}, QStringLiteral("۱۲۳۴"), QStringLiteral("۱۲۳۴")), QString());
        QCOMPARE(f.awaitSnack(), SettingsTexts::pinSet); // a first PIN is set, not changed
        // Both entries were typed as ۱۲۳۴. Verifying with ASCII digits proves that they were
        // normalized before the PIN was stored.
        QVERIFY(awaitTask(lockOf(f).verifyPin(QStringLiteral("1234"))));
        // Only the lock's verifier is kept, never the digits.
        for (const QString &value : std::as_const(f.store.secrets.values))
            QVERIFY(!value.contains(QStringLiteral("1234")));
    }

    // The dialog names and shows each field's label, and Escape closes it without setting
    // anything.
    void thePinDialogIsModalLabelledAndEscapeCancels() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings"), QSize(390, 800)));
        PinSetupDialog *dialog = openSetup(f);
        QVERIFY(dialog);
        QCoreApplication::processEvents();
        const QList<std::pair<AppTextField *, QString>> fields{{dialog->pinField(), SettingsTexts::newPin},
                                                               {dialog->repeatField(), SettingsTexts::repeatPin}};
        for (const auto &[field, label] : fields) {
            QCOMPARE(field->lineEdit()->accessibleName(), label);
            QVERIFY2(restingLabelShows(field), qPrintable(label));
        }
        QVERIFY(f.dialog()->isDismissible());
        // Digits are typed first, so that Escape has an entry to discard and the check on hasPin()
        // below means something.
        SettingsFixture::typeText(dialog->pinField()->lineEdit(), QStringLiteral("1234"));
        dialog->pinField()->lineEdit()->setFocus();
        // The key goes to the focused editor, as it would for a user, so the editor must not
        // swallow it.
        QTest::keyClick(dialog->pinField()->lineEdit(), Qt::Key_Escape);
        QVERIFY(processEventsUntil([&f] { return !f.dialog(); }));
        QVERIFY(!awaitTask(lockOf(f).hasPin()));
    }

    void everyPinLabelReadsInItsLanguagesDirection_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("390 px") << QSize(390, 800);
        QTest::newRow("1280 px") << QSize(1280, 820);
    }
    // The digits stand left to right, and each Persian label reads from right to left above
    // them, resting on the empty field and floating over the typed digits.
    void everyPinLabelReadsInItsLanguagesDirection() {
        QFETCH(QSize, size);
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        // Set before the dialog opens so that it shows its third field, the one for the current
        // PIN.
        awaitTask(lockOf(f).setPin(QStringLiteral("1234")));
        QVERIFY(f.open(QStringLiteral("/settings"), size));
        PinSetupDialog *dialog = openSetup(f);
        QVERIFY(dialog);
        QVERIFY(dialog->currentField());
        QCoreApplication::processEvents();
        const QList<AppTextField *> fields{dialog->currentField(), dialog->pinField(), dialog->repeatField()};
        // The resting labels of the three fields are checked before anything is typed, because a
        // label leaves the editor as soon as its field holds digits.
        for (AppTextField *field : fields) {
            QVERIFY2(!field->isLabelFloating(), qPrintable(field->label()));
            QVERIFY2(labelReadsRightToLeft(field), qPrintable(field->label()));
        }
        for (AppTextField *field : fields) {
            SettingsFixture::typeText(field->lineEdit(), QStringLiteral("1234"));
            QCoreApplication::processEvents();
            QVERIFY2(field->isLabelFloating(), qPrintable(field->label()));
            QVERIFY2(labelReadsRightToLeft(field), qPrintable(field->label()));
            // Only the label follows the language; the editor for the digits must stay left to
            // right.
            QCOMPARE(field->lineEdit()->layoutDirection(), Qt::LeftToRight);
        }
    }

    // Every PIN dialog reads as the other forms do, in a phone's window and on the desktop:
    // each field's label stands at the right of its box, no caption repeats a field's label,
    // and an error sentence is laid out right to left and stands at the right.
    void everyPinDialogReadsFromTheRight_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        // Four kinds at two sizes make eight rows, named for example "setup at 390".
        for (const char *kind : {"setup", "change", "removal", "backup"})
            for (const QSize &size : {QSize(390, 800), QSize(1280, 820)})
                QTest::addRow("%s at %d", kind, size.width()) << QString::fromLatin1(kind) << size;
    }
    void everyPinDialogReadsFromTheRight() {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        // Changing and removing need a PIN to exist when the page loads. The setup kind must not
        // have one, or it would turn into a change.
        if (kind == QLatin1String("change") || kind == QLatin1String("removal"))
            awaitTask(lockOf(f).setPin(QStringLiteral("1234")));
        QVERIFY(f.open(QStringLiteral("/settings"), size));
        // The application lays every window out right to left.
        f.window()->setLayoutDirection(Qt::RightToLeft);
        QWidget *body = openPinDialog(f, kind);
        QVERIFY(body);
        layoutcheck::settleLayout();
        const QList<AppTextField *> fields = body->findChildren<AppTextField *>();
        // Guards against a body without fields, for which the loop below would check nothing.
        QVERIFY(!fields.isEmpty());
        for (AppTextField *field : fields) {
            QVERIFY2(!field->isLabelFloating(), qPrintable(field->label()));
            const QRect editor(field->lineEdit()->mapTo(field, QPoint()), field->lineEdit()->size());
            const QRect ink = textplace::inkBox(textplace::drawnImage(field), editor);
            QVERIFY2(!ink.isEmpty(), qPrintable(field->label()));
            // The gap on the right must be smaller than the one on the left. In an editor from 0
            // to 299, ink from 200 to 290 leaves 9 on the right and 200 on the left, and passes.
            QVERIFY2(editor.right() - ink.right() < ink.left() - editor.left(),
                     qPrintable(QStringLiteral("%1: drawn from %2 to %3 in %4 to %5")
                                    .arg(field->label())
                                    .arg(ink.left())
                                    .arg(ink.right())
                                    .arg(editor.left())
                                    .arg(editor.right())));
            // Hidden captions may hold the same words; only one that shows would repeat the label.
            for (const StyledText *caption : body->findChildren<StyledText *>())
                QVERIFY2(!caption->isVisibleTo(body) || caption->text() != field->label(), qPrintable(field->label()));
        }
        // Comes after the field checks because it types into the fields, which would lift their
        // labels off the editors.
        StyledText *error = provokePinError(f, body);
        QVERIFY(error);
        layoutcheck::settleLayout();
        QCOMPARE(error->textDirection(), Qt::RightToLeft);
        QImage shown;
        const QRect ink = textplace::inkBox(textplace::drawnImage(error), error->rect(), &shown);
        QVERIFY2(!ink.isEmpty(), qPrintable(error->text()));
        // Subtracting 1 gives the last pixel column, so both sides are gaps between the ink and
        // the edges of the error line.
        QVERIFY2(error->width() - 1 - ink.right() < ink.left(), qPrintable(error->text()));
        // Position alone does not prove reading order, so the drawn ink is also compared with the
        // text laid out in each direction.
        QVERIFY2(textplace::inkReadsRightToLeft(shown, error->text(), error->textStyle().font()),
                 qPrintable(error->text()));
        // Spaces in the row's name become hyphens, as in "pin-dialog-setup-at-390".
        f.shot(QStringLiteral("pin-dialog-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void setupRefusesBadEntries_data() {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("error");
        // The two entries agree, so only their length can be refused. The next row has the right
        // length and differs in the repeat alone.
        QTest::newRow("five digits") << "12345"
                                     << "12345" << SettingsTexts::pinLength;
        QTest::newRow("different") << "1234"
                                   << "1235" << SettingsTexts::pinMismatch;
    }
    void setupRefusesBadEntries() {
        QFETCH(QString, pin);
        QFETCH(QString, repeat);
        QFETCH(QString, error);
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings")));
        PinSetupDialog *dialog = openSetup(f);
        QVERIFY(dialog);
        QCOMPARE(setupWith(f, dialog, {}, pin, repeat), error);
        // A refused entry must leave the lock untouched, not merely show an error.
        QVERIFY(!awaitTask(lockOf(f).hasPin()));
    }

    // With a PIN set the setup asks for it, and wrong entries count toward the lock's waits.
    void changingThePinAsksForTheCurrentOne() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        awaitTask(lockOf(f).setPin(QStringLiteral("1234")));
        QVERIFY(f.open(QStringLiteral("/settings")));
        PinSetupDialog *dialog = openSetup(f);
        QVERIFY(dialog);
        QVERIFY(dialog->currentField());
        // Runs one time fewer than the free attempts. If there were 5, four tries would report a
        // wrong PIN, and the fifth, made after the loop, would report the 30-second wait.
        for (int i = 1; i < AppLockService::kFreeAttempts; ++i)
            QCOMPARE(setupWith(f, dialog, QStringLiteral("9999"), QStringLiteral("5678"), QStringLiteral("5678")),
                     SettingsTexts::pinWrong);
        QCOMPARE(setupWith(f, dialog, QStringLiteral("9999"), QStringLiteral("5678"), QStringLiteral("5678")),
                 SettingsTexts::pinWait(30));
        QVERIFY(awaitTask(lockOf(f).pinRetryWait()).count() > 0);
        // One second more than the wait, on the fixture's clock. The dialog is still open, so the
        // next try uses it again.
        f.clock.advance(std::chrono::seconds(31));
        QCOMPARE(setupWith(f, dialog, QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("5678")),
                 QString());
        // The message for a change, unlike the one shown when a first PIN is set.
        QCOMPARE(f.awaitSnack(), SettingsTexts::pinChanged);
        QVERIFY(awaitTask(lockOf(f).verifyPin(QStringLiteral("5678"))));
    }

    void removingThePinHidesItsRow() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        awaitTask(lockOf(f).setPin(QStringLiteral("1234")));
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(processEventsUntil([&f] {
            return f.page()->rowTitles(QStringLiteral("sectionSecurity")).contains(SettingsTexts::removePin);
        }));
        QVERIFY(f.tapRow(QStringLiteral("rowRemovePin")));
        QVERIFY(f.answerConfirm(true));
        auto *dialog = f.inDialog<PinRemoveDialog>(QStringLiteral("pinRemoveDialog"));
        QVERIFY(dialog);
        // A wrong PIN comes first, to show that the dialog stays open with an error and can be
        // used again.
        SettingsFixture::typeText(dialog->pinField()->lineEdit(), QStringLiteral("1111"));
        dialog->remove();
        QVERIFY(processEventsUntil([dialog] { return !dialog->errorText().isEmpty(); }));
        QCOMPARE(dialog->errorText(), SettingsTexts::pinWrong);
        dialog->pinField()->setText(QString());
        // The PIN was set as ASCII 1234, so the removal dialog has to convert Persian digits as
        // the setup does.
        SettingsFixture::typeText(dialog->pinField()->lineEdit(), QStringLiteral("۱۲۳۴"));
        dialog->remove();
        QCOMPARE(f.awaitSnack(), SettingsTexts::lockDisabled);
        QVERIFY(!awaitTask(lockOf(f).hasPin()));
        // The page is not reopened: the row must go away as a result of the lock's change.
        QVERIFY(processEventsUntil([&f] {
            return !f.page()->rowTitles(QStringLiteral("sectionSecurity")).contains(SettingsTexts::removePin);
        }));
    }

    void biometricSwitchStaysOffWithoutItsNeeds() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings")));
        AppSwitch *control = biometricSwitch(f);
        QVERIFY(control);
        QVERIFY(!control->isOn());
        control->click();
        // Without a PIN the click is refused with a message, and the switch must not be left on.
        QCOMPARE(f.awaitSnack(), SettingsTexts::biometricNeedsPin);
        QVERIFY(!biometricSwitch(f)->isOn());

        // This system has no biometric service.
        f.clearSnack();
        // With a PIN present the earlier reason for refusing is gone, which leaves the missing
        // service as the one being tested.
        awaitTask(lockOf(f).setPin(QStringLiteral("1234")));
        biometricSwitch(f)->click();
        QCOMPARE(f.awaitSnack(), SettingsTexts::biometricUnavailable);
        QVERIFY(!biometricSwitch(f)->isOn());
        // The stored setting is checked besides the switch, since the two could disagree.
        QVERIFY(!awaitTask(lockOf(f).isBiometricEnabled()));
    }
};

TESSARO_TEST(SecuritySettingsTest)
#include "security_settings_test.moc"
