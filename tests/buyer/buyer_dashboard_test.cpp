/*
 * Checks what the buyer's dashboard loads, counts and writes back when the sellers' ledger, the
 * wallet's schedules and the local database disagree. A typical test fills a BuyerKit with
 * relations, sales and schedules, runs one load, and compares the returned BuyerDashboard or the
 * local installment rows. Two tests hold a live notifier instead and watch it reload, once after
 * the sync generation rises and once after a payment is declared. One more feeds hand-built items
 * straight to the dedupe step. Data must be in the kit before a load, since the result does not
 * follow later changes.
 */
#include "buyer_kit.h"

#include "core/domain/installment_payment_draft.h"
#include "core/sync/page_sync.h"
#include "support/test_registry.h"

#include <QTest>

using namespace buyertest;

namespace {

// Both instants lie well inside a Tehran day, so tests that use them do not depend on the midnight
// boundary; the test of today and the week sets its own times for that.
const QString kToday = QStringLiteral("2024-03-20T08:00:00Z");    // 11:30 Tehran, today
const QString kTomorrow = QStringLiteral("2024-03-21T08:00:00Z"); // tomorrow, in the week

// Builds a pending item for the dedupe rows. A `localInstallment` of 0 stands for an item without
// a local row. `dueDay` is a day of March 2024, at the fixed hour 09:00, so the day alone decides
// the sort order.
BuyerInstallmentItem item(qint64 tx, int number, qint64 localInstallment, std::optional<qint64> schedule,
                          const QString &seller = QStringLiteral("S"), int dueDay = 20) {
    BuyerInstallmentItem i;
    i.sellerName = seller;
    i.sellerHash = seller;
    i.localTransactionId = tx;
    i.installmentNumber = number;
    i.localInstallmentId = localInstallment;
    i.serverInstallmentId = schedule;
    i.dueDate = QDateTime(QDate(2024, 3, dueDay), QTime(9, 0));
    i.status = QStringLiteral("pending");
    return i;
}

// Reduces items to their schedule ids in list order, so one comparison checks both which duplicate
// survived and how the result is sorted. A missing id reads as 0, which no row here uses.
QList<qint64> scheduleIds(const QList<BuyerInstallmentItem> &items) {
    QList<qint64> out;
    for (const BuyerInstallmentItem &i : items) out.append(i.serverInstallmentId.value_or(0));
    return out;
}

} // namespace

