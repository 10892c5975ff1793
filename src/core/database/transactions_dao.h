#pragma once

#include "core/database/app_database_tables.h"
#include "core/database/query_watch.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class AppDatabase;

// Queries on local_transactions.
class TransactionsDao {
public:
    explicit TransactionsDao(AppDatabase &db) : m_db(db) {}

    AppDatabase &attachedDatabase() const { return m_db; }
    LocalTransactionsTable &localTransactions() const;

    // Every row, newest created first; again after every change of the table.
    QueryWatch<QList<LocalTransaction>> watchAll();
    QCoro::Task<QList<LocalTransaction>> getAll();
    // Rows not yet on the server: status "pending" or "queued".
    QCoro::Task<QList<LocalTransaction>> getPendingSync();
    QCoro::Task<QList<LocalTransaction>> getByCounterparty(QString counterpartyHash);
    QCoro::Task<std::optional<LocalTransaction>> getById(qint64 id);
    QCoro::Task<std::optional<LocalTransaction>> getByIdAndCounterparty(qint64 id, QString counterpartyHash);
    // At most `limit` rows by transaction date, then creation, newest first.
    QCoro::Task<QList<LocalTransaction>> getRecent(int limit);
    // The new row's id; an explicit id that is already taken makes the insert fail.
    QCoro::Task<qint64> insertTransaction(LocalTransactionsCompanion companion);
    // Sets the status and updated_at = now; the number of rows written (0 or 1).
    QCoro::Task<int> updateStatus(qint64 id, QString status);
    QCoro::Task<int> deleteById(qint64 id);

private:
    AppDatabase &m_db;
};
