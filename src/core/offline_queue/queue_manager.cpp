/*
 * Presents the stored queue to its screens: rows from the DAO are converted to actions by
 * fromRow(), while the count, retry and cancel calls go straight to the DAO.
 */
#include "core/offline_queue/queue_manager.h"

#include "core/database/offline_queue_dao.h"

#include <QJsonDocument>
#include <QJsonParseError>

QueuedAction QueueManager::fromRow(const OfflineActionsQueueData &row) {
    QueuedAction action;
    action.id = row.id;
    // A type name that is not known reads as syncMetadata, so the row still appears in the list.
    action.type = QueuedAction::typeFromString(row.actionType);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(row.payload.toUtf8(), &error);
    // An array or broken text leaves the default empty object; the other fields are filled either
    // way.
    if (error.error == QJsonParseError::NoError && doc.isObject()) action.payload = doc.object();
    action.endpoint = row.endpoint;
    action.method = row.method;
    action.createdAt = row.createdAt;
    action.status = row.status;
    return action;
}

QueryWatch<QList<QueuedAction>> QueueManager::watchAllVisible() const {
    // The conversion captures nothing, so it does not depend on this manager still existing when
    // the watch delivers rows.
    return m_dao.watchAllVisible().map([](const QList<OfflineActionsQueueData> &rows) {
        QList<QueuedAction> actions;
        actions.reserve(rows.size());
        for (const auto &row : rows) actions.append(fromRow(row));
        return actions;
    });
}

QueryWatch<int> QueueManager::watchPendingCount() const { return m_dao.watchPendingCount(); }

QCoro::Task<int> QueueManager::retryFailed(qint64 id) { return m_dao.resetFailedToPending(id); }

QCoro::Task<int> QueueManager::retryAllFailed() { return m_dao.resetAllFailedToPending(); }

QCoro::Task<int> QueueManager::cancel(qint64 id) { return m_dao.cancel(id); }
