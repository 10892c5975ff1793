#pragma once

#include "core/domain/ledger_models.h"

#include <QList>

// The order of ledger lists. Each compare function returns a negative number when `a` comes
// first, a positive one when `b` does, and 0 for equal rank.

// Later transaction date first; on equal dates the larger id first.
int compareTransactionsNewestFirst(const Transaction &a, const Transaction &b);
void sortTransactionsNewestFirst(QList<Transaction> &list);

// Unpaid installments before paid ones, then earlier due date, then smaller number.
int compareInstallmentRowsByDue(const InstallmentWithTransaction &a, const InstallmentWithTransaction &b);
void sortInstallmentRowsByDue(QList<InstallmentWithTransaction> &list);

// The rows' transactions newest first; within one transaction, smaller number first.
int compareInstallmentRowsNewestFirst(const InstallmentWithTransaction &a, const InstallmentWithTransaction &b);
// The rows ordered by their transactions, newest first or oldest first (the exact reverse),
// the installments of one transaction always in number order, 1 first.
QList<InstallmentWithTransaction> installmentRowsInLedgerOrder(QList<InstallmentWithTransaction> list,
                                                               bool newestFirst);
