/*
 * Runs the due-installments screen against a scripted server and checks which rows, totals and
 * messages it shows. Each test fills two JSON lists, the due rows in `duty` and the sales in
 * `ledger`, before open() starts the load. The screen joins the two and drops a due row when the
 * ledger shows its installment as paid. settled() then runs the event loop until loading ends;
 * items, total and pager are read after that.
 */
#include "reports_kit.h"

#include "core/sync/financial_cache_flush.h"
#include "core/sync/page_sync.h"
#include "features/seller/presentation/screens/seller_duty_installments_screen.h"
#include "features/seller/presentation/seller_ledger_texts.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QTest>

using namespace reportstest;

namespace {

struct DutyFixture : ReportsKit {
    std::unique_ptr<SellerDutyInstallmentsScreen> screen;

    // Waits out a running load, also when a failed check has left the test early, so that the
    // screen is not torn down in the middle of one. The screen, a member of the derived struct,
    // then goes before the kit's container it points to.
    ~DutyFixture() {
        if (screen) processEventsUntil([this] { return !screen->isLoading(); });
    }
    void open() {
        screen = std::make_unique<SellerDutyInstallmentsScreen>(&container);
        screen->resize(600, 800);
        screen->show();
    }
    bool settled() {
        return processEventsUntil([this] { return !screen->isLoading(); });
    }
    // A label that does not exist reads as empty text, and in enabled() a missing button counts as
    // disabled.
    QString pageLabel() const {
        auto *label = screen->findChild<StyledText *>(QStringLiteral("dutyPageLabel"));
        return label ? label->text() : QString();
    }
    bool enabled(const char *name) const {
        auto *b = screen->findChild<QAbstractButton *>(QLatin1String(name));
        return b && b->isEnabled();
    }
    // 25 rows over ten transactions of "B1"; transactions 2 to 4 are settled in the ledger
    // (their installment paid, 4 confirmed as well). Transaction 1 is confirmed and unpaid:
    // a confirmation says the sale is right, not that it is paid, so its row stays due.
    void seedTwentyFive() {
        for (int i = 1; i <= 10; ++i) {
            QJsonObject r = record(i, QStringLiteral("B1"), 100000,
                                   QJsonArray{installment(1, 100000, QStringLiteral("2024-03-10T08:00:00Z"),
                                                          i >= 2 && i <= 4 ? QStringLiteral("paid") : QString())});
            if (i == 1 || i == 4) r.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
            ledger.append(r);
        }
        // Rows 101 to 110 belong to transactions 1 to 10; rows 111 to 125 carry the local id 0, so
        // no sale in the ledger answers to them.
        for (int i = 1; i <= 25; ++i) duty.append(dutyRow(100 + i, QStringLiteral("B1"), i <= 10 ? i : 0, 1, 100000));
    }
};

} // namespace

