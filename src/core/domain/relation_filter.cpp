/*
 * Keeps the transactions whose counterparty hash is among the active relation keys, copying the
 * list only once a transaction to drop has been found.
 */
#include "core/domain/relation_filter.h"

#include <algorithm>

bool counterpartyInActiveRelations(const QString &counterpartyHash, const QSet<QString> &keys) {
    if (keys.isEmpty()) return false;
    // The keys are trimmed when they are collected, so the hash has to be trimmed to match.
    return keys.contains(counterpartyHash.trimmed());
}

QList<Transaction> transactionsForActiveRelations(const QList<Transaction> &transactions, const QSet<QString> &keys) {
    if (keys.isEmpty()) return {};
    // Usually every counterparty is active: the list itself is then shared, not copied.
    const auto dropped = std::find_if(transactions.cbegin(), transactions.cend(), [&keys](const Transaction &t) {
        return !counterpartyInActiveRelations(t.counterpartyHash, keys);
    });
    if (dropped == transactions.cend()) return transactions;
    // All transactions before the first dropped one have already passed, so they are copied
    // without a second check.
    QList<Transaction> kept(transactions.cbegin(), dropped);
    for (auto t = dropped + 1; t != transactions.cend(); ++t)
        if (counterpartyInActiveRelations(t->counterpartyHash, keys)) kept.append(*t);
    return kept;
}
