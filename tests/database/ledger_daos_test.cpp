/*
 * Checks the queries and updates for transactions, installments, installment payments and bank SMS
 * receipts. The helpers insert rows straight into the tables with chosen ids, dates and states,
 * and the tests then compare the ids that the access objects return. A result is sorted first
 * where its order is not part of the check; elsewhere the order of the ids matters. Tests that
 * depend on today or on stored update times set a ManualClock before the first call.
 */
#include "core/database/app_database.h"
#include "database_test_support.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A local time in March 2024, at 10:00 unless told otherwise; the minutes are there for tests at
// the edge of a day.
QDateTime day(int d, int h = 10, int m = 0) { return QDateTime(QDate(2024, 3, d), QTime(h, m), Qt::LocalTime); }

// Takes the date of the transaction and its creation time separately, so that two rows can share a
// date and differ only in when they were made.
qint64 addTransaction(AppDatabase &db, const QString &cp, const QDateTime &date, const QDateTime &created,
                      const QString &status = QStringLiteral("pending")) {
    auto c = LocalTransactionsCompanion::insert(QStringLiteral("credit"), 100.0, cp, date, created, created);
    c.status = status;
    return db.localTransactions().insert(c);
}

// The caller picks the id, so ids need not follow insertion order. The tests also use transaction
// ids that have no transaction row, which the table has to accept.
void addInstallment(AppDatabase &db, qint64 id, qint64 tx, int number, const QDateTime &due,
                    const QString &status = QStringLiteral("pending")) {
    db.localInstallments().insert(LocalInstallmentsCompanion::insert(tx, number, 50.0, due, status, {}, id));
}

// An empty serverId makes a payment without a server id, the kind that compaction drops in favour
// of one that has it.
qint64 addPayment(AppDatabase &db, qint64 tx, int number, const QDateTime &paidAt, std::optional<qint64> serverId) {
    auto c = LocalInstallmentPaymentsCompanion::insert(tx, number, 50.0, paidAt, paidAt);
    c.serverPaymentId = serverId;
    return db.localInstallmentPayments().insert(c);
}

// Takes a list of any row type with an id member and keeps its order.
QList<qint64> idsOf(const auto &rows) {
    QList<qint64> ids;
    for (const auto &r : rows) ids << r.id;
    return ids;
}

} // namespace

class LedgerDaosTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transactionQueries() {
        ManualClock clock(day(20, 12));
        AppDatabase db(AppDatabase::openConnection());
        auto &dao = db.transactionsDao();
        const qint64 a = addTransaction(db, QStringLiteral("cp1"), day(10), day(10, 9));
        const qint64 b = addTransaction(db, QStringLiteral("cp1"), day(10), day(10, 11), QStringLiteral("queued"));
        const qint64 c = addTransaction(db, QStringLiteral("cp2"), day(12), day(12), QStringLiteral("synced"));
        // Newest date first: c is of the 12th. a and b share the 10th, so the later creation,
        // 11:00 against 9:00, puts b before a.
        QCOMPARE(idsOf(dbtest::run(dao.getRecent(3))), (QList<qint64>{c, b, a}));
        // The limit applies after sorting, so the oldest row is the one cut off.
        QCOMPARE(idsOf(dbtest::run(dao.getRecent(2))), (QList<qint64>{c, b}));
        QCOMPARE(idsOf(dbtest::run(dao.getByCounterparty(QStringLiteral("cp1")))), (QList<qint64>{b, a}));
        auto pending = idsOf(dbtest::run(dao.getPendingSync()));
        std::sort(pending.begin(), pending.end());
        // Both "pending" and "queued" still await syncing; "synced" does not.
        QCOMPARE(pending, (QList<qint64>{a, b}));
        QVERIFY(dbtest::run(dao.getByIdAndCounterparty(c, QStringLiteral("cp2"))));
        // The row exists but belongs to cp2, so both conditions have to hold for a match.
        QCOMPARE(dbtest::run(dao.getByIdAndCounterparty(c, QStringLiteral("cp1"))), std::nullopt);
        QCOMPARE(dbtest::run(dao.getById(999)), std::nullopt);
        QCOMPARE(dbtest::run(dao.getAll()).size(), 3);