// The due-installments page over the wallet's due list and the ledger.
class DutyInstallmentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settledRowsLeaveThePageAndThePagerStays() {
        DutyFixture f;
        f.seedTwentyFive();
        f.open();
        QVERIFY(f.settled());
        // The first page covers ten due rows; 2, 3 and 4 are paid, which leaves 7. The same three
        // come off the total: 25 - 3 = 22, still three pages of ten.
        QCOMPARE(f.screen->items().size(), 7);
        QCOMPARE(f.screen->items().first().localTransactionId, 1);
        QCOMPARE(f.screen->total(), 22);
        QVERIFY(f.screen->pagerShown());
        QCOMPARE(f.pageLabel(), QStringLiteral("صفحه ۱ از ۳ (۲۲ مورد)"));
        QVERIFY(!f.enabled("dutyPrev"));
        QVERIFY(f.enabled("dutyNext"));
    }

    void aRiseOfTheGenerationBringsBackPageOne() {
        DutyFixture f;
        f.seedTwentyFive();
        f.open();
        QVERIFY(f.settled());
        awaitTask(f.screen->loadPage(3));
        QCOMPARE(f.screen->page(), 3);
        QVERIFY(!f.enabled("dutyNext"));
        // Rows without a local transaction stay, and cannot be opened.
        QCOMPARE(f.screen->items().size(), 5);
        // Counted before the bump: the screen is idle at that moment, so waiting for isLoading()
        // alone would end at once, before the new request has gone out.
        const int before = f.requestsTo(kDutyPath);
        bumpDutyInstallmentsGeneration(f.container);
        QVERIFY(processEventsUntil([&] { return f.requestsTo(kDutyPath) > before && !f.screen->isLoading(); }));
        QCOMPARE(f.screen->page(), 1);
        // The page number alone could be reset without a fetch; the offset shows that the first
        // page was really asked for.
        QCOMPARE(f.server.requestsTo(kDutyPath, "GET").last().query.queryItemValue(QStringLiteral("offset")),
                 QStringLiteral("0"));
    }

    void anAllSettledPageKeepsThePager() {
        DutyFixture f;
        f.seedTwentyFive();
        // Together with 2 to 4 these make all ten transactions of the first page paid. The other
        // 15 due rows are untouched, so the pager has to stay as the way to them.
        for (int i : {1, 5, 6, 7, 8, 9, 10}) {
            QJsonObject r = f.ledger.at(i - 1).toObject();
            r.insert(
                QStringLiteral("installments"),
                QJsonArray{installment(1, 100000, QStringLiteral("2024-03-10T08:00:00Z"), QStringLiteral("paid"))});
            // at() hands out a copy, so the changed sale has to be put back. Sale i sits at index
            // i - 1 because the seed appended them in order.
            f.ledger.replace(i - 1, r);
        }
        f.open();
        QVERIFY(f.settled());
        QVERIFY(f.screen->items().isEmpty());
        QVERIFY(f.screen->pagerShown());
        QVERIFY(!KitAccessibility::visibleText(f.screen.get()).contains(LedgerViewTexts::noDuty));
    }

    // Local ids repeat across buyers: each due row is read against its own buyer's sale.
    void aRowIsReadAgainstItsOwnBuyersSale() {
        DutyFixture f;
        const QString due = QStringLiteral("2024-03-10T08:00:00Z");
        f.ledger.append(
            record(1, QStringLiteral("B1"), 100000, QJsonArray{installment(1, 100000, due, QStringLiteral("paid"))}));
        f.ledger.append(record(1, QStringLiteral("B2"), 100000, QJsonArray{installment(1, 100000, due)}));
        f.duty.append(dutyRow(101, QStringLiteral("B1"), 1, 1, 1000000));
        f.duty.append(dutyRow(102, QStringLiteral("B2"), 1, 1, 1000000));
        f.open();
        QVERIFY(f.settled());
        QCOMPARE(f.screen->items().size(), 1);
        QCOMPARE(f.screen->items().first().buyerHash, QStringLiteral("B2"));
    }

    void aFailedLedgerReadKeepsEveryRow() {
        DutyFixture f;
        f.seedTwentyFive();
        // Scripted before open(), so that the first load already meets the failure.
        f.server.on("GET", kLedgerPath, ScriptedResponse::json(QJsonObject{}, 500));
        f.open();
        QVERIFY(f.settled());
        QVERIFY(!f.screen->error());
        // Without the ledger no row can be told to be paid: all ten of the page stay and the total
        // is the full 25. The failure is not reported as an error of the screen.
        QCOMPARE(f.screen->items().size(), 10);
        QCOMPARE(f.screen->total(), 25);
    }

    void nothingDueAndAFailedFetch() {
        DutyFixture f;
        f.open();
        QVERIFY(f.settled());
        QVERIFY(!f.screen->pagerShown());
        QVERIFY(processEventsUntil(
            [&] { return KitAccessibility::visibleText(f.screen.get()).contains(LedgerViewTexts::noDuty); }));

        // From here the due list itself fails. Unlike a failed ledger read, this sets error() and
        // shows the connection message.
        f.server.on("GET", kDutyPath, ScriptedResponse::json(QJsonObject{}, 500));
        awaitTask(f.screen->loadPage(1));
        QVERIFY(f.screen->error());
        QVERIFY(processEventsUntil(
            [&] { return KitAccessibility::visibleText(f.screen.get()).contains(LedgerViewTexts::connectionError); }));
    }
};

TESSARO_TEST(DutyInstallmentsTest)
#include "duty_installments_test.moc"
