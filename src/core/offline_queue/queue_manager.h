#pragma once

#include "core/database/query_watch.h"
#include "core/offline_queue/models/queued_action.h"

#include <QCoro/QCoroTask>
#include <QList>

class OfflineQueueDao;
struct OfflineActionsQueueData;

// The offline action queue of the active account's database, as the queue screen and
// the settings item see it.
class QueueManager {
public:
    explicit QueueManager(OfflineQueueDao &dao) : m_dao(dao) {}

    // The "pending" and "failed_permanent" actions, newest first.
    QueryWatch<QList<QueuedAction>> watchAllVisible() const;
    // The number of "pending" actions.
    QueryWatch<int> watchPendingCount() const;
    // Makes the action pending again with no retries counted and its next attempt now.
    QCoro::Task<int> retryFailed(qint64 id);
    // The same for every "failed_permanent" action.
    QCoro::Task<int> retryAllFailed();
    QCoro::Task<int> cancel(qint64 id);

    // One queue row as an action. A payload that is not a JSON object reads as an empty
    // payload, so the row can still be shown and cancelled.
    static QueuedAction fromRow(const OfflineActionsQueueData &row);

private:
    OfflineQueueDao &m_dao;
};
