/*
 * Fills a database with credit and debit transactions and checks which debits the cleanup deletes:
 * those whose installments all match, by number, calendar day and amount, installments in a credit
 * of the same counterparty. Tests that need rows build their own Ledger, so the returned counts
 * cover only what the test added. The cleanup calls are asynchronous, and QCoro::waitFor runs each
 * to its end before the rows are looked up again.
 */
#include "core/database/app_database.h"
#include "core/database/installment_payments_dao.h"
#include "core/database/installments_dao.h"
#include "core/database/transactions_dao.h"
#include "core/ledger/counterparty_ledger_cleanup.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The hour is fixed at 08:00, so due dates that must differ in their hour are built by hand in the
// test.
QDateTime at(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(8, 0)); }

struct Ledger {
    AppDatabase db{AppDatabase::openConnection()};

    // Numbers the installments from 1 in list order, so a pair's place in the list is part of what
    // must match. The transaction's own amount is 1000 whatever the installments add up to.
    qint64 add(const QString &type, const QString &counterparty, QList<std::pair<QDateTime, double>> installments) {
        const QDateTime now = at(2024, 3, 1);
        const qint64 id =
            db.localTransactions().insert(LocalTransactionsCompanion::insert(type, 1000, counterparty, now, now, now));
        int number = 1;
        for (const auto &[due, amount] : installments) {
            db.localInstallments().insert(LocalInstallmentsCompanion::insert(id, number, amount, due));
            // A payment row goes with every installment, so a test can see that deleting a
            // transaction takes both kinds of row.
            db.localInstallmentPayments().insert(
                LocalInstallmentPaymentsCompanion::insert(id, number, amount, due, now));
            ++number;
        }
        return id;
    }
    bool exists(qint64 id) { return QCoro::waitFor(db.transactionsDao().getById(id)).has_value(); }
    int installmentsOf(qint64 id) { return int(QCoro::waitFor(db.installmentsDao().getByTransactionId(id)).size()); }
    int paymentsOf(qint64 id) { return int(QCoro::waitFor(db.installmentPaymentsDao().getByTransaction(id)).size()); }
};

} // namespace

class CounterpartyLedgerCleanupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The key has no leading zeros in month or day, no decimals for a whole amount and no trace of
    // the 08:00 that at() sets.
    void installmentKeyCarriesNumberDayAndAmount() {
        LocalInstallment i;
        i.installmentNumber = 1;
        i.dueDate = at(2024, 3, 5);
        i.amount = 250;
        QCOMPARE(CounterpartyLedgerCleanup::installmentKey(i), QStringLiteral("1|2024-3-5|250"));
    }

    void aFullMirrorIsRemovedWithItsRows() {
        Ledger l;
        const qint64 credit = l.add("credit", "A", {{at(2024, 4, 1), 500}, {at(2024, 5, 1), 500}});
        const qint64 mirror = l.add("debit", "A", {{at(2024, 4, 1), 500}, {at(2024, 5, 1), 500}});
        const qint64 partial = l.add("debit", "A", {{at(2024, 4, 1), 500}, {at(2024, 6, 1), 500}});
        // With no installments there is nothing that fails to match, so a plain "all of them
        // match" test would delete this debit.
        const qint64 bare = l.add("debit", "A", {});
        const qint64 otherAmount = l.add("debit", "A", {{at(2024, 4, 1), 499}});
        // The same days at other hours: a mirror; a day later: not.
        const qint64 otherHours = l.add(
            "debit", "A",
            {{QDateTime(QDate(2024, 4, 1), QTime(23, 30)), 500}, {QDateTime(QDate(2024, 5, 1), QTime(0, 30)), 500}});
        // Only 16.5 hours after the credit's 08:00 on 1 April, but on the next calendar day: the
        // day decides, not the time between.
        const qint64 nextDay = l.add("debit", "A", {{QDateTime(QDate(2024, 4, 2), QTime(0, 30)), 500}});

        // The two are mirror and otherHours. Both match the same credit, so a match does not use
        // up the credit's installments.
        QCOMPARE(QCoro::waitFor(CounterpartyLedgerCleanup::pruneDebitInstallmentMirrors(&l.db, "A")), 2);
        QVERIFY(!l.exists(mirror));
        QVERIFY(!l.exists(otherHours));
        QVERIFY(l.exists(nextDay));
        QCOMPARE(l.installmentsOf(mirror), 0);
        QCOMPARE(l.paymentsOf(mirror), 0);
        QVERIFY(l.exists(credit));
        QCOMPARE(l.installmentsOf(credit), 2);
        QCOMPARE(l.paymentsOf(credit), 2);
        QVERIFY(l.exists(partial));     // matches only installment 1 of 2
        QVERIFY(l.exists(bare));        // no installments
        QVERIFY(l.exists(otherAmount)); // same day, another amount
    }

    // The two debits equal each other and a credit of B, but neither another debit nor another
    // counterparty's credit makes a debit of A a mirror.
    void withoutACreditNothingGoes() {
        Ledger l;
        const qint64 d1 = l.add("debit", "A", {{at(2024, 4, 1), 500}});
        const qint64 d2 = l.add("debit", "A", {{at(2024, 4, 1), 500}});
        const qint64 otherCredit = l.add("credit", "B", {{at(2024, 4, 1), 500}});
        QCOMPARE(QCoro::waitFor(CounterpartyLedgerCleanup::pruneDebitInstallmentMirrors(&l.db, "A")), 0);
        QVERIFY(l.exists(d1) && l.exists(d2) && l.exists(otherCredit));
    }

    void theWholeDatabaseIsPrunedPerCounterparty_data() {
        QTest::addColumn<bool>("all");
        QTest::newRow("every counterparty") << true;
        QTest::newRow("the named ones") << false;
    }
    void theWholeDatabaseIsPrunedPerCounterparty() {
        QFETCH(bool, all);
        Ledger l;
        l.add("credit", "A", {{at(2024, 4, 1), 500}});
        const qint64 mirrorA = l.add("debit", "A", {{at(2024, 4, 1), 500}});
        l.add("credit", "B", {{at(2024, 7, 1), 80}});
        const qint64 mirrorB = l.add("debit", "B", {{at(2024, 7, 1), 80}});
        // Its installment equals A's, so it would be deleted if the credits of all counterparties
        // were pooled.
        const qint64 crossed = l.add("debit", "C", {{at(2024, 4, 1), 500}}); // C has no credit
        if (all) {
            QCOMPARE(QCoro::waitFor(CounterpartyLedgerCleanup::pruneAllDebitInstallmentMirrors(&l.db)), 2);
        } else {
            // A loses its one mirror and C has no credit to match, hence 1. B is not named, so
            // mirrorB stays although it matches.
            QCOMPARE(QCoro::waitFor(CounterpartyLedgerCleanup::pruneDebitInstallmentMirrorsOf(
                         &l.db, {QStringLiteral("A"), QStringLiteral("C")})),
                     1);
        }
        QVERIFY(!l.exists(mirrorA));
        QCOMPARE(l.exists(mirrorB), !all);
        QVERIFY(l.exists(crossed));
    }
};

TESSARO_TEST(CounterpartyLedgerCleanupTest)
#include "counterparty_ledger_cleanup_test.moc"
