#pragma once

#include "core/database/app_database_tables.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class AppDatabase;

// Queries on local_bank_sms_receipts.
class BankSmsReceiptsDao {
public:
    explicit BankSmsReceiptsDao(AppDatabase &db) : m_db(db) {}

    AppDatabase &attachedDatabase() const { return m_db; }
    LocalBankSmsReceiptsTable &localBankSmsReceipts() const;

    // Every receipt, newest created first.
    QCoro::Task<QList<LocalBankSmsReceipt>> getAll();
    QCoro::Task<std::optional<LocalBankSmsReceipt>> getById(qint64 id);
    // Deletes the receipts filed under that installment; the number deleted.
    QCoro::Task<int> deleteForInstallment(qint64 transactionId, qint64 installmentNumber);

private:
    AppDatabase &m_db;
};
