#pragma once

#include "core/database/app_database_tables.h"
#include "core/domain/ledger_models.h"

#include <QHashFunctions>
#include <QList>

#include <optional>

// The key of one installment's detail: its number within the ledger transaction whose key is
// (`txId`, `counterpartyHash`), or, when no transaction is given, a local installment id.
// Local ids repeat across counterparties: a transaction without its counterparty names
// nothing. Two keys are equal when all parts are (an absent transaction equals only an
// absent one).
struct InstallmentDetailKey {
    qint64 id = 0;
    std::optional<qint64> txId;
    QString counterpartyHash;

    bool operator==(const InstallmentDetailKey &) const = default;
};

inline size_t qHash(const InstallmentDetailKey &key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.id, key.txId.has_value(), key.txId.value_or(0), key.counterpartyHash);
}

// What the installment detail shows: the transaction, the installment the key designates,
// that installment's payment records in the transaction's order, and the bank SMS receipt
// stored on this device for it, if any. Built whole and never changed; it has no equality
// of its own (two bundles are told apart by identity).
class InstallmentDetailBundle {
public:
    InstallmentDetailBundle(Transaction transaction, Installment installment, QList<InstallmentPaymentRecord> payments,
                            std::optional<LocalBankSmsReceipt> bankSmsReceipt)
        : m_transaction(std::move(transaction)), m_installment(std::move(installment)), m_payments(std::move(payments)),
          m_bankSmsReceipt(std::move(bankSmsReceipt)) {}

    const Transaction &transaction() const { return m_transaction; }
    const Installment &installment() const { return m_installment; }
    const QList<InstallmentPaymentRecord> &payments() const { return m_payments; }
    const std::optional<LocalBankSmsReceipt> &bankSmsReceipt() const { return m_bankSmsReceipt; }

private:
    Transaction m_transaction;
    Installment m_installment;
    QList<InstallmentPaymentRecord> m_payments;
    std::optional<LocalBankSmsReceipt> m_bankSmsReceipt;
};
