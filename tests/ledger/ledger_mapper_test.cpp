/*
 * Checks how transactionFromLedgerDto turns a ledger record, with amounts in rials, into the
 * application's transaction, with amounts in Toman at ten rials each. The helpers build a plain
 * record and JSON line items; a test then changes the fields it is about, maps the record and
 * compares the result. Between them the tests cover the values filled in when installments,
 * amounts or known texts are absent, and the merging of payments that share an installment number.
 * No state is shared between tests.
 */
#include "core/ledger/ledger_arithmetic.h"
#include "core/ledger/ledger_mapper.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

QDateTime ledgerMapperAt(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(9, 30)); }

// The record has no installments, line items, payments or description, so a test sees the mapper's
// fallbacks unless it adds them. The amount is in rials: record(1000000) maps to 100,000 Toman.
LedgerTransactionDto record(qint64 rials, QString status = QStringLiteral("synced")) {
    LedgerTransactionDto r;
    r.localId = 77;
    r.sellerHash = QStringLiteral("seller");
    r.buyerHash = QStringLiteral("buyer");
    r.type = QStringLiteral("credit");
    r.amountRials = rials;
    r.transactionDate = ledgerMapperAt(2024, 3, 5);
    r.status = std::move(status);
    return r;
}

// The price goes into JSON as a double, which holds whole numbers exactly up to 2^53.
TransactionLineItem lineJson(int quantity, qint64 unitPriceRials) {
    return TransactionLineItem::fromJson(QJsonObject{{QStringLiteral("title"), QStringLiteral("کالا")},
                                                     {QStringLiteral("quantity"), quantity},
                                                     {QStringLiteral("unit_price_rials"), double(unitPriceRials)}});
}

} // namespace

class LedgerMapperTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aRecordWithoutInstallmentsGetsOne() {
        // The clock stands fifteen days after the record's own date, so createdAt and updatedAt,
        // taken from the clock, can't be mistaken for the transaction date.
        ManualClock clock(ledgerMapperAt(2024, 3, 20));
        const auto tx = transactionFromLedgerDto(record(1000000), QStringLiteral("buyer"), QStringLiteral("علی"), 5);
        QCOMPARE(tx.id, 5);
        QCOMPARE(tx.amount, 100000.0);
        QCOMPARE(tx.type, TransactionType::credit);
        QCOMPARE(tx.status, TransactionStatus::synced);
        QCOMPARE(tx.counterpartyHash, QStringLiteral("buyer"));
        QCOMPARE(tx.counterpartyName, std::optional<QString>(QStringLiteral("علی")));
        QCOMPARE(tx.installments.size(), 1);
        const auto &only = tx.installments.first();
        // The id stays 0, while transactionId carries the 5 passed as the last argument.
        QCOMPARE(only.id, 0);
        QCOMPARE(only.transactionId, 5);
        QCOMPARE(only.number, 1);
        QCOMPARE(only.amount, 100000.0);
        // With no installment to give a due date, the transaction's own date is used.
        QCOMPARE(only.dueDate, ledgerMapperAt(2024, 3, 5));
        QCOMPARE(only.status, InstallmentStatus::pending);
        QCOMPARE(tx.createdAt, ledgerMapperAt(2024, 3, 20));
        QCOMPARE(tx.updatedAt, ledgerMapperAt(2024, 3, 20));
        QCOMPARE(tx.description, std::nullopt);

