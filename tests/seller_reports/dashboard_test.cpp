/*
 * Runs the seller's home screen against scripted server answers and checks what a seller would see
 * on it. A test fills the fixture's relations, ledger and duty rows first, then opens the screen,
 * waits for the boot load, and waits again for the widgets, because the page is rebuilt after data
 * arrives. Most checks read tile texts, widget names and the shown state; one reads the dashboard
 * provider through the container the screen was built on. Amounts go in at ten times the figure
 * the page shows, so 2000000 is read back as 200,000.
 */
#include "reports_kit.h"

#include "features/seller/presentation/providers/seller_dashboard_provider.h"
#include "features/seller/presentation/screens/seller_dashboard_screen.h"
#include "features/seller/presentation/seller_ledger_texts.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QTest>

using namespace reportstest;

namespace {

struct DashboardFixture : ReportsKit {
    std::unique_ptr<SellerDashboardScreen> screen;

    ~DashboardFixture() {
        // Lets a boot load still under way finish before the screen goes, so that a test which
        // fails early does not tear the widget down in the middle of its requests. The null check
        // covers a fixture that was never opened.
        if (screen) processEventsUntil([this] { return screen->bootLoadDone(); });
        screen.reset();
    }
    // Only shows the screen and returns; the answers must be scripted before this call, and
    // booted() has to follow it before anything is read.
    void open(int width) {
        screen = std::make_unique<SellerDashboardScreen>(&container);
        screen->resize(width, 900);
        screen->show();
    }
    bool booted() {
        return processEventsUntil([this] { return screen->bootLoadDone(); });
    }
    // Matches on type and object name, and takes the first tile not hidden within the screen. It
    // returns null while no such tile exists, so the first read after a load belongs inside a wait
    // with a null check.
    TessaroQuickTile *tile(const char *key) const {
        for (auto *t : screen->findChildren<TessaroQuickTile *>(QLatin1String(key)))
            if (t->isVisibleTo(screen.get())) return t;
        return nullptr;
    }
    QString visibleText() const { return KitAccessibility::visibleText(screen.get()); }
};

} // namespace

