#include "core/domain/relation_filter.h"

bool counterpartyInActiveRelations(const QString &counterpartyHash, const QSet<QString> &keys) {
    if (keys.isEmpty()) return false;
    return keys.contains(counterpartyHash.trimmed());
}

QList<Transaction> transactionsForActiveRelations(const QList<Transaction> &transactions, const QSet<QString> &keys) {
    QList<Transaction> kept;
    if (keys.isEmpty()) return kept;
    for (const Transaction &t : transactions)
        if (counterpartyInActiveRelations(t.counterpartyHash, keys)) kept.append(t);
    return kept;
}
