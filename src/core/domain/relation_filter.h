#pragma once

#include "core/domain/ledger_models.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Which ledger transactions belong to counterparties the user still has an active
// relation with. A relation contributes its hash id, user hash and national-id hash.

namespace relation_filter_detail {
inline void addKey(QSet<QString> &keys, const QString &value) {
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty()) keys.insert(trimmed);
}
inline void addKey(QSet<QString> &keys, const std::optional<QString> &value) {
    if (value) addKey(keys, *value);
}
} // namespace relation_filter_detail

// Every relation's hashId, userHash and nationalIdHash, trimmed, empty ones left out. Works
// for any relation record with those three members.
template<typename Relation>
QSet<QString> activeRelationCounterpartyKeys(const QList<Relation> &relations) {
    QSet<QString> keys;
    for (const Relation &relation : relations) {
        relation_filter_detail::addKey(keys, relation.hashId);
        relation_filter_detail::addKey(keys, relation.userHash);
        relation_filter_detail::addKey(keys, relation.nationalIdHash);
    }
    return keys;
}

// False for an empty key set; otherwise whether it holds the trimmed hash.
bool counterpartyInActiveRelations(const QString &counterpartyHash, const QSet<QString> &keys);
// The transactions of active counterparties in their given order; none for an empty key set.
// When every one is kept the result shares the given list's data.
QList<Transaction> transactionsForActiveRelations(const QList<Transaction> &transactions, const QSet<QString> &keys);
