/*
 * Ranks transactions and installment rows with three-way comparisons, which the sort functions
 * turn into strict less-than predicates. The newest-first transaction comparison is the shared
 * base: the transaction sort, the newest-first row comparison and the ledger-order sort all go
 * through it. The sorts are stable, so entries that tie on each compared field keep their incoming
 * order.
 */
#include "core/domain/ledger_order.h"

#include <algorithm>

namespace {

// Needs nothing but operator<, so dates and integers share it, and no subtraction of ids can
// overflow.
template<typename T>
int threeWay(const T &a, const T &b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int compareTransactionsNewestFirst(const Transaction &a, const Transaction &b) {
    // The swapped arguments make the later date win: with a on day 9 and b on day 5, 5 < 9 gives
    // -1 and a comes first.
    const int byDate = threeWay(b.transactionDate, a.transactionDate);
    if (byDate != 0) return byDate;
    return threeWay(b.id, a.id);
}

void sortTransactionsNewestFirst(QList<Transaction> &list) {
    std::stable_sort(list.begin(), list.end(), [](const Transaction &a, const Transaction &b) {
        return compareTransactionsNewestFirst(a, b) < 0;
    });
}

int compareInstallmentRowsByDue(const InstallmentWithTransaction &a, const InstallmentWithTransaction &b) {
    const bool aPaid = a.installment.status == InstallmentStatus::paid;
    const bool bPaid = b.installment.status == InstallmentStatus::paid;
    // Payment state outranks the due date: a paid row due last month still follows a pending one
    // due next year.
    if (aPaid != bPaid) return aPaid ? 1 : -1;
    const int byDue = threeWay(a.installment.dueDate, b.installment.dueDate);
    if (byDue != 0) return byDue;
    return threeWay(a.installment.number, b.installment.number);
}

void sortInstallmentRowsByDue(QList<InstallmentWithTransaction> &list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const InstallmentWithTransaction &a, const InstallmentWithTransaction &b) {
                         return compareInstallmentRowsByDue(a, b) < 0;
                     });
}

int compareInstallmentRowsNewestFirst(const InstallmentWithTransaction &a, const InstallmentWithTransaction &b) {
    const int byTransaction = compareTransactionsNewestFirst(a.transaction, b.transaction);
    if (byTransaction != 0) return byTransaction;
    return threeWay(a.installment.number, b.installment.number);
}

QList<InstallmentWithTransaction> installmentRowsInLedgerOrder(QList<InstallmentWithTransaction> list,
                                                               bool newestFirst) {
    std::stable_sort(list.begin(), list.end(),
                     [newestFirst](const InstallmentWithTransaction &a, const InstallmentWithTransaction &b) {
                         const int byTransaction = compareTransactionsNewestFirst(a.transaction, b.transaction);
                         // The direction flips between transactions but not inside one, where
                         // number 1 stays ahead of number 2.
                         if (byTransaction != 0) return newestFirst ? byTransaction < 0 : byTransaction > 0;
                         return a.installment.number < b.installment.number;
                     });
    return list;
}
