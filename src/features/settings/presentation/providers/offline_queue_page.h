#pragma once

#include "core/offline_queue/models/queued_action.h"
#include "core/providers/notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class ProviderContainer;

// The offline queue page's own state: whether a sync it started runs.
struct OfflineQueuePageState {
    bool syncing = false;
    bool operator==(const OfflineQueuePageState &) const = default;
};

// The offline queue page's actions on the active account's queue. The list itself follows
// offlineQueueListProvider; retries and cancellations show through it.
class OfflineQueuePageNotifier : public Notifier<OfflineQueuePageState> {
    Q_OBJECT
public:
    explicit OfflineQueuePageNotifier(ProviderContainer *container, QObject *parent = nullptr);

    // The full sync, waited for at most 20 s: the message to show ("همگام‌سازی انجام شد" or
    // "همگام‌سازی ناموفق بود"). Syncing while it runs.
    QCoro::Task<QString> runFullSync();
    // Every failed action pending again, then the sync.
    QCoro::Task<QString> retryAllFailed();
    // The action pending again; the sync is started, not waited for.
    QCoro::Task<void> retry(qint64 id);
    QCoro::Task<void> cancel(qint64 id);

Q_SIGNALS:
    // A sync that retry() started has ended with this message.
    void syncFinished(const QString &message);

private:
    static QCoro::Task<QString> syncIn(QPointer<OfflineQueuePageNotifier> self, QPointer<ProviderContainer> container);
    static QCoro::Task<void> syncAndTell(QPointer<OfflineQueuePageNotifier> self);
    QPointer<ProviderContainer> m_container;
    int m_running = 0;
};

// The label of an action's type on the page.
QString queuedActionTypeLabel(ActionType type);
