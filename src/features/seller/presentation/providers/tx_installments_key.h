#pragma once

#include <QHashFunctions>
#include <QString>

// The key of one transaction's installments as seen for one counterparty (the buyer's hash
// where the key is built): the same transaction seen for two counterparties keeps two
// entries.
struct TxInstallmentsKey {
    qint64 transactionId = 0;
    QString counterpartyHash;

    bool operator==(const TxInstallmentsKey &) const = default;
};

inline size_t qHash(const TxInstallmentsKey &key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.transactionId, key.counterpartyHash);
}