        // A confirmed record says its information is right, not that it is paid: its one
        // installment stays owed, as the merge stores it.
        const auto confirmed = transactionFromLedgerDto(record(1000000, QStringLiteral("confirmed")), {}, {}, 5);
        QCOMPARE(confirmed.installments.first().status, InstallmentStatus::pending);
        QCOMPARE(OutstandingBalance::outstandingAmountForTransaction(confirmed), 100000.0);
    }

    void installmentsWithoutAmountShareTheLineItemsTotal() {
        // A zero amount makes the mapper total the line items: 3 × 200,000 + 1 × 300,000 = 900,000
        // rials, or 90,000 Toman. Three installments without an amount then get 30,000 each.
        auto r = record(0);
        r.lineItems = {lineJson(3, 200000), lineJson(1, 300000)}; // 60,000 + 30,000 Toman
        for (int n = 1; n <= 3; ++n)
            r.installments.append(
                LedgerInstallmentDto(n, 0, ledgerMapperAt(2024, 3 + n, 1), QStringLiteral("pending")));
        const auto tx = transactionFromLedgerDto(r, {}, {}, 1);
        QCOMPARE(tx.amount, 90000.0);
        QCOMPARE(tx.lineItems.size(), 2);
        QCOMPARE(tx.installments.size(), 3);
        for (const auto &i : tx.installments) QCOMPARE(i.amount, 30000.0);
    }

    void installmentsKeepTheirOwnAmounts() {
        auto r = record(1000000);
        // The first installment keeps its 200,000 rials as 20,000 Toman. The second has none and
        // gets 100,000 / 2 = 50,000, not the 80,000 left over, so the installments need not add up
        // to the transaction's amount.
        r.installments = {LedgerInstallmentDto(1, 200000, ledgerMapperAt(2024, 4, 1), QStringLiteral("paid")),
                          LedgerInstallmentDto(2, 0, ledgerMapperAt(2024, 5, 1), QStringLiteral("pending"))};
        const auto tx = transactionFromLedgerDto(r, {}, {}, 1);
        QCOMPARE(tx.installments[0].amount, 20000.0);
        QCOMPARE(tx.installments[0].status, InstallmentStatus::paid);
        QCOMPARE(tx.installments[1].amount, 50000.0); // equal share of the whole
    }

    // Qt Test calls this first and then runs statusTexts once per row. The last two rows fix the
    // fallback: matching is case-sensitive, and a text that isn't recognised becomes pending
    // instead of failing.
    void statusTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TransactionStatus>("expected");
        QTest::newRow("queued") << QStringLiteral("queued") << TransactionStatus::queued;
        QTest::newRow("confirmed") << QStringLiteral("confirmed") << TransactionStatus::confirmed;
        QTest::newRow("disputed") << QStringLiteral("disputed") << TransactionStatus::disputed;
        QTest::newRow("deletion") << QStringLiteral("deletion_requested") << TransactionStatus::deletionRequested;
        QTest::newRow("capitals") << QStringLiteral("DISPUTED") << TransactionStatus::pending;
        QTest::newRow("unknown") << QStringLiteral("whatever") << TransactionStatus::pending;
    }
    void statusTexts() {
        QFETCH(QString, text);
        QFETCH(TransactionStatus, expected);
        QCOMPARE(transactionFromLedgerDto(record(10, text), {}, {}, 1).status, expected);
    }

    void typeDescriptionAndPayments() {
        auto r = record(50);
        r.type = QStringLiteral("Credit");
        r.description = QStringLiteral("یادداشت");
        r.businessType = QStringLiteral("service");
        // Two payments with different ids but the same installment number: the number decides what
        // counts as a duplicate, not the id.
        r.payments = {QJsonObject{{QStringLiteral("id"), 1},
                                  {QStringLiteral("installment_number"), 1},
                                  {QStringLiteral("amount_rials"), 50}},
                      QJsonObject{{QStringLiteral("id"), 2},
                                  {QStringLiteral("installment_number"), 1},
                                  {QStringLiteral("amount_rials"), 50}}};
        const auto tx = transactionFromLedgerDto(r, {}, {}, 1);
        QCOMPARE(tx.type, TransactionType::debit); // only the exact text "credit" is a credit
        QCOMPARE(tx.description, std::optional<QString>(QStringLiteral("یادداشت")));
        QCOMPARE(tx.businessType, TransactionBusinessType::service);
        QCOMPARE(tx.payments.size(), 1); // one record per installment number
    }
};

// The moc include that follows is needed because a Q_OBJECT class is defined in this .cpp; without
// it the meta-object code would be missing at link time.
TESSARO_TEST(LedgerMapperTest)
#include "ledger_mapper_test.moc"
