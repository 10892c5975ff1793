#include "settings_fixture.h"

#include "core/async/detached.h"
#include "core/security/app_lock_provider.h"
#include "core/security/app_lock_service.h"
#include "features/settings/presentation/settings_texts.h"
#include "features/settings/presentation/widgets/settings_dialogs.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_overlay.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QTest>

namespace {

AppLockService &lockOf(SettingsFixture &f) { return *f.container.read(appLockServiceProvider); }

PinSetupDialog *openSetup(SettingsFixture &f) {
    runDetached(f.page()->showPinSetup(), QStringLiteral("test"));
    processEventsUntil([&f] { return f.dialog() && f.dialog()->findChild<PinSetupDialog *>(); });
    return f.dialog() ? f.dialog()->findChild<PinSetupDialog *>() : nullptr;
}

// Fills the setup dialog and saves; the error it shows, or empty once it closed.
QString setupWith(SettingsFixture &f, PinSetupDialog *dialog, const QString &current, const QString &pin,
                  const QString &repeat) {
    QPointer<PinSetupDialog> open(dialog);
    if (dialog->currentField()) {
        dialog->currentField()->setText(QString());
        SettingsFixture::typeText(dialog->currentField()->lineEdit(), current);
    }
    dialog->pinField()->setText(QString());
    dialog->repeatField()->setText(QString());
    SettingsFixture::typeText(dialog->pinField()->lineEdit(), pin);
    SettingsFixture::typeText(dialog->repeatField()->lineEdit(), repeat);
    dialog->save();
    processEventsUntil([open] { return !open || !open->errorText().isEmpty(); });
    return open ? open->errorText() : QString();
}

AppSwitch *biometricSwitch(SettingsFixture &f) {
    processEventsUntil([&f] { return f.page()->findChild<AppSwitch *>(QStringLiteral("biometricControl")); });
    return f.page()->findChild<AppSwitch *>(QStringLiteral("biometricControl"));
}

// Whether the field's label shows where it rests, over the empty editor.
bool restingLabelShows(AppTextField *field) {
    const QImage image = field->grab().toImage();
    const QColor label = AppTheme::current().input.label.color;
    const QRect editor(field->lineEdit()->mapTo(field, QPoint()), field->lineEdit()->size());
    int near = 0;
    for (int y = editor.top(); y <= editor.bottom(); ++y)
        for (int x = editor.left(); x <= editor.right(); ++x) {
            const QColor c = image.pixelColor(x * image.width() / field->width(), y * image.height() / field->height());
            if (qAbs(c.red() - label.red()) + qAbs(c.green() - label.green()) + qAbs(c.blue() - label.blue()) < 60)
                ++near;
        }
    return near > 20;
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
        QVERIFY(!dialog->currentField());
        QCOMPARE(setupWith(f, dialog, {}, QStringLiteral("۱۲۳۴"), QStringLiteral("۱۲۳۴")), QString());
        QCOMPARE(f.awaitSnack(), SettingsTexts::pinSet); // a first PIN is set, not changed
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
        SettingsFixture::typeText(dialog->pinField()->lineEdit(), QStringLiteral("1234"));
        dialog->pinField()->lineEdit()->setFocus();
        QTest::keyClick(dialog->pinField()->lineEdit(), Qt::Key_Escape);
        QVERIFY(processEventsUntil([&f] { return !f.dialog(); }));
        QVERIFY(!awaitTask(lockOf(f).hasPin()));
    }

    void setupRefusesBadEntries_data() {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("error");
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
        for (int i = 1; i < AppLockService::kFreeAttempts; ++i)
            QCOMPARE(setupWith(f, dialog, QStringLiteral("9999"), QStringLiteral("5678"), QStringLiteral("5678")),
                     SettingsTexts::pinWrong);
        QCOMPARE(setupWith(f, dialog, QStringLiteral("9999"), QStringLiteral("5678"), QStringLiteral("5678")),
                 SettingsTexts::pinWait(30));
        QVERIFY(awaitTask(lockOf(f).pinRetryWait()).count() > 0);
        f.clock.advance(std::chrono::seconds(31));
        QCOMPARE(setupWith(f, dialog, QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("5678")),
                 QString());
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
        SettingsFixture::typeText(dialog->pinField()->lineEdit(), QStringLiteral("1111"));
        dialog->remove();
        QVERIFY(processEventsUntil([dialog] { return !dialog->errorText().isEmpty(); }));
        QCOMPARE(dialog->errorText(), SettingsTexts::pinWrong);
        dialog->pinField()->setText(QString());
        SettingsFixture::typeText(dialog->pinField()->lineEdit(), QStringLiteral("۱۲۳۴"));
        dialog->remove();
        QCOMPARE(f.awaitSnack(), SettingsTexts::lockDisabled);
        QVERIFY(!awaitTask(lockOf(f).hasPin()));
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
        QCOMPARE(f.awaitSnack(), SettingsTexts::biometricNeedsPin);
        QVERIFY(!biometricSwitch(f)->isOn());

        // This system has no biometric service.
        f.clearSnack();
        awaitTask(lockOf(f).setPin(QStringLiteral("1234")));
        biometricSwitch(f)->click();
        QCOMPARE(f.awaitSnack(), SettingsTexts::biometricUnavailable);
        QVERIFY(!biometricSwitch(f)->isOn());
        QVERIFY(!awaitTask(lockOf(f).isBiometricEnabled()));
    }
};

TESSARO_TEST(SecuritySettingsTest)
#include "security_settings_test.moc"
