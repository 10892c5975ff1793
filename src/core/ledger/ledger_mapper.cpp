/*
 * Turns one server ledger record into a domain transaction, converting amounts from rials by
 * dividing by 10. The transaction amount is settled first, because installments without an amount
 * of their own take an equal share of it. Statuses, payments and the remaining fields are then
 * copied or parsed, with the caller supplying the local id and the counterparty.
 */
#include "core/ledger/ledger_mapper.h"

#include "core/async/clock.h"

namespace {

// The match is exact and case-sensitive; any text not listed, the empty one included, becomes
// pending.
TransactionStatus statusFromServer(const QString &text) {
    if (text == QStringLiteral("queued")) return TransactionStatus::queued;
    if (text == QStringLiteral("synced")) return TransactionStatus::synced;
    if (text == QStringLiteral("confirmed")) return TransactionStatus::confirmed;
    if (text == QStringLiteral("disputed")) return TransactionStatus::disputed;
    if (text == QStringLiteral("deletion_requested")) return TransactionStatus::deletionRequested;
    return TransactionStatus::pending;
}

} // namespace

Transaction transactionFromLedgerDto(const LedgerTransactionDto &record, const QString &counterpartyHash,
                                     const std::optional<QString> &counterpartyName, qint64 localId) {
    Transaction tx;
    tx.id = localId;
    tx.type = record.type == QStringLiteral("credit") ? TransactionType::credit : TransactionType::debit;

    const QList<TransactionLineItem> &lineItems = record.lineItems;

    // For example, 1,500,000 rials become 150,000. Only a result of 0 or less gives way to the sum
    // of the line items, whose prices are used without dividing.
    double amount = record.amountRials / 10.0;
    if (amount <= 0 && !lineItems.isEmpty()) {
        amount = 0;
        for (const auto &item : std::as_const(lineItems)) amount += item.unitPrice * item.quantity;
    }
    tx.amount = amount;

    // A copy, because an installment may be added to it while the record is const.
    QList<LedgerInstallmentDto> entries = record.installments;
    // A record without installments is owed as one, due on its date. The record's own
    // "confirmed" says that its information is right, not that it is paid: the made-up
    // installment is pending, as a push of such a transaction sends it.
    if (entries.isEmpty())
        entries.append(LedgerInstallmentDto(1, record.amountRials, record.transactionDate, QStringLiteral("pending")));
    // The share is divided by all entries, also those with their own amount: 900,000 rials over
    // three entries gives 90,000 / 3 = 30,000. The list holds at least one entry by now.
    const double share = amount > 0 ? amount / entries.size() : 0;
    tx.installments.reserve(entries.size());
    for (const auto &entry : std::as_const(entries)) {
        Installment installment;
        // Id 0 marks a server-built installment, which installmentsOnePerNumber() lets a local row
        // of the same number replace.
        installment.id = 0;
        installment.transactionId = localId;
        installment.number = entry.number;
        installment.dueDate = entry.dueDate;
        installment.status = InstallmentStatusUtil::fromWire(entry.status);
        const double own = entry.amountRials / 10.0;
        if (own > 0) {
            installment.amount = own;
        } else if (amount > 0) {
            installment.amount = share;
        } else {
            installment.amount = own;
        }
        tx.installments.append(installment);
    }

    QList<InstallmentPaymentRecord> payments;
    payments.reserve(record.payments.size());
    for (const auto &json : record.payments) payments.append(InstallmentPaymentRecord::fromJson(json));
    tx.payments = dedupeInstallmentPayments(payments);

    tx.lineItems = lineItems;
    tx.status = statusFromServer(record.status);
    tx.description = record.description.isEmpty() ? std::nullopt : std::optional<QString>(record.description);
    tx.businessType = TransactionBusinessTypeX::fromWire(record.businessType);
    tx.counterpartyHash = counterpartyHash;
    tx.counterpartyName = counterpartyName;
    tx.createdByHash = record.createdByHash;
    tx.transactionDate = record.transactionDate;
    // The clock is read once so that both timestamps are equal; they tell when the record was
    // mapped, not when the server made it.
    const QDateTime now = Clock::instance().now();
    tx.createdAt = now;
    tx.updatedAt = now;
    return tx;
}