// The buyer's dashboard state and ledger views over the stand-in server.
class BuyerDashboardStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The wallet's word on a schedule against the ledger's installment of that number.
    void walletScheduleAgainstTheLedger_data() {
        // `itemStatus` is what the returned dashboard shows, `localStatus` what the database row
        // holds after the later load without an account. For a declared schedule they differ: the
        // item still reads pending, as the ledger has it, while the row ends as awaiting_approval.
        QTest::addColumn<QString>("walletStatus");
        QTest::addColumn<int>("priorityCount");
        QTest::addColumn<QString>("itemStatus");
        QTest::addColumn<QString>("localStatus");
        // QTest stores a plain string literal as a QString, so it fits the QString column. No item
        // is left in this case, so its item status is not compared.
        QTest::newRow("confirmed on the server") << QStringLiteral("confirmed") << 0 << QString() << "paid";
        QTest::newRow("declared on the server")
            << QStringLiteral("declared") << 1 << QStringLiteral("pending") << "awaiting_approval";
        QTest::newRow("pending on both") << QStringLiteral("pending") << 1 << QStringLiteral("pending") << "pending";
    }
    void walletScheduleAgainstTheLedger() {
        QFETCH(QString, walletStatus);
        QFETCH(int, priorityCount);
        QFETCH(QString, itemStatus);
        QFETCH(QString, localStatus);
        BuyerKit k;
        k.relations = QJsonArray{sellerRelation(QStringLiteral("S"))};
        k.ledger = QJsonArray{sale(7, QStringLiteral("S"), QJsonArray{installment(1, 1000000, kToday, "pending")})};
        // Merging the ledger first gives the database the row of sale 7 on which the wallet's word
        // is written later; the 1 confirms that the single sale arrived.
        QCOMPARE(k.pullLedger(), 1);
        k.addWallet(schedule(31, QStringLiteral("S"), 7, 1, walletStatus));
        k.later();
        const BuyerDashboard d = k.loadDashboard();
        QCOMPARE(d.priorityCount, priorityCount);
        QCOMPARE(d.priorityItems.size(), priorityCount);
        // The due date is today, so the installment belongs in the priority list or nowhere: a
        // confirmed one may not slip into the week's list.
        QVERIFY(d.upcomingItems.isEmpty());
        // first() needs a list that is not empty, so the item checks run only where an item is
        // expected.
        if (priorityCount) {
            QCOMPARE(d.priorityItems.first().status, itemStatus);
            QCOMPARE(d.priorityItems.first().serverInstallmentId, std::optional<qint64>(31));
            QCOMPARE(d.priorityItems.first().localTransactionId, 7);
            // The wallet and the ledger count in rials, the dashboard in tomans: 1000000 / 10 =
            // 100000.
            QCOMPARE(d.priorityItems.first().amount, 100000.0);
        }
        QCOMPARE(d.sellerCount, 1);
        // Every load with an account pulls the ledger afterwards, which puts the server's word
        // back on the row; a load without one writes the wallet's word and leaves it there.
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
        // Only this local set of services loses its account; the kit's container keeps answering
        // "B".
        BuyerDashboardServices withoutAccount = BuyerDashboardServices::from(k.container);
        withoutAccount.activeHash.reset();
        awaitTask(BuyerDashboardNotifier::load(withoutAccount));
        const QList<LocalInstallment> rows = k.installmentsOf(7);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, localStatus);
        // paidAt must follow the status both ways: set on a paid row, absent on a pending or an
        // awaiting one.
        QCOMPARE(rows.first().paidAt.has_value(), localStatus == QLatin1String("paid"));
    }

    // Every seller's first sales share local ids: the wallet's word on seller S2's sale 7,
    // which has no row here yet, is never written on seller S's sale 7.
    void aScheduleWhoseSaleHasNoRowWritesNothing() {
        BuyerKit k;
        k.relations = QJsonArray{sellerRelation(QStringLiteral("S")), sellerRelation(QStringLiteral("S2"))};
        k.ledger = QJsonArray{sale(7, QStringLiteral("S"), QJsonArray{installment(1, 1000000, kToday, "pending")})};
        QCOMPARE(k.pullLedger(), 1);
        // The schedule has the same local id 7 and number 1 as the ledger's sale and differs only
        // in the seller, so a match on the local id alone would mark S's installment as paid.
        k.addWallet(schedule(31, QStringLiteral("S2"), 7, 1, QStringLiteral("confirmed")));
        k.later();
        // Without an account the load pulls nothing afterwards: what it wrote stays.
        BuyerDashboardServices withoutAccount = BuyerDashboardServices::from(k.container);
        withoutAccount.activeHash.reset();
        awaitTask(BuyerDashboardNotifier::load(withoutAccount));
        const QList<LocalInstallment> rows = k.installmentsOf(7);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, QStringLiteral("pending"));
        QVERIFY(!rows.first().paidAt);
    }

    // Puts two schedules in the wallet that are dropped for different reasons. Both are pending
    // and due today, so neither the status nor the date can be what keeps them out.
    void scheduleWithoutTransactionAndUnrelatedSellersAreLeftOut() {
        BuyerKit k;
        k.relations = QJsonArray{sellerRelation(QStringLiteral("S"))};
        // A schedule that names no transaction, and a seller the buyer has no relation with.
        k.addWallet(schedule(40, QStringLiteral("S"), 0, 1, QStringLiteral("pending")));
        k.ledger = QJsonArray{sale(3, QStringLiteral("X"), QJsonArray{installment(1, 500000, kToday)})};
        k.addWallet(schedule(41, QStringLiteral("X"), 3, 1, QStringLiteral("pending")));
        const BuyerDashboard d = k.loadDashboard();
        QVERIFY(d.priorityItems.isEmpty());
        QVERIFY(d.upcomingItems.isEmpty());
    }

    // The ledger holds one installment for today and one for tomorrow, so each list would have an
    // entry if the relations did not decide which sellers count.
    void noActiveRelationEmptiesBothLists() {
        BuyerKit k;
        k.ledger = QJsonArray{sale(1, QStringLiteral("S"),
                                   QJsonArray{installment(1, 500000, kToday), installment(2, 500000, kTomorrow)})};
        k.addWallet(schedule(50, QStringLiteral("S"), 1, 1, QStringLiteral("pending")));
        const BuyerDashboard d = k.loadDashboard();
        QVERIFY(d.priorityItems.isEmpty());
        QVERIFY(d.upcomingItems.isEmpty());
        QCOMPARE(d.sellerCount, 0);
    }

    // Days are split in Tehran time. 20:29Z is 23:59 on 20 March and counts as today; 20:30Z is
    // 00:00 on the 21st and goes to the week. 20:30Z on the 27th is 00:00 on the 28th, eight days
    // after the 20th, and falls in neither list. Number 4 lies in the week but is paid, so it is
    // left out as well.
    void ledgerItemsFallIntoTodayTheWeekOrNowhere() {
        BuyerKit k;
        k.relations = QJsonArray{sellerRelation(QStringLiteral("S"), QStringLiteral("فروشگاه نمونه"))};
        k.ledger = QJsonArray{sale(2, QStringLiteral("S"),
                                   QJsonArray{installment(1, 100000, QStringLiteral("2024-03-20T20:29:00Z")), // 23:59
                                              installment(2, 100000, QStringLiteral("2024-03-20T20:30:00Z")), // 00:00
                                              installment(3, 100000, QStringLiteral("2024-03-27T20:30:00Z")), // day 8
                                              installment(4, 100000, kTomorrow, QStringLiteral("paid"))})};
        const BuyerDashboard d = k.loadDashboard();
        QCOMPARE(d.priorityItems.size(), 1);
        QCOMPARE(d.priorityItems.first().installmentNumber, 1);
        QCOMPARE(d.upcomingItems.size(), 1);
        QCOMPARE(d.upcomingItems.first().installmentNumber, 2);
        // Without a local contact row the seller reads as his relation names him, not "فروشنده".
        QCOMPARE(d.priorityItems.first().sellerName, QStringLiteral("فروشگاه نمونه"));
        // No score on the server and none stored: the default pair.
        QCOMPARE(d.creditScore, 550);
        QCOMPARE(d.creditGrade, QStringLiteral("B1"));
    }

    // The home keeps how many installments are due and the first of them it shows, in the
    // order it lists them; paid ones are neither counted nor shown.
    void theHomeKeepsHowManyAreDueAndTheFirstItShows() {
        BuyerKit k;
        k.relations = QJsonArray{sellerRelation(QStringLiteral("S"))};
        QJsonArray installments;
        // Number 2 is paid, so five of the six are due today, and 7 to 11 make five for the week.
        // Each list is cut to three entries, 1, 3, 4 and 7, 8, 9, while the counts stay at 5.
        for (int n = 1; n <= 6; ++n) installments.append(installment(n, 100000, kToday, n == 2 ? "paid" : "pending"));
        for (int n = 7; n <= 11; ++n) installments.append(installment(n, 100000, kTomorrow));
        k.ledger = QJsonArray{sale(4, QStringLiteral("S"), installments)};
        const BuyerDashboard d = k.loadDashboard();
        QCOMPARE(d.priorityCount, 5);
        QCOMPARE(d.upcomingCount, 5);
        QList<int> shown;
        for (const BuyerInstallmentItem &i : d.priorityItems + d.upcomingItems) shown.append(i.installmentNumber);
        QCOMPARE(shown, (QList<int>{1, 3, 4, 7, 8, 9}));
    }

    // A good answer stores the score, and a later failed request falls back to the stored pair
    // rather than to the default 550 and B1. The fraction is cut, not rounded: 712.9 gives 712.
    void theServerScoreIsKeptForLaterFailures() {
        BuyerKit k;
        k.server.on("GET", kScorePath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("score"), 712.9},
                                                       {QStringLiteral("grade"), QStringLiteral("B3")}}));
        QCOMPARE(k.loadDashboard().creditScore, 712);
        k.server.on("GET", kScorePath, ScriptedResponse::json(QJsonObject{}, 500));
        const BuyerDashboard d = k.loadDashboard();
        QCOMPARE(d.creditScore, 712);
        QCOMPARE(d.creditGrade, QStringLiteral("B3"));
    }

    // Two items are the same installment when seller, local transaction and number agree. Between
    // duplicates the one with a local installment wins, then the larger schedule id, then the
    // first. item(1, 1, 0, 9) against item(1, 1, 5, 3) leaves schedule 3, although 9 is larger,
    // because only the second has a local installment.
    void dedupeKeepsTheBetterItem_data() {
        QTest::addColumn<QList<BuyerInstallmentItem>>("items");
        QTest::addColumn<QList<qint64>>("kept");
        QTest::newRow("local installment wins") << QList{item(1, 1, 0, 9), item(1, 1, 5, 3)} << QList<qint64>{3};
        QTest::newRow("held local stays") << QList{item(1, 1, 5, 3), item(1, 1, 0, 9)} << QList<qint64>{3};
        QTest::newRow("larger schedule id") << QList{item(1, 1, 0, 3), item(1, 1, 0, 9)} << QList<qint64>{9};
        QTest::newRow("full tie keeps the first") << QList{item(1, 1, 0, 4), item(1, 1, 0, 4)} << QList<qint64>{4};
        QTest::newRow("two sellers, same local id")
            << QList{item(1, 1, 0, 4, QStringLiteral("S")), item(1, 1, 0, 5, QStringLiteral("T"))}
            << QList<qint64>{4, 5};
        // The transactions differ, so nothing is dropped. Schedule 7 is due on the 22nd and
        // schedule 8 on the default 20th, which puts 8 first.
        QTest::newRow("sorted by due date")
            << QList{item(2, 1, 0, 7, QStringLiteral("S"), 22), item(3, 1, 0, 8)} << QList<qint64>{8, 7};
    }
    void dedupeKeepsTheBetterItem() {
        QFETCH(QList<BuyerInstallmentItem>, items);
        QFETCH(QList<qint64>, kept);
        QCOMPARE(scheduleIds(dedupeBuyerInstallmentItems(items)), kept);
    }

    // Opens the dashboard and five other providers on one container, lets them settle, then raises
    // the sync generation once. Each of the six must load again, and together they may cost a
    // single ledger request.
    void oneRiseOfTheGenerationReloadsEveryEntryWithOneLedgerRequest() {
        BuyerKit k;
        k.relations = QJsonArray{sellerRelation(QStringLiteral("S"))};
        k.ledger = QJsonArray{sale(1, QStringLiteral("S"), QJsonArray{installment(1, 500000, kTomorrow)})};
        QObject context;
        int dashboardChanges = 0;
        auto notifier = buyerDashboardProvider.notifier(k.container);
        // Any change counts here, loading states too, which is why the test also waits for a state
        // that is no longer loading.
        QObject::connect(notifier.get(), &NotifierBase::changed, &context, [&] { ++dashboardChanges; });
        QHash<QString, int> settled;
        // Makes a listener for one provider name. The name is captured by value because the
        // listener outlives this call. Loading states are skipped, so a count rises only when a
        // load has ended.
        const auto count = [&](const QString &name) {
            return [&settled, name](const auto &value) {
                if (!value.isLoading()) ++settled[name];
            };
        };
        k.container.listen(buyerSellerListProvider, &context, count(QStringLiteral("sellers")), false);
        k.container.listen(buyerPendingDeletionsProvider, &context, count(QStringLiteral("pending")), false);
        k.container.listen(buyerAllInstallmentsProvider, &context, count(QStringLiteral("all")), false);
        k.container.listen(buyerSellerTransactionsProvider(QStringLiteral("S")), &context, count("transactions"),
                           false);
        k.container.listen(buyerSellerInstallmentsProvider(QStringLiteral("S")), &context, count("installments"),
                           false);
        // A name enters the hash at its first settled value, so a size of 5 means that each
        // listened provider has finished loading once.
        QVERIFY(processEventsUntil([&] { return settled.size() == 5 && dashboardChanges >= 1; }));
        QVERIFY(processEventsUntil([&] { return !notifier->state().isLoading(); }));
        QCOMPARE(notifier->state().value()->upcomingItems.size(), 1);
        QCOMPARE(k.container.read(buyerAllInstallmentsProvider).value()->size(), 1);

        k.later();
        const int before = k.ledgerRequests();
        // This copy keeps its own counts once `settled` is written again, so the wait below
        // compares with the state before the rise.
        const QHash<QString, int> seen = settled;
        const int changesBefore = dashboardChanges;
        syncGenerationProvider.update(k.container, [](int v) { return v + 1; });
        QVERIFY(processEventsUntil([&] {
            for (auto it = seen.constBegin(); it != seen.constEnd(); ++it)
                if (settled.value(it.key()) <= it.value()) return false;
            return dashboardChanges > changesBefore;
        }));
        // The background pull of the dashboard shares the same fetch.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        // The baseline was read after the first loads, so the difference holds only what the rise
        // caused.
        QCOMPARE(k.ledgerRequests() - before, 1);
    }

    // Follows a payment from the repository to the live dashboard. The kit's payment route sets
    // the ledger's installment to declared, and the notifier must reach that status without the
    // test calling a load.
    void aDeclaredPaymentReloadsTheDashboard() {
        BuyerKit k;
        k.relations = QJsonArray{sellerRelation(QStringLiteral("S"))};
        k.ledger = QJsonArray{sale(4, QStringLiteral("S"), QJsonArray{installment(1, 500000, kToday)})};
        QVERIFY(k.pullLedger() == 1);
        auto notifier = buyerDashboardProvider.notifier(k.container);
        QVERIFY(processEventsUntil([&] { return notifier->state().hasValue(); }));
        QCOMPARE(notifier->state().value()->priorityItems.first().status, QStringLiteral("pending"));

        InstallmentPaymentDraft draft;
        draft.method = PaymentMethod::cash;
        draft.reference = QStringLiteral("R-1");
        draft.paidAt = k.clock.now();
        // Installment 1 of sale 4: the key carries the seller because local ids repeat between
        // sellers.
        awaitTask(k.repo->recordInstallmentPayment(draft, 1, LedgerKey(4, QStringLiteral("S"))));
        QVERIFY(processEventsUntil([&] {
            const auto &value = notifier->state().value();
            // The value may be absent or its list empty while a reload is under way, so both are
            // tested before first().
            return value && !value->priorityItems.isEmpty() &&
                   value->priorityItems.first().status == QLatin1String("declared");
        }));
    }
};

// A class with Q_OBJECT in a source file needs its moc output included after it, or its
// meta-object would be undefined at link time.
TESSARO_TEST(BuyerDashboardStateTest)
#include "buyer_dashboard_test.moc"
