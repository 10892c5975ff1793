#pragma once

#include "core/async/shared_result.h"
#include "core/providers/provider.h"
#include "core/realtime/realtime_client.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class ClockTimer;

// Keeps one realtime connection open for the active account with its access token,
// reconnects it after 1, 2, 4, 8, 16 and then every 30 s when it fails or ends (the count
// starts again once a connection has stood for 30 s), and answers the server's ledger and
// installment events: it drops the ledger cache, pulls and merges the ledger, flushes the
// cached views of the event's transaction and parties and posts the event's notice. Each
// time a connection stands (the first one too) it pulls as for an event of the whole ledger,
// since nothing was announced while none stood. One pull runs at a time; events arriving
// meanwhile are folded into one more pull for the latest of them.
class RealtimeService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kStableAfter{30};

    explicit RealtimeService(ProviderContainer *container);
    ~RealtimeService() override;

    // Brings the connection in line with the active account and its token. Callers that
    // come while a run is under way share it; failures to read the account or its token
    // reach them.
    QCoro::Task<void> syncWithActiveAccount();
    // Closes everything and forgets the connected account (the attempt count stays).
    QCoro::Task<void> disconnect();

    // At once and quietly: no timer, no subscription, no connection (the socket is aborted).
    void shutdown();

    RealtimeClient *client() const { return m_client; }
    std::optional<QString> connectedHash() const { return m_connectedHash; }
    int reconnectAttempts() const { return m_attempts; }
    bool isReconnectScheduled() const;
    bool isPullInFlight() const { return m_pullInFlight; }

private:
    QCoro::Task<void> runSync();
    void scheduleReconnect();
    void subscribe(RealtimeClient *client);
    void cancelSubscription();
    void handleEvent(const RealtimeEvent &event);
    void dropPendingEvent();
    // Pulls for the event that came over the connection of `account`. Nothing is pulled,
    // flushed or noticed for an account that is no longer the active one, before or after
    // the pull.
    QCoro::Task<void> pullFor(RealtimeEvent event, std::optional<QString> account);
    static bool isStillActive(const std::optional<QString> &account);
    static QCoro::Task<void> disposeClient(QPointer<RealtimeClient> client);

    QPointer<ProviderContainer> m_container;
    QPointer<RealtimeClient> m_client;
    QList<QMetaObject::Connection> m_subscription;
    std::optional<QString> m_connectedHash;
    bool m_pullInFlight = false;
    bool m_pullPending = false;
    std::optional<RealtimeEvent> m_pendingEvent;
    std::optional<QString> m_pendingAccount;
    std::unique_ptr<ClockTimer> m_reconnectTimer;
    std::unique_ptr<ClockTimer> m_stableTimer;
    int m_attempts = 0;
    SharedResult<void> m_sync;
};

// The one service of the registry; disposing of the entry disconnects it.
extern Provider<std::shared_ptr<RealtimeService>> realtimeServiceProvider;
// Keeps the connection in step: runs syncWithActiveAccount once when built and again
// whenever the active account hash, the access token entry or the API base changes, or the
// account store reports another active account (or none). Kept alive by the root view's
// watcher.
extern Provider<std::monostate> realtimeLifecycleProvider;
