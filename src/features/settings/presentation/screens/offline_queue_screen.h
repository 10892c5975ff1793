#pragma once

#include "core/offline_queue/models/queued_action.h"
#include "core/providers/async_value.h"

#include <QPointer>
#include <QWidget>

class OfflineQueuePageNotifier;
class ProviderContainer;
class QVBoxLayout;

// The requests waiting in the active account's offline queue: each with its type, status,
// endpoint, time and payload, a retry for failed ones and a cancel for all; a sync of
// everything from the bar or from the empty page.
class OfflineQueueScreen : public QWidget {
    Q_OBJECT
public:
    explicit OfflineQueueScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    OfflineQueuePageNotifier *pageState() const { return m_page; }
    // Runs the page's sync as the bar's button does.
    void syncNow();

private:
    void follow(const AsyncValue<QList<QueuedAction>> &value);
    void renderBar();
    void showBody(QWidget *body);
    QWidget *tile(const QueuedAction &action);
    void cancelAction(qint64 id);

    QPointer<ProviderContainer> m_container;
    OfflineQueuePageNotifier *m_page;
    QVBoxLayout *m_actionSlot;
    QVBoxLayout *m_bodySlot;
    QPointer<QWidget> m_action;
    QPointer<QWidget> m_body;
    AsyncValue<QList<QueuedAction>> m_value = AsyncValue<QList<QueuedAction>>::loading();
};