        // Returns the number of rows changed, so an unknown id gives 0 below and no error. The
        // update also moves updatedAt from the 10th to the clock's time.
        QCOMPARE(dbtest::run(dao.updateStatus(a, QStringLiteral("synced"))), 1);
        const auto row = dbtest::run(dao.getById(a));
        QCOMPARE(row->status, QStringLiteral("synced"));
        QCOMPARE(row->updatedAt, day(20, 12));
        QCOMPARE(dbtest::run(dao.updateStatus(999, QStringLiteral("synced"))), 0);
        QCOMPARE(dbtest::run(dao.deleteById(a)), 1);
        QCOMPARE(dbtest::run(dao.deleteById(a)), 0);
    }

    void groupingByTransaction() {
        AppDatabase db(AppDatabase::openConnection());
        auto &dao = db.installmentsDao();
        // Id 1 gets number 2 and id 2 gets number 1, so the expected order 2, 1 shows sorting by
        // installment number and not by id.
        addInstallment(db, 1, 5, 2, day(1));
        addInstallment(db, 2, 5, 1, day(1));
        addInstallment(db, 3, 3, 1, day(1));
        // The repeated 5 must not double its rows, and 8, which has no installments, gets no entry
        // at all.
        const auto grouped = dbtest::run(dao.getGroupedByTransactionIds({5, 3, 5, 8}));
        QCOMPARE(grouped.keys(), (QList<qint64>{3, 5}));
        QCOMPARE(idsOf(grouped.value(5)), (QList<qint64>{2, 1}));
        // No ids have to give an empty result, neither an error nor every row.
        QVERIFY(dbtest::run(dao.getGroupedByTransactionIds({})).isEmpty());
        QVERIFY(dbtest::run(dao.getGroupedByTransactionIds({8})).isEmpty());
        QCOMPARE(dbtest::run(dao.getAllGroupedByTransaction()).keys(), (QList<qint64>{3, 5}));
        QCOMPARE(idsOf(dbtest::run(dao.getByTransactionId(5))), (QList<qint64>{2, 1}));
    }

    void dueTodayBoundaries() {
        // One minute before midnight, so a window of the next 24 hours would wrongly take in the
        // installment due at 00:00 on the 21st.
        ManualClock clock(day(20, 23, 59));
        AppDatabase db(AppDatabase::openConnection());
        addInstallment(db, 1, 1, 1, day(20, 0, 0));                   // due at the start of today
        addInstallment(db, 2, 1, 2, day(21, 0, 0));                   // due at the start of tomorrow
        addInstallment(db, 3, 1, 3, day(19), QStringLiteral("paid")); // paid yesterday
        // A month late and still expected, so there is no lower limit on the due date. The paid
        // one of the 19th is therefore left out for its status, not its date.
        addInstallment(db, 4, 1, 4, QDateTime(QDate(2024, 2, 20), QTime(10, 0)), QStringLiteral("overdue"));
        addInstallment(db, 5, 1, 5, day(20, 8), QStringLiteral("awaiting_approval"));
        auto ids = idsOf(dbtest::run(db.installmentsDao().getDueToday()));
        std::sort(ids.begin(), ids.end());
        // Everything unpaid and due before the start of tomorrow, including the one awaiting
        // approval.
        QCOMPARE(ids, (QList<qint64>{1, 4, 5}));
    }

    void markPaidAndUpdateStatus() {
        ManualClock clock(day(20, 12));
        AppDatabase db(AppDatabase::openConnection());
        auto &dao = db.installmentsDao();
        addInstallment(db, 1, 1, 1, day(1));
        QSignalSpy spy(&db, &AppDatabase::tablesChanged);
        // An unknown id gives false, and since no row changed, no signal is sent.
        QCOMPARE(dbtest::run(dao.markPaid(42)), false);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(dbtest::run(dao.markPaid(1)), true);
        QCOMPARE(spy.count(), 1);
        auto row = dbtest::run(dao.getById(1));
        QCOMPARE(row->status, QStringLiteral("paid"));
        QCOMPARE(row->paidAt, std::optional<QDateTime>(day(20, 12)));

        // Moves the clock so that a second payment time differs from the first.
        clock.setNow(day(21, 8));
        dbtest::run(dao.updateStatus(1, QStringLiteral("pending")));
        row = dbtest::run(dao.getById(1));
        QCOMPARE(row->status, QStringLiteral("pending"));
        QCOMPARE(row->paidAt, std::optional<QDateTime>(day(20, 12))); // left in place
        // Setting the status to "paid" by this route stamps the payment time as well, replacing
        // the 20th with the 21st at 8:00.
        dbtest::run(dao.updateStatus(1, QStringLiteral("paid")));
        QCOMPARE(dbtest::run(dao.getById(1))->paidAt, std::optional<QDateTime>(day(21, 8)));
        QCOMPARE(dbtest::run(dao.deleteByTransactionId(1)), 1);
    }

    void dedupeKeepsTheLowestIdPerNumber() {
        AppDatabase db(AppDatabase::openConnection());
        // Id 7 goes in before id 5, so keeping the first row inserted would fail the check.
        addInstallment(db, 7, 9, 1, day(1));
        addInstallment(db, 5, 9, 1, day(1));
        addInstallment(db, 6, 9, 2, day(2));
        addInstallment(db, 8, 4, 1, day(2)); // another transaction is left alone
        dbtest::run(db.installmentsDao().dedupeForTransaction(9));
        // Number 1 has ids 7 and 5 and keeps 5; number 2 has only 6.
        QCOMPARE(idsOf(dbtest::run(db.installmentsDao().getByTransactionId(9))), (QList<qint64>{5, 6}));
        // A second run finds nothing to remove and must change nothing.
        dbtest::run(db.installmentsDao().dedupeForTransaction(9));
        QCOMPARE(idsOf(dbtest::run(db.installmentsDao().getByTransactionId(9))), (QList<qint64>{5, 6}));
        // Four rows went in and one duplicate left, so three remain, among them the one of
        // transaction 4.
        QCOMPARE(db.localInstallments().count(), 3);
    }

    void compactionKeepsOnePaymentPerInstallment() {
        AppDatabase db(AppDatabase::openConnection());
        auto &dao = db.installmentPaymentsDao();
        // Paid on the 19th but known to the server, so it wins over the payment of the 20th that
        // has no server id.
        const qint64 withServerId = addPayment(db, 1, 1, day(19), 12);
        addPayment(db, 1, 1, day(20), std::nullopt);
        // Neither payment for number 2 has a server id, so the payment time decides and the 19th
        // beats the 18th.
        const qint64 older = addPayment(db, 1, 2, day(18), std::nullopt);
        const qint64 later = addPayment(db, 1, 2, day(19), std::nullopt);
        const qint64 other = addPayment(db, 1, 3, day(17), std::nullopt);
        const qint64 alone = addPayment(db, 2, 1, day(17), std::nullopt);
        dbtest::run(dao.compactDuplicatesForTransaction(1));
        auto ids = idsOf(dbtest::run(dao.getByTransaction(1)));
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint64>{withServerId, later, other}));
        Q_UNUSED(older);
        // A lone payment is not a duplicate and stays.
        dbtest::run(dao.compactDuplicatesForTransaction(2));
        QCOMPARE(idsOf(dbtest::run(dao.getByTransaction(2))), (QList<qint64>{alone}));
    }

    void latestPaymentAndDeletes() {
        AppDatabase db(AppDatabase::openConnection());
        auto &dao = db.installmentPaymentsDao();
        QCOMPARE(dbtest::run(dao.getLatestForInstallment(1, 1)), std::nullopt);
        addPayment(db, 1, 1, day(10), std::nullopt);
        const qint64 latest = addPayment(db, 1, 1, day(12), std::nullopt);
        addPayment(db, 1, 2, day(14), std::nullopt);
        // The payment of the 14th is newer but belongs to installment 2, so the answer for
        // installment 1 is that of the 12th.
        QCOMPARE(dbtest::run(dao.getLatestForInstallment(1, 1))->id, latest);
        // Across the whole transaction the newest payment comes first, which is the one of the
        // 14th.
        QCOMPARE(dbtest::run(dao.getByTransaction(1)).first().installmentNumber, 2);
        // Removes both payments of installment 1, which leaves one for the delete by transaction
        // below.
        QCOMPARE(dbtest::run(dao.deleteForInstallment(1, 1)), 2);
        QCOMPARE(dbtest::run(dao.deleteByTransactionId(1)), 1);
    }

    void bankSmsReceipts() {
        AppDatabase db(AppDatabase::openConnection());
        auto &dao = db.bankSmsReceiptsDao();
        auto r = LocalBankSmsReceiptsCompanion::insert(QStringLiteral("T1"), QStringLiteral("body"), day(1), day(1));
        // Ties this receipt to installment 1 of transaction 4; the second receipt stays without a
        // link.
        r.transactionId = std::optional<qint64>(4);
        r.installmentNumber = std::optional<qint64>(1);
        const qint64 first = db.localBankSmsReceipts().insert(r);
        const qint64 loose = db.localBankSmsReceipts().insert(
            LocalBankSmsReceiptsCompanion::insert(QStringLiteral("T2"), QStringLiteral("b"), day(2), day(2)));
        // The later receipt is listed first.
        QCOMPARE(idsOf(dbtest::run(dao.getAll())), (QList<qint64>{loose, first}));
        QCOMPARE(dbtest::run(dao.getById(loose))->transactionId, std::nullopt);
        // A sender left out reads back as an empty string, while a transaction id left out reads
        // back as no value.
        QCOMPARE(dbtest::run(dao.getById(loose))->senderAddress, QString());
        // Only the linked receipt matches, so one row goes and a repeat finds none.
        QCOMPARE(dbtest::run(dao.deleteForInstallment(4, 1)), 1);
        QCOMPARE(dbtest::run(dao.deleteForInstallment(4, 1)), 0);
    }
};

TESSARO_TEST(LedgerDaosTest)
#include "ledger_daos_test.moc"
