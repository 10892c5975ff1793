/*
 * Draws the wallet's screens at a desktop and a phone width and saves them as PNG pictures.
 * initTestCase() settles the folder, fonts and theme; screens() then runs once per width, with one
 * WalletKit giving its screens a fixed balance, prices, history rows and a scripted order answer.
 * The kit is filled before the first screen is built and outlives them, since each screen sits in
 * a block of its own. What is checked is that the charge button and dialog come up and that the
 * files get written.
 */
#include "wallet_kit.h"

#include "app/application_fonts.h"
#include "features/wallet/presentation/screens/charge_result_screen.h"
#include "features/wallet/presentation/screens/tolan_info_screen.h"
#include "features/wallet/presentation/screens/wallet_screen.h"
#include "features/wallet/presentation/screens/wallet_transactions_screen.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>

using namespace wallettest;

namespace {

// Both the balance and the date follow from `day`, the days back from 19 March 2024: day 3 gives
// 180000 - 2100 = 177900 Toman and 2024-03-16. The number goes straight into the March date, so
// `day` must stay between 0 and 18; the rows below reach 14.
QJsonObject shotRow(const QString &type, int toman, const QString &description, const QString &key, int day) {
    QJsonObject row = txRow(type, toman, description);
    row.insert(QStringLiteral("idempotency_key"), key);
    row.insert(QStringLiteral("balance_after_toman"), 180000 - day * 700);
    row.insert(QStringLiteral("created_at"),
               QStringLiteral("2024-03-%1T09:15:00Z").arg(19 - day, 2, 10, QLatin1Char('0')));
    return row;
}

} // namespace

// Pictures of the wallet's screens for a person to look at: written only when
// TESSARO_SHOTS_DIR names a folder.
class WalletShotsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        m_dir = qEnvironmentVariable("TESSARO_SHOTS_DIR");
        // A skip raised in initTestCase() also skips the other test functions of the class, so
        // without the variable nothing is drawn or written.
        if (m_dir.isEmpty()) QSKIP("TESSARO_SHOTS_DIR is not set");
        QDir().mkpath(m_dir);
        registerApplicationFonts();
        applyApplicationTheme(*qApp);
    }

    void screens_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1280") << 1280;
        QTest::newRow("390") << 390;
    }
    void screens() {
        QFETCH(int, width);
        WalletKit kit;
        kit.balance = QJsonObject{{QStringLiteral("balance_toman"), 8450}};
        kit.config.insert(QStringLiteral("wallet.sms_cost_seller"), QStringLiteral("5000"));
        kit.config.insert(QStringLiteral("wallet.credit_report_cost"), QStringLiteral("20000"));
        kit.rows = {
            shotRow(QStringLiteral("deduct"), 800, QStringLiteral("ارسال پیامک"),
                    QStringLiteral("sms-notification:ledger-tx-push-41"), 0),
            shotRow(QStringLiteral("deduct"), 2000, QStringLiteral("credit_query"), QStringLiteral("credit-lookup:7"),
                    1),
            shotRow(QStringLiteral("charge"), 100000, QString(), QStringLiteral("charge:1001"), 2),
            shotRow(QStringLiteral("deduct"), 300, QStringLiteral("api.cost.sync.metadata"), QString(), 3),
            shotRow(QStringLiteral("deduct"), 500, QStringLiteral("sms_reminder"), QStringLiteral("due-today-3"), 4)};
        // Twenty more rows go over days 5 to 14 twice; the key counts with i, so the two rows of
        // one day still differ.
        for (int i = 0; i < 20; ++i)
            kit.rows.append(shotRow(QStringLiteral("deduct"), 500, QStringLiteral("api.cost.notification.sms_reminder"),
                                    QStringLiteral("installment-due-%1").arg(i), 5 + i % 10));
        const int height = width > 800 ? 860 : 844;
        // Files are named by screen and width, such as wallet-390.png. The condition is constantly
        // false, so the wait simply lasts 1500 ms, time for loading and animation to settle. A
        // QVERIFY that fails here returns from the lambda alone, and the later pictures are still
        // tried.
        auto grab = [&](QWidget *w, const QString &name) {
            w->resize(width, height);
            w->show();
            processEventsUntil([] { return false; }, 1500);
            QVERIFY(w->grab().save(QStringLiteral("%1/%2-%3.png").arg(m_dir, name).arg(width)));
        };
        {
            WalletScreen screen(&kit.container);
            screen.resize(width, height);
            screen.show();
            // The button may still be null just after show(), and it is tapped below.
            QVERIFY(processEventsUntil([&] { return screen.chargeButton() != nullptr; }));
            grab(&screen, QStringLiteral("wallet"));
            screen.chargeButton()->tap();
            QVERIFY(processEventsUntil([&] { return OverlayHost::of(&screen)->topRoute() != nullptr; }));
            QWidget *dialog = OverlayHost::of(&screen)->topRoute()->content();
            dialog->findChild<QAbstractButton *>(QStringLiteral("walletPackage-TS-WC-200K"))->click();
            grab(&screen, QStringLiteral("wallet-charge-dialog"));
            OverlayHost::of(&screen)->dismissTop();
            processEventsUntil([] { return false; }, 300);
        }
        {
            WalletTransactionsScreen screen(&kit.container);
            grab(&screen, QStringLiteral("wallet-history"));
        }
        {
            // The order's numbers fit the balance above: 8450 + 200000 = 208450 Toman, or 2084500
            // rials. The screen is opened with "failed" while this answer says "paid", and the
            // picture is filed as a success.
            kit.server.on("GET", QStringLiteral("/api/v1/wallet/charge/order/1001"),
                          ScriptedResponse::json(
                              QJsonObject{{QStringLiteral("status"), QStringLiteral("paid")},
                                          {QStringLiteral("order_id"), 1001},
                                          {QStringLiteral("amount_toman"), 200000},
                                          {QStringLiteral("gateway"), QStringLiteral("zarinpal")},
                                          {QStringLiteral("ref_id"), QStringLiteral("A1B2C3")},
                                          {QStringLiteral("balance_rials_after"), 2084500},
                                          {QStringLiteral("created_at"), QStringLiteral("2024-03-19T22:00:00Z")}}));
            ChargeResultScreen screen(&kit.container, QStringLiteral("failed"), qint64(1001), QStringLiteral("A1B2C3"));
            grab(&screen, QStringLiteral("charge-result-success"));
        }
        {
            // Without an order number there is no order to ask the server about; this picture is
            // filed as pending although the status passed in is "paid".
            ChargeResultScreen screen(&kit.container, QStringLiteral("paid"), std::nullopt, std::nullopt);
            grab(&screen, QStringLiteral("charge-result-pending"));
        }
        {
            TolanInfoScreen screen;
            grab(&screen, QStringLiteral("tolan"));
        }
    }

private:
    QString m_dir;
};

TESSARO_TEST(WalletShotsTest)
#include "wallet_shots_test.moc"
