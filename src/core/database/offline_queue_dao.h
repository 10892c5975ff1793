#pragma once

#include "core/database/app_database_tables.h"
#include "core/database/query_watch.h"

#include <QCoro/QCoroTask>
#include <QList>

class AppDatabase;

// Reads and changes the offline action queue (table offline_actions_queue). Rows are
// "pending" or "failed_permanent"; nothing here adds rows.
class OfflineQueueDao {
public:
    explicit OfflineQueueDao(AppDatabase &db) : m_db(db) {}

    AppDatabase &attachedDatabase() const { return m_db; }
    OfflineActionsQueueTable &offlineActionsQueue() const;

    // Rows that are "pending" or "failed_permanent", newest created first.
    QueryWatch<QList<OfflineActionsQueueData>> watchAllVisible();
    // The number of "pending" rows.
    QueryWatch<int> watchPendingCount();
    // Deletes the row; the number deleted.
    QCoro::Task<int> cancel(qint64 id);
    // Status "pending", retry_count 0, next_retry_at now, whatever the row's status.
    QCoro::Task<int> resetFailedToPending(qint64 id);
    // The same for every "failed_permanent" row.
    QCoro::Task<int> resetAllFailedToPending();

private:
    OfflineActionsQueueCompanion resetValues() const;

    AppDatabase &m_db;
};
