/*
 * Checks the arithmetic of what is owed: a transaction's effective and outstanding amount, totals
 * by type, line items stored as JSON, and the installment a reminder asks for. Most tests work on
 * transactions built in memory by the helpers, whose defaults make a pending credit with pending
 * installments, so a test spells out only what matters to it. The last one stores rows in a
 * database and checks that totals read from there follow the same rules. Table tests run once per
 * row of their _data function, and the row name says which rule broke.
 */
#include "core/database/app_database.h"
#include "core/ledger/ledger_arithmetic.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Due dates, transaction dates and the manual clock all get the same hour, so only the date can
// put one before another.
QDateTime ledgerArithmeticAt(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

// An id of 0 stands for the server's copy of an installment and any other id for a local row; the
// tests with two rows of one number depend on this.
Installment installment(int number, double amount, InstallmentStatus status = InstallmentStatus::pending, qint64 id = 0,
                        QDateTime due = ledgerArithmeticAt(2024, 4, 1)) {
    Installment i;
    i.id = id;
    i.number = number;
    i.amount = amount;
    i.status = status;
    i.dueDate = due;
    return i;
}

// The transaction date is fixed at 1 March 2024, which the reminder test expects back once nothing
// is left unpaid.
Transaction transaction(double amount, QList<Installment> installments = {},
                        TransactionStatus status = TransactionStatus::pending,
                        TransactionType type = TransactionType::credit) {
    Transaction t;
    t.amount = amount;
    t.installments = std::move(installments);
    t.status = status;
    t.type = type;
    t.transactionDate = ledgerArithmeticAt(2024, 3, 1);
    return t;
}

TransactionLineItem line(int quantity, double unitPrice) {
    TransactionLineItem item;
    item.title = QStringLiteral("کالا");
    item.quantity = quantity;
    item.unitPrice = unitPrice;
    return item;
}

} // namespace

class LedgerArithmeticTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With an amount of 0 the lines count: 3 × 1000 + 1 × 500 = 3500. A negative amount without
    // lines comes back as it is, not as 0.
    void effectiveAmountFallsBackToLineItems() {
        auto goods = transaction(0);
        goods.lineItems = {line(3, 1000), line(1, 500)};
        QCOMPARE(transactionEffectiveAmount(goods), 3500.0);
        QCOMPARE(transactionEffectiveAmount(transaction(-5)), -5.0);
        QCOMPARE(transactionEffectiveAmount(transaction(700)), 700.0);
    }

    void outstandingAmount_data() {
        QTest::addColumn<Transaction>("tx");
        QTest::addColumn<double>("expected");
        using S = InstallmentStatus;
        // No installment has an amount, so each stands for 900 / 3 = 300; the paid one drops out
        // and 600 remains.
        QTest::newRow("equal shares for installments without amount")
            << transaction(900, {installment(1, 0, S::paid), installment(2, 0), installment(3, 0)}) << 600.0;
        // Installment 3 has no amount and stands for 300, the part of 900 the other two leave.
        // With installment 2 that makes 600 unpaid.
        QTest::newRow("share added to the amounts")
            << transaction(900, {installment(1, 300, S::paid), installment(2, 300), installment(3, 0)}) << 600.0;
        // The row with id 12 wins over the one with id 0, so 400 is owed: not 100, not the sum of
        // 500, and not the transaction's 900.
        QTest::newRow("a local row replaces the server copy of a number")
            << transaction(900, {installment(1, 100, S::pending, 0), installment(1, 400, S::pending, 12)}) << 400.0;
        // Both rows are local, so list order decides and the later 400 is ignored.
        QTest::newRow("the first local row stays")
            << transaction(900, {installment(1, 100, S::pending, 5), installment(1, 400, S::pending, 12)}) << 100.0;
        // A confirmation says the sale's information is right, not that it is paid.
        QTest::newRow("confirmed without installments is owed")
            << transaction(500, {}, TransactionStatus::confirmed) << 500.0;
        QTest::newRow("pending without amount or lines") << transaction(0) << 0.0;
        QTest::newRow("pending without installments") << transaction(500) << 500.0;
        // An overdue installment counts like a pending one, so only the paid 200 comes off.
        QTest::newRow("confirmed with unpaid installments")
            << transaction(500, {installment(1, 200, S::paid), installment(2, 300, S::overdue)},
                           TransactionStatus::confirmed)
            << 300.0;
        QTest::newRow("awaiting approval still counts")
            << transaction(500, {installment(1, 500, S::awaitingApproval)}) << 500.0;
        // A requested deletion clears the debt at once, even with an unpaid installment of 500.
        QTest::newRow("deletion requested")
            << transaction(500, {installment(1, 500)}, TransactionStatus::deletionRequested) << 0.0;
        // There is no transaction amount to share out, so installment 1 adds 0 and only the 50 of
        // installment 2 is owed.
        QTest::newRow("no amount anywhere") << transaction(0, {installment(1, 0), installment(2, 50)}) << 50.0;
    }
    void outstandingAmount() {
        QFETCH(Transaction, tx);
        QFETCH(double, expected);
        QCOMPARE(OutstandingBalance::outstandingAmountForTransaction(tx), expected);
    }

    // The balance and the due lists read one rule: an installment is settled only when it is
    // paid, whatever the sale's status; what one counts as owed the other shows as due.
    void owedAndDueReadOneRule_data() {
        QTest::addColumn<Transaction>("tx");
        QTest::addColumn<double>("owed");
        QTest::addColumn<QList<int>>("due");
        using S = InstallmentStatus;
        using T = TransactionStatus;
        QTest::newRow("confirmed, one unpaid")
            << transaction(100000, {installment(1, 100000)}, T::confirmed) << 100000.0 << QList<int>{1};
        QTest::newRow("confirmed, one of two paid")
            << transaction(200, {installment(1, 100, S::paid), installment(2, 100)}, T::confirmed) << 100.0
            << QList<int>{2};
        QTest::newRow("confirmed, all paid")
            << transaction(200, {installment(1, 100, S::paid), installment(2, 100, S::paid)}, T::confirmed) << 0.0
            << QList<int>{};
        QTest::newRow("pending, awaiting approval")
            << transaction(100, {installment(1, 100, S::awaitingApproval)}) << 100.0 << QList<int>{1};
        // The server copy says paid, but the local row with id 7 is still pending, so number 1
        // stays both owed and due.
        QTest::newRow("the local row of a number counts, not the server copy")
            << transaction(100, {installment(1, 100, S::paid, 0), installment(1, 100, S::pending, 7)}, T::confirmed)
            << 100.0 << QList<int>{1};
    }
    void owedAndDueReadOneRule() {
        QFETCH(Transaction, tx);
        QFETCH(double, owed);
        QFETCH(QList<int>, due);
        QCOMPARE(OutstandingBalance::outstandingAmountForTransaction(tx), owed);
        QList<int> unpaid;
        // Goes by number, not by row, so a number with both a server and a local row is listed
        // once. The any_of check leaves out numbers the transaction does not have. A data row with
        // a number above 3 needs a higher limit here.
        for (int number = 1; number <= 3; ++number)
            if (!isInstallmentNumberPaid(tx, number) &&
                std::any_of(tx.installments.cbegin(), tx.installments.cend(),
                            [number](const Installment &i) { return i.number == number; }))
                unpaid.append(number);
        QCOMPARE(unpaid, due);
    }

    void totalsSplitByTypeAndSkipDeletions() {
        const QList<Transaction> list = {
            transaction(100),
            transaction(40, {}, TransactionStatus::pending, TransactionType::debit),
            transaction(1000, {installment(1, 1000)}, TransactionStatus::deletionRequested),
            transaction(0),
        };
        // The deletion request would add 1000 to the credit if it counted, and the debit of 40 is
        // kept apart instead of being subtracted.
        const auto totals = OutstandingBalance::totalsFromLedgerTransactions(list);
        QCOMPARE(totals.totalCredit, 100.0);
        QCOMPARE(totals.totalDebit, 40.0);
    }

    void lineItemsTotalFromStoredJson_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("expected");
        // This row and the four after it hold text without a usable line; each must give 0 rather
        // than fail.
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("empty list") << QStringLiteral("[]") << 0.0;
        QTest::newRow("not json") << QStringLiteral("nope") << 0.0;
        QTest::newRow("not a list") << QStringLiteral("{\"a\":1}") << 0.0;
        QTest::newRow("element not an object") << QStringLiteral("[1]") << 0.0;
        // The stored prices are in rials and the total is a tenth of their sum: 2 × 10000 + 1 ×
        // 5000 = 25000 gives 2500.
        QTest::newRow("two lines") << QStringLiteral("[{\"title\":\"a\",\"quantity\":2,\"unit_price_rials\":10000},"
                                                     "{\"title\":\"b\",\"quantity\":1,\"unit_price_rials\":5000}]")
                                   << 2500.0;
    }
    void lineItemsTotalFromStoredJson() {
        QFETCH(QString, json);
        QFETCH(double, expected);
        QCOMPARE(lineItemsTotalFromJson(json), expected);
    }

    void reminderAsksForOverdueInstallmentsFirst() {
        // On 20 March installment 2, due on 1 March, is overdue, while installment 3, due on 1
        // April, is still to come.
        ManualClock clock(ledgerArithmeticAt(2024, 3, 20));
        auto tx =
            transaction(900, {installment(1, 300, InstallmentStatus::paid, 0, ledgerArithmeticAt(2024, 2, 1)),
                              installment(2, 300, InstallmentStatus::pending, 0, ledgerArithmeticAt(2024, 3, 1)),
                              installment(3, 300, InstallmentStatus::pending, 0, ledgerArithmeticAt(2024, 4, 1))});
        auto target = resolveInstallmentReminder(tx);
        // Installments 2 and 3 are both unpaid, but the reminder asks for the overdue 300 alone,
        // not for 600.
        QCOMPARE(target.amount, 300.0);
        QCOMPARE(target.dueDate, ledgerArithmeticAt(2024, 3, 1));

        // Only a future installment is unpaid: its amount and date.
        tx.installments[1].status = InstallmentStatus::paid;
        target = resolveInstallmentReminder(tx);
        QCOMPARE(target.amount, 300.0);
        QCOMPARE(target.dueDate, ledgerArithmeticAt(2024, 4, 1));

        // All paid: the whole amount on the transaction date.
        tx.installments[2].status = InstallmentStatus::paid;
        target = resolveInstallmentReminder(tx);
        QCOMPARE(target.amount, 900.0);
        // This is the transaction date set by transaction(). Installment 2 was due on the same
        // day, so it is the 900 above that tells this case from the first one.
        QCOMPARE(target.dueDate, ledgerArithmeticAt(2024, 3, 1));

        // Candidates without amounts: the effective amount.
        tx.installments[2] = installment(3, 0, InstallmentStatus::pending, 0, ledgerArithmeticAt(2024, 4, 1));
        // The unpaid installment is not given a share of 300, as the outstanding amount would do;
        // the reminder falls back to the whole 900.
        QCOMPARE(resolveInstallmentReminder(tx).amount, 900.0);
    }

    void rowTotalsFromTheDatabase() {
        AppDatabase db(AppDatabase::openConnection());
        auto &txs = db.localTransactions();
        auto &insts = db.localInstallments();
        const QDateTime now = ledgerArithmeticAt(2024, 3, 1);
        // Credit of buyer A: two installments, one paid.
        const qint64 a1 = txs.insert(
            LocalTransactionsCompanion::insert(QStringLiteral("credit"), 600, QStringLiteral("A"), now, now, now));
        insts.insert(LocalInstallmentsCompanion::insert(a1, 1, 300, now, QStringLiteral("paid")));
        // The status is stored with a capital letter and the installment still counts as unpaid.
        insts.insert(LocalInstallmentsCompanion::insert(a1, 2, 300, now, QStringLiteral("Pending")));
        // Credit of A without installments, confirmed: still owed (nothing of it is paid).
        txs.insert(LocalTransactionsCompanion::insert(QStringLiteral("credit"), 100, QStringLiteral("A"), now, now, now,
                                                      {}, QStringLiteral("CONFIRMED")));
        // Debit of A without installments, amount from stored line items is not used
        // without a cipher: the stored amount counts.
        txs.insert(LocalTransactionsCompanion::insert(QStringLiteral("debit"), 50, QStringLiteral("A"), now, now, now,
                                                      {}, QStringLiteral("pending")));
        // Another type counts nowhere; another counterparty only in the summary.
        txs.insert(LocalTransactionsCompanion::insert(QStringLiteral("other"), 70, QStringLiteral("A"), now, now, now));
        // Same type as A's credits but another counterparty, so it must show in the summary and
        // not in A's totals.
        txs.insert(
            LocalTransactionsCompanion::insert(QStringLiteral("credit"), 20, QStringLiteral("B"), now, now, now));

        // Credit is the unpaid 300 of the first transaction plus the confirmed 100. Debit is 50,
        // and the 70 of type "other" is in neither.
        const auto contact = QCoro::waitFor(OutstandingBalance::contactTotals(&db, QStringLiteral("A"), nullptr));
        QCOMPARE(contact.totalCredit, 400.0);
        QCOMPARE(contact.totalDebit, 50.0);
        // The summary covers both counterparties: A's 400 plus B's 20 gives 420, and the debit
        // stays 50.
        const auto summary = QCoro::waitFor(OutstandingBalance::summaryTotals(&db, nullptr));
        QCOMPARE(summary.totalCredit, 420.0);
        QCOMPARE(summary.totalDebit, 50.0);
        // A counterparty without any rows gives zero totals, not an error.
        const auto none = QCoro::waitFor(OutstandingBalance::contactTotals(&db, QStringLiteral("nobody"), nullptr));
        QCOMPARE(none.totalCredit + none.totalDebit, 0.0);
    }
};

TESSARO_TEST(LedgerArithmeticTest)
#include "ledger_arithmetic_test.moc"
