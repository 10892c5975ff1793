/*
 * Serves the offline action queue to its viewers and lets them drop or retry rows. Each watch
 * pairs a query with the table it reads, so a commit that changes that table runs the query again.
 * The two resets share one set of new values and differ in the rows they pick.
 */
#include "core/database/offline_queue_dao.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"

OfflineActionsQueueTable &OfflineQueueDao::offlineActionsQueue() const { return m_db.offlineActionsQueue(); }

QueryWatch<QList<OfflineActionsQueueData>> OfflineQueueDao::watchAllVisible() {
    // The query captures the table's address rather than this object, so the watch can outlive the
    // DAO but not the database behind it.
    OfflineActionsQueueTable *t = &offlineActionsQueue();
    return QueryWatch<QList<OfflineActionsQueueData>>(&m_db, DbTable::OfflineActionsQueue, [t] {
        return t->select(t->status.equals(QStringLiteral("pending")) ||
                             t->status.equals(QStringLiteral("failed_permanent")),
                         {t->createdAt.desc()});
    });
}

QueryWatch<int> OfflineQueueDao::watchPendingCount() {
    OfflineActionsQueueTable *t = &offlineActionsQueue();
    return QueryWatch<int>(&m_db, DbTable::OfflineActionsQueue,
                           [t] { return int(t->count(t->status.equals(QStringLiteral("pending")))); });
}

QCoro::Task<int> OfflineQueueDao::cancel(qint64 id) {
    auto &t = offlineActionsQueue();
    co_return t.deleteWhere(t.id.equals(id));
}

// The other slots stay absent, so the update leaves those columns alone.
OfflineActionsQueueCompanion OfflineQueueDao::resetValues() const {
    OfflineActionsQueueCompanion values;
    values.status = QStringLiteral("pending");
    values.retryCount = qint64(0);
    values.nextRetryAt = Clock::instance().now();
    return values;
}

QCoro::Task<int> OfflineQueueDao::resetFailedToPending(qint64 id) {
    auto &t = offlineActionsQueue();
    co_return t.update(resetValues(), t.id.equals(id));
}

QCoro::Task<int> OfflineQueueDao::resetAllFailedToPending() {
    auto &t = offlineActionsQueue();
    // Filtering by status keeps the retry count and waiting time of rows already "pending".
    co_return t.update(resetValues(), t.status.equals(QStringLiteral("failed_permanent")));
}
