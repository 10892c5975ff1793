#pragma once

#include "features/seller/data/transaction_import_parser.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a bulk import of a customer's transactions will save, and every part of the input
// that will not reach the ledger as written, named before the charged run.
struct TransactionImportPlan {
    // The transactions to save (amount above 0), in the order of the input.
    QList<ImportedTransactionDraft> drafts;
    // Each one's place in the input: its CSV line, or its place in the JSON array.
    QList<int> positions;
    // One line per row left out, in the order of the input: "ردیف N: " and why.
    QStringList leftOut;

    bool operator==(const TransactionImportPlan &) const = default;
};

// The plan of a parsed input: the drafts with an amount above 0 are saved, the others are
// named beside the rows the parser left out.
TransactionImportPlan transactionImportPlan(const TransactionImportResult &input);

// The line that names one entry left out: "ردیف N: ", the reason, and what is left out.
QString transactionImportSkipLine(const ImportSkippedEntry &entry);

// As many rows as a confirmation or a refusal names one by one; the rest are counted.
inline constexpr int kTransactionImportNamedRows = 10;

// The error shown when nothing of the input can be saved: that no transaction is valid and,
// when rows were left out, under that one line, the first kTransactionImportNamedRows of
// them and how many more.
QString transactionImportRefusal(const TransactionImportPlan &plan);

// The question asked before the run: how many transactions are saved for `customerName`,
// and, when rows are left out, the first kTransactionImportNamedRows of them and how many
// more.
QString transactionImportConfirmation(const TransactionImportPlan &plan, const QString &customerName);
