#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

// The identity of one ledger record (a transaction, and through it its installments): the
// local id the creating device gave it together with its counterparty's hash. Local ids
// repeat across counterparties (every seller's first sale is local id 1), so neither part
// names a record alone. Every call that reaches a ledger record takes this key; it is built
// from both parts or not at all (the empty key names nothing and is not valid).
class LedgerKey {
public:
    LedgerKey() = default;
    LedgerKey(qint64 localId, const QString &counterpartyHash)
        : m_localId(localId), m_counterpartyHash(counterpartyHash.trimmed()) {}

    qint64 localId() const { return m_localId; }
    const QString &counterpartyHash() const { return m_counterpartyHash; }
    // Whether the key names a record: a positive local id and a counterparty.
    bool isValid() const { return m_localId > 0 && !m_counterpartyHash.isEmpty(); }

    bool operator==(const LedgerKey &) const = default;

private:
    qint64 m_localId = 0;
    QString m_counterpartyHash; // trimmed
};

inline size_t qHash(const LedgerKey &key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.localId(), key.counterpartyHash());
}

Q_DECLARE_METATYPE(LedgerKey)
