/*
 * Backs the offline queue page: it puts failed actions back to pending or cancels them through the
 * QueueManager, then runs a sync and turns its result into a message. The two retries and
 * runFullSync meet in syncIn, which keeps the syncing flag. The coroutines hold the notifier
 * through a QPointer and test it after a wait, because the page may close meanwhile; an empty
 * message then means there is nobody left to tell.
 */
#include "features/settings/presentation/providers/offline_queue_page.h"

#include "core/async/detached.h"
#include "core/offline_queue/queue_manager.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/sync_coordinator.h"
#include "features/settings/presentation/offline_queue_texts.h"

QString queuedActionTypeLabel(ActionType type) {
    switch (type) {
    case ActionType::syncTransaction: return OfflineQueueTexts::typeTransaction;
    case ActionType::syncLedger: return OfflineQueueTexts::typeLedger;
    case ActionType::syncInstallment: return OfflineQueueTexts::typeInstallment;
    case ActionType::syncMetadata: return OfflineQueueTexts::typeMetadata;
    case ActionType::sendShare: return OfflineQueueTexts::typeShare;
    case ActionType::updateContact: return OfflineQueueTexts::typeContact;
    }
    // Reached only by a value outside the enumerators above, which then reads as metadata.
    return OfflineQueueTexts::typeMetadata;
}

OfflineQueuePageNotifier::OfflineQueuePageNotifier(ProviderContainer *container, QObject *parent)
    : Notifier<OfflineQueuePageState>(OfflineQueuePageState{}, parent), m_container(container) {}

QCoro::Task<QString> OfflineQueuePageNotifier::runFullSync() { return syncIn(QPointer(this), m_container); }

QCoro::Task<QString> OfflineQueuePageNotifier::syncIn(QPointer<OfflineQueuePageNotifier> self,
                                                      QPointer<ProviderContainer> container) {
    if (!self) co_return QString();
    // Counts overlapping syncs. With two running, the first to end brings 2 down to 1 and the page
    // stays syncing; only the second reaches 0 and clears the flag.
    ++self->m_running;
    self->setState(OfflineQueuePageState{true});
    std::optional<SyncResult> result;
    if (container) result = co_await runConnectivitySync(container.data());
    if (!self) co_return QString();
    if (--self->m_running == 0) self->setState(OfflineQueuePageState{false});
    // No result, whether the sync gave none or the container was gone, reads as failed.
    co_return result ? OfflineQueueTexts::syncDone : OfflineQueueTexts::syncFailed;
}

QCoro::Task<QString> OfflineQueuePageNotifier::retryAllFailed() {
    QPointer<OfflineQueuePageNotifier> self(this);
    if (m_container) {
        // The local shared_ptr keeps the manager alive during the wait, even if the container
        // goes.
        std::shared_ptr<QueueManager> queue = m_container->read(queueManagerProvider);
        co_await queue->retryAllFailed();
    }
    if (!self) co_return QString();
    const QString message = co_await self->runFullSync();
    co_return message;
}

QCoro::Task<void> OfflineQueuePageNotifier::retry(qint64 id) {
    QPointer<OfflineQueuePageNotifier> self(this);
    if (m_container) {
        std::shared_ptr<QueueManager> queue = m_container->read(queueManagerProvider);
        co_await queue->retryFailed(id);
    }
    // Started only after the action is pending again, so that this sync can pick it up. It runs
    // detached, so its message arrives through syncFinished rather than from this task.
    if (self) runDetached(syncAndTell(self), QStringLiteral("offline queue sync"));
}

QCoro::Task<void> OfflineQueuePageNotifier::syncAndTell(QPointer<OfflineQueuePageNotifier> self) {
    if (!self) co_return;
    const QString message = co_await self->runFullSync();
    if (self && !message.isEmpty()) Q_EMIT self->syncFinished(message);
}

QCoro::Task<void> OfflineQueuePageNotifier::cancel(qint64 id) {
    if (!m_container) co_return;
    std::shared_ptr<QueueManager> queue = m_container->read(queueManagerProvider);
    co_await queue->cancel(id);
}
