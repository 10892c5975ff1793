#pragma once

#include "core/database/app_database_tables.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>

#include <optional>

class AppDatabase;

// Queries on local_installments.
class InstallmentsDao {
public:
    explicit InstallmentsDao(AppDatabase &db) : m_db(db) {}

    AppDatabase &attachedDatabase() const { return m_db; }
    LocalInstallmentsTable &localInstallments() const;

    // The transaction's installments by installment number.
    QCoro::Task<QList<LocalInstallment>> getByTransactionId(qint64 transactionId);
    QCoro::Task<std::optional<LocalInstallment>> getById(qint64 id);
    // Transaction id to its installments (ascending ids, each list by number); ids without
    // installments have no entry, and no query runs for an empty input.
    QCoro::Task<QMap<qint64, QList<LocalInstallment>>> getGroupedByTransactionIds(QList<qint64> ids);
    QCoro::Task<QMap<qint64, QList<LocalInstallment>>> getAllGroupedByTransaction();
    // Open installments ("pending", "awaiting_approval", "overdue") due before the end of today.
    QCoro::Task<QList<LocalInstallment>> getDueToday();
    // Sets the status; "paid" also sets paid_at to now, any other status leaves paid_at.
    QCoro::Task<void> updateStatus(qint64 id, QString status);
    // Status "paid" and paid_at now in one update; false when no row has that id.
    QCoro::Task<bool> markPaid(qint64 id);
    QCoro::Task<int> deleteByTransactionId(qint64 transactionId);
    // Keeps one row per installment number (the lowest id) and deletes the others.
    QCoro::Task<void> dedupeForTransaction(qint64 transactionId);

private:
    QMap<qint64, QList<LocalInstallment>> grouped(const SqlExpr &where);

    AppDatabase &m_db;
};
