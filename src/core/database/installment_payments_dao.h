#pragma once

#include "core/database/app_database_tables.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class AppDatabase;

// Queries on local_installment_payments (an installment is named by its transaction id
// and number).
class InstallmentPaymentsDao {
public:
    explicit InstallmentPaymentsDao(AppDatabase &db) : m_db(db) {}

    AppDatabase &attachedDatabase() const { return m_db; }
    LocalInstallmentPaymentsTable &localInstallmentPayments() const;

    QCoro::Task<qint64> insertPayment(LocalInstallmentPaymentsCompanion companion);
    // The transaction's payments, latest paid first.
    QCoro::Task<QList<LocalInstallmentPayment>> getByTransaction(qint64 transactionId);
    // The latest payment of that installment, or none.
    QCoro::Task<std::optional<LocalInstallmentPayment>> getLatestForInstallment(qint64 transactionId,
                                                                                qint64 installmentNumber);
    QCoro::Task<int> deleteByTransactionId(qint64 transactionId);
    QCoro::Task<int> deleteForInstallment(qint64 transactionId, qint64 installmentNumber);
    // Keeps one payment per installment number (the highest server payment id, then the
    // latest paid) and deletes the others.
    QCoro::Task<void> compactDuplicatesForTransaction(qint64 transactionId);

private:
    QList<LocalInstallmentPayment> byTransaction(qint64 transactionId);

    AppDatabase &m_db;
};
