/*
 * Copies stored ledger rows into domain values, parsing their wire texts and line-item JSON on the
 * way.
 */
#include "core/ledger/ledger_rows.h"

#include "core/ledger/ledger_arithmetic.h"

Transaction transactionFromRow(const LocalTransaction &row) {
    Transaction tx;
    tx.id = row.id;
    tx.type = transactionTypeFromWire(row.type);
    tx.counterpartyHash = row.counterpartyHash;
    tx.createdByHash = row.createdByHash;
    tx.description = row.description;
    tx.businessType = TransactionBusinessTypeX::fromWire(row.businessType);
    // Unreadable JSON gives an empty list here rather than an exception, so one bad row does not
    // stop the conversion.
    tx.lineItems = lineItemsFromJsonText(row.lineItemsJson);
    tx.transactionDate = row.transactionDate;
    tx.createdAt = row.createdAt;
    tx.updatedAt = row.updatedAt;
    tx.status = transactionStatusFromWire(row.status);
    return tx;
}

Installment installmentFromRow(const LocalInstallment &row, double amount) {
    Installment installment;
    installment.id = row.id;
    installment.transactionId = row.transactionId;
    installment.number = int(row.installmentNumber);
    installment.amount = amount;
    installment.dueDate = row.dueDate;
    installment.status = InstallmentStatusUtil::fromWire(row.status);
    return installment;
}