// The seller's home dashboard over the stand-in server.
class SellerDashboardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bootRefreshFillsTheTiles() {
        DashboardFixture f;
        f.relations = QJsonArray{activeRelation(QStringLiteral("B1")), activeRelation(QStringLiteral("B2"))};
        // The type is overwritten below, which makes B2's installment money to pay while B1's
        // stays money to receive. That gives the today tile one of each kind.
        QJsonObject debit = record(2, QStringLiteral("B2"), 3000000,
                                   QJsonArray{installment(1, 1000000, QStringLiteral("2024-03-20T06:30:00Z"))});
        debit.insert(QStringLiteral("type"), QStringLiteral("debit"));
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 5000000,
                                     QJsonArray{installment(1, 2000000, QStringLiteral("2024-03-20T06:30:00Z"))}),
                              debit};
        // The third and fourth arguments repeat the record and installment numbers used in the
        // ledger, so both sources describe the same two installments.
        f.duty = {dutyRow(11, QStringLiteral("B1"), 1, 1, 2000000), dutyRow(12, QStringLiteral("B2"), 2, 1, 1000000)};
        f.open(480);
        QVERIFY(f.booted());
        for (const QString &path : {kRelationsPath, kLedgerPath, kDutyPath, kWalletPath})
            QVERIFY2(f.requestsTo(path) >= 1, qPrintable(path));
        // The end of the boot load does not promise that the page has been rebuilt, hence a
        // separate wait for the state and another for the tile.
        QVERIFY(processEventsUntil([&] { return f.screen->shownState() == QLatin1String("data"); }));
        QVERIFY(processEventsUntil(
            [&] { return f.tile("tile-today") && f.tile("tile-today")->valueText()->text() == QStringLiteral("۲"); }));
        // 2000000 to receive and 1000000 to pay become 200,000 and 100,000, with the receivable
        // named first.
        QCOMPARE(f.tile("tile-today")->subtitleText()->text(), QStringLiteral("۲۰۰٬۰۰۰ دریافتی · ۱۰۰٬۰۰۰ پرداختی"));
        QCOMPARE(f.tile("tile-reminders")->valueText()->text(), QStringLiteral("۲"));
        QCOMPARE(f.tile("tile-reminders")->subtitleText()->text(), QStringLiteral("۲ مورد فعال"));
        QCOMPARE(f.tile("tile-customers")->valueText()->text(), QStringLiteral("۲"));
        QCOMPARE(f.tile("tile-transactions")->valueText()->text(), QStringLiteral("۲"));
        // The wallet strip shows the balance once it is read.
        QVERIFY(processEventsUntil([&] { return !f.visibleText().contains(LedgerViewTexts::walletUnknown); }));
    }

    // A confirmed sale is right, not paid: its unpaid installment is owed on the balance and
    // due on the tiles, today's count and the priority rows alike.
    void anAcknowledgedSaleIsOwedAndDueOnTheHome() {
        DashboardFixture f;
        f.relations = QJsonArray{activeRelation(QStringLiteral("B1"))};
        QJsonObject sale = record(1, QStringLiteral("B1"), 1000000,
                                  QJsonArray{installment(1, 1000000, QStringLiteral("2024-03-20T06:30:00Z"))});
        sale.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
        f.ledger = QJsonArray{sale};
        f.duty = {dutyRow(11, QStringLiteral("B1"), 1, 1, 1000000)};
        f.open(480);
        QVERIFY(f.booted());
        QVERIFY(processEventsUntil([&] { return f.screen->shownState() == QLatin1String("data"); }));
        // Reads the state behind the widgets, so a wrong total can be told apart from a wrong
        // text. The value is optional and must be checked before it is dereferenced.
        const std::optional<DashboardData> shown = sellerDashboardProvider.notifier(f.container)->state().value();
        QVERIFY(shown);
        QCOMPARE(shown->totalCredit, 100000.0);
        QCOMPARE(shown->dutyTotal, 1);
        QVERIFY(processEventsUntil(
            [&] { return f.tile("tile-today") && f.tile("tile-today")->valueText()->text() == QStringLiteral("۱"); }));
        // With a single kind due, the subtitle is one amount and its currency, without the
        // received and paid wording.
        QCOMPARE(f.tile("tile-today")->subtitleText()->text(), QStringLiteral("۱۰۰٬۰۰۰ تومان"));
        QCOMPARE(f.tile("tile-reminders")->valueText()->text(), QStringLiteral("۱"));
        QCOMPARE(f.screen->findChildren<QWidget *>(QStringLiteral("priorityInstallment")).size(), 1);
    }

    void onlyThreePriorityRowsUnderTheFullCount() {
        DashboardFixture f;
        f.relations = QJsonArray{activeRelation(QStringLiteral("B1"))};
        // Record i pairs with duty row 10 + i, and both carry the date 2024-03-1i, so the five
        // installments fall on the 11th to the 15th.
        for (int i = 1; i <= 5; ++i) {
            f.ledger.append(record(i, QStringLiteral("B1"), 100000,
                                   QJsonArray{installment(1, 100000, QStringLiteral("2024-03-1%1T06:30:00Z").arg(i))}));
            f.duty.append(
                dutyRow(10 + i, QStringLiteral("B1"), i, 1, 100000, QStringLiteral("2024-03-1%1T06:30:00Z").arg(i)));
        }
        f.open(480);
        QVERIFY(f.booted());
        QVERIFY(processEventsUntil(
            [&] { return f.screen->findChildren<QWidget *>(QStringLiteral("priorityInstallment")).size() == 3; }));
        auto *badge = f.screen->findChild<TessaroStatusPill *>(QStringLiteral("priorityHeader-badge"));
        QVERIFY(badge);
        // The badge counts all five due installments, not the three rows drawn beneath it.
        QCOMPARE(badge->labelText()->text(), QStringLiteral("۵"));
    }

    // Qt Test runs the function of the same name without the _data suffix once for each row here.
    // The paid column comes before the received one, while the expected text puts received first.
    void todaySubtitleByKinds_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("received");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing due") << 0 << 0.0 << 0.0 << LedgerViewTexts::noInstallment;
        QTest::newRow("both kinds") << 2 << 1500.0 << 2000.0 << QStringLiteral("۲٬۰۰۰ دریافتی · ۱٬۵۰۰ پرداختی");
        QTest::newRow("receivable only") << 1 << 0.0 << 2000.0 << QStringLiteral("۲٬۰۰۰ تومان");
        QTest::newRow("payable only") << 1 << 1500.0 << 0.0 << QStringLiteral("۱٬۵۰۰ تومان");
    }
    void todaySubtitleByKinds() {
        QFETCH(int, count);
        QFETCH(double, paid);
        QFETCH(double, received);
        QFETCH(QString, expected);
        // The function is static, so no screen or server is needed. The amounts are already in the
        // shown unit: 2000.0 prints as 2,000. Both are doubles set by position, so swapping them
        // would still compile.
        QCOMPARE(SellerDashboardScreen::todaySubtitle(TodayInstallmentHomeStats{count, paid, received}), expected);
    }

    void emptyLedgerShowsZerosAndTheEmptyTexts_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 480;
        QTest::newRow("wide") << 1000;
    }
    void emptyLedgerShowsZerosAndTheEmptyTexts() {
        QFETCH(int, width);
        DashboardFixture f;
        f.open(width);
        QVERIFY(f.booted());
        // The page is rebuilt as the wallet and the data come in: wait for the rows shown.
        QVERIFY(processEventsUntil([&] {
            return f.screen->shownState() == QLatin1String("data") &&
                   f.visibleText().contains(LedgerViewTexts::noTransactions) &&
                   !f.visibleText().contains(LedgerViewTexts::walletUnknown);
        }));
        const QString text = f.visibleText();
        for (const char *key : {"tile-today", "tile-reminders", "tile-customers", "tile-transactions"})
            QCOMPARE(f.tile(key)->valueText()->text(), QStringLiteral("۰"));
        // 480 and 1000 lie on either side of this limit, which has to agree with the width at
        // which the screen changes its layout.
        const bool wide = width >= 840;
        // Only the desktop row keeps the priority header without rows: no badge, no action.
        QWidget *header = f.screen->findChild<QWidget *>(QStringLiteral("priorityHeader"));
        QCOMPARE(header != nullptr, wide);
        QCOMPARE(text.contains(LedgerViewTexts::noDueToday), wide);
        if (wide) {
            QVERIFY(!f.screen->findChild<QWidget *>(QStringLiteral("priorityHeader-badge")));
            QVERIFY(!f.screen->findChild<QWidget *>(QStringLiteral("priorityHeader-action")));
        }
        // The new-transaction button ends the narrow summary; the header carries it otherwise.
        QCOMPARE(f.screen->findChild<QWidget *>(QStringLiteral("dashboardNewTransaction")) != nullptr, !wide);
    }

    void failedFirstLoadShowsTheRetryAndAFailedReloadKeepsTheData() {
        DashboardFixture f;
        f.relations = QJsonArray{activeRelation(QStringLiteral("B1"))};
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 5000000)};
        // The relations and the ledger still answer; the duty request failing alone is enough to
        // put the whole first load in error.
        f.server.on("GET", kDutyPath, ScriptedResponse::json(QJsonObject{}, 500));
        f.open(480);
        QVERIFY(f.booted());
        QCOMPARE(f.screen->shownState(), QStringLiteral("error"));
        QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("dashboardRetry")));

        // The later answer for the same path takes over from the failing one, so the next refresh
        // succeeds with an empty duty list.
        f.server.on("GET", kDutyPath, ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), QJsonArray()}}));
        awaitTask(f.screen->refresh());
        QVERIFY(processEventsUntil([&] { return f.screen->shownState() == QLatin1String("data"); }));

        // The data stays on screen; the failure shows in a snack bar.
        f.server.on("GET", kDutyPath, ScriptedResponse::json(QJsonObject{}, 500));
        awaitTask(f.screen->refresh());
        // The bar is null until a message is shown. Waiting for it also proves the failure has
        // reached the page; without that, the state check below could pass on the earlier data.
        QVERIFY(processEventsUntil([&] {
            GlassSnackBar *bar = OverlayHost::of(f.screen.get())->currentSnackBar();
            return bar && bar->message() == LedgerViewTexts::serverError;
        }));
        QCOMPARE(f.screen->shownState(), QStringLiteral("data"));
    }
};

TESSARO_TEST(SellerDashboardTest)
#include "dashboard_test.moc"
