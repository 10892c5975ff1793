/*
 * Ties one connection to the active account and turns its events into ledger pulls. The lifecycle
 * provider's listeners and the reconnect timer enter through syncWithActiveAccount, and runSync
 * then closes the old client, renews the token and connects a new one. Events go from the client
 * to handleEvent and on to pullFor, which pulls, flushes the cached views and posts a notice.
 * Account, client and service can all change while a coroutine waits, so the state is checked
 * again before a run goes on. A deliberate close clears the client's disconnect callback first, or
 * it would schedule a reconnect.
 */
#include "core/realtime/realtime_service.h"

#include "core/account/account_events.h"
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/reconnect_backoff.h"
#include "core/providers/core_providers.h"
#include "core/realtime/realtime_client.h"
#include "core/realtime/realtime_notice.h"
#include "core/sync/financial_cache_flush.h"
#include "core/sync/ledger_sync_service.h"

#include <algorithm>
#include <limits>

RealtimeService::RealtimeService(ProviderContainer *container)
    : m_container(container), m_reconnectTimer(Clock::instance().createTimer()),
      m_stableTimer(Clock::instance().createTimer()) {
    // Each start leads to one retry at most; the next delay has to come from scheduleReconnect,
    // which takes it from the attempt count.
    m_reconnectTimer->setSingleShot(true);
    m_stableTimer->setSingleShot(true);
    connect(m_reconnectTimer.get(), &ClockTimer::timeout, this,
            [this] { runDetached(syncWithActiveAccount(), QStringLiteral("realtime reconnect")); });
    // Until this fires the count is kept, so a server that accepts connections and soon drops them
    // still meets growing delays.
    connect(m_stableTimer.get(), &ClockTimer::timeout, this, [this] { m_attempts = 0; });
}

// Uses shutdown rather than disconnect, since a destructor cannot await the closing of the socket.
RealtimeService::~RealtimeService() { shutdown(); }

bool RealtimeService::isReconnectScheduled() const { return m_reconnectTimer->isActive(); }

// Outside callers must come through here to share a run. The restarts inside runSync call runSync
// directly, because by this way they would join the run they belong to and wait for themselves.
QCoro::Task<void> RealtimeService::syncWithActiveAccount() {
    const SharedResult<void>::Start start = [this] { return runSync(); };
    co_await m_sync.run(start);
}

QCoro::Task<void> RealtimeService::runSync() {
    // The service may be destroyed during a wait while the coroutine's frame lives on, so members
    // are touched after a wait only once this pointer has been checked.
    QPointer<RealtimeService> self(this);
    AccountManager &accounts = AccountManager::instance();
    const std::optional<LocalAccount> account = accounts.activeAccount();
    if (!account) {
        co_await disconnect();
        co_return;
    }
    // The connection is the account's active when the sync began. A switch meanwhile joins
    // this run (one runs at a time), so the run starts again for the account active then.
    const AccountWork work(account->hashId);
    const QString hash = account->hashId;
    const std::optional<QString> token = co_await accounts.accessToken(hash);
    if (!self) co_return;
    if (!work.isCurrent()) {
        co_await runSync();
        co_return;
    }
    // Without a token no retry is scheduled, and disconnect also stops one already due. The next
    // attempt comes with another call of syncWithActiveAccount.
    if (!token || token->isEmpty()) {
        co_await disconnect();
        co_return;
    }
    // The same account over a standing channel is left as it is, so repeated syncs do not cause
    // reconnects.
    if (m_connectedHash == hash && m_client && m_client->hasChannel()) co_return;

    // The earlier client, its subscriptions and both timers go first, so a retry that was already
    // due cannot fire into this attempt.
    co_await disconnect();
    if (!self || !m_container) co_return;
    if (!work.isCurrent()) {
        co_await runSync();
        co_return;
    }
    // The handshake carries the access token: an expiring one is renewed first through the
    // requests' one refresh path (a refused handshake would only wait for the next try).
    // Not renewed for a reason other than the server's refusal: tried again later; refused:
    // the session is over, and the requests end it.
    const std::shared_ptr<AuthInterceptor> auth = m_container->read(authInterceptorProvider);
    const AuthInterceptor::RefreshOutcome renewal = co_await auth->renewAccessToken(hash);
    if (!self || !m_container) co_return;
    if (!work.isCurrent()) {
        co_await runSync();
        co_return;
    }
    if (renewal != AuthInterceptor::RefreshOutcome::ok) {
        if (renewal == AuthInterceptor::RefreshOutcome::transient) scheduleReconnect();
        co_return;
    }
    // Read again because the renewal may have replaced the token read at the start of the run.
    const std::optional<QString> renewed = co_await accounts.accessToken(hash);
    if (!self || !m_container) co_return;
    if (!renewed || renewed->isEmpty()) co_return;
    const QString base = m_container->read(wsBaseUrlProvider);
    auto *client = new RealtimeClient(*renewed, base, this);
    // Stored before the handshake, so that a disconnect or shutdown during it finds this client
    // and can close it.
    m_client = client;
    client->setDisconnectCallback([this] { scheduleReconnect(); });
    const QPointer<RealtimeClient> attempt(client);

    // The outcome is carried out of the handler in a flag because C++ does not allow co_await
    // inside a catch block.
    bool connected = true;
    try {
        co_await client->connect();
    } catch (...) {
        connected = false;
    }
    if (!self) co_return;
    if (!connected) {
        // With the callback cleared, closing the failed client schedules nothing by itself; the
        // retry is decided below, after the account check.
        if (attempt) attempt->clearDisconnectCallback();
        // Cleared only while it still names this attempt: a client stored meanwhile must not be
        // lost.
        if (m_client == attempt) m_client = nullptr;
        runDetached(disposeClient(attempt), QStringLiteral("realtime client"));
        if (!work.isCurrent()) {
            co_await runSync();
            co_return;
        }
        scheduleReconnect();
        co_return;
    }
    if (!attempt || m_client != attempt) co_return; // a disconnect came in between
    if (!work.isCurrent()) {
        co_await disconnect();
        if (!self) co_return;
        co_await runSync();
        co_return;
    }
    // Set before the handleEvent call below, which passes this hash on to pullFor; without it the
    // pull would count as one for an inactive account.
    m_connectedHash = hash;
    // Restarted so that the 30 s are counted from this connection.
    m_stableTimer->stop();
    m_stableTimer->start(kStableAfter);
    subscribe(client);
    // Nothing was announced while no connection stood (nor before the first): each time one
    // stands, the ledger is pulled and the views flushed as for an event of the whole ledger.
    handleEvent(RealtimeEvent(QStringLiteral("ledger_updated"), QJsonObject()));
}

// One broken connection can be reported by both the disconnect callback and the connectionError
// signal. A timer already running is therefore left alone, and the failure is counted once. The
// delay is taken before the count rises: the first failure uses attempt 0, the next one attempt 1.
void RealtimeService::scheduleReconnect() {
    if (m_reconnectTimer->isActive()) return;
    const std::chrono::seconds delay = webSocketReconnectDelay(m_attempts);
    // Stops at the largest int, since overflow of a signed integer is undefined.
    if (m_attempts < std::numeric_limits<int>::max()) ++m_attempts;
    m_reconnectTimer->start(delay);
}

void RealtimeService::subscribe(RealtimeClient *client) {
    // Earlier connections are cut first, or an event could be handled twice.
    cancelSubscription();
    m_subscription.append(connect(client, &RealtimeClient::eventReceived, this, &RealtimeService::handleEvent));
    m_subscription.append(connect(client, &RealtimeClient::connectionError, this, [this] { scheduleReconnect(); }));
}

void RealtimeService::cancelSubscription() {
    for (const QMetaObject::Connection &c : std::as_const(m_subscription)) QObject::disconnect(c);
    m_subscription.clear();
}

// All members are reset before the only wait, so a second call during the closing finds no client
// and returns at once. The client is kept in a local pointer for that closing.
QCoro::Task<void> RealtimeService::disconnect() {
    m_reconnectTimer->stop();
    m_stableTimer->stop();
    cancelSubscription();
    QPointer<RealtimeClient> client = m_client;
    m_client = nullptr;
    m_connectedHash.reset();
    if (!client) co_return;
    client->clearDisconnectCallback();
    co_await disposeClient(client);
}

// Static and given its own guarded pointer, so it can finish after the service is gone. Errors
// while closing are swallowed, as the client is discarded either way. The pointer is checked again
// after the wait because the client may have been deleted meanwhile, and deleteLater lets calls
// still running inside the client return first.
QCoro::Task<void> RealtimeService::disposeClient(QPointer<RealtimeClient> client) {
    if (!client) co_return;
    try {
        co_await client->dispose();
    } catch (...) {
    }
    if (client) client->deleteLater();
}

// Starts a pull, or stores the event when one is running. If B and C arrive during the pull for A,
// C overwrites B and one more pull follows, for C. The connected hash is stored with the event
// because the connection may belong to another account by the time that pull starts.
void RealtimeService::handleEvent(const RealtimeEvent &event) {
    if (!event.isLedgerEvent() && !event.isInstallmentEvent()) return;
    if (m_pullInFlight) {
        m_pullPending = true;
        m_pendingEvent = event;
        m_pendingAccount = m_connectedHash;
        return;
    }
    runDetached(pullFor(event, m_connectedHash), QStringLiteral("realtime pull"));
}

void RealtimeService::dropPendingEvent() {
    m_pullPending = false;
    m_pendingEvent.reset();
    m_pendingAccount.reset();
}

// A missing account counts as not active, whatever the account store reports.
bool RealtimeService::isStillActive(const std::optional<QString> &account) {
    return account && AccountManager::instance().activeAccountId() == account;
}

// Takes its arguments by value, since the signal's event and the pending members do not last
// through the wait.
QCoro::Task<void> RealtimeService::pullFor(RealtimeEvent event, std::optional<QString> account) {
    QPointer<RealtimeService> self(this);
    // Raised before the first wait, so that events arriving during the pull are stored and do not
    // start a second one.
    m_pullInFlight = true;
    dropPendingEvent();
    try {
        // An account signed out (a refused token does that during a pull) or switched away
        // from no longer hears of the events its connection brought.
        std::shared_ptr<LedgerSyncService> ledger;
        if (m_container && isStillActive(account)) ledger = m_container->read(ledgerSyncServiceProvider);
        const quint64 pulled = co_await pullLedgerAfresh(ledger);
        if (self && m_container && isStillActive(account)) {
            ProviderContainer &container = *m_container;
            FinancialFlushScope scope;
            // Narrowed with limits: -5 becomes 0 and 3000000000 becomes 2147483647. A plain cast
            // would turn the latter into a negative id.
            scope.transactionId =
                int(std::clamp<qint64>(event.localTransactionId(), 0, std::numeric_limits<int>::max()));
            scope.sellerHash = event.sellerHash();
            scope.buyerHash = event.buyerHash();
            flushFinancialCachesAfterPull(container, ledger, pulled, scope);
            if (event.isInstallmentEvent()) bumpDutyInstallmentsGeneration(container);
            // An event that earns no notice leaves one still waiting in place.
            if (const std::optional<QString> notice =
                    realtimeNoticeFor(event, container.read(activeAccountHashProvider)))
                realtimeNoticeProvider.set(container, *notice);
        }
    } catch (...) {
    }
    if (!self) co_return;
    // Reached after a failed pull too, since the handler above swallows the error. If the flag
    // stayed up, every later event would be stored and never pulled.
    m_pullInFlight = false;
    if (m_pullPending && m_pendingEvent) {
        // Copied out first, because dropPendingEvent clears both members.
        const RealtimeEvent next = *m_pendingEvent;
        const std::optional<QString> nextAccount = m_pendingAccount;
        dropPendingEvent();
        runDetached(pullFor(next, nextAccount), QStringLiteral("realtime pull"));
    }
}

// May run twice, from the registry entry's disposal and again from the destructor; the second run
// finds nothing left to close. The callback is cleared before the delete, so aborting the socket
// cannot start the reconnect timer again.
void RealtimeService::shutdown() {
    m_reconnectTimer->stop();
    m_stableTimer->stop();
    cancelSubscription();
    dropPendingEvent();
    m_connectedHash.reset();
    if (RealtimeClient *client = m_client) {
        m_client = nullptr;
        client->clearDisconnectCallback();
        delete client; // aborts its socket
    }
}

Provider<std::shared_ptr<RealtimeService>> realtimeServiceProvider("realtimeServiceProvider", [](Ref &ref) {
    auto service = std::make_shared<RealtimeService>(&ref.container());
    // Held weakly so that the dispose callback does not itself keep the service alive.
    std::weak_ptr<RealtimeService> weak = service;
    ref.onDispose([weak] {
        if (const auto s = weak.lock()) s->shutdown();
    });
    return service;
});

Provider<std::monostate> realtimeLifecycleProvider("realtimeLifecycleProvider", [](Ref &ref) {
    const std::shared_ptr<RealtimeService> service = ref.watch(realtimeServiceProvider);
    std::weak_ptr<RealtimeService> weak = service;
    // The listeners hold the service weakly as well; once it is gone, a change does nothing.
    const auto sync = [weak] {
        if (const auto s = weak.lock()) runDetached(s->syncWithActiveAccount(), QStringLiteral("realtime sync"));
    };
    ProviderContainer &container = ref.container();
    auto handles = std::make_shared<QList<ListenerHandle>>();
    handles->append(container.listen(activeAccountHashProvider, nullptr, [sync](const auto &) { sync(); }));
    handles->append(container.listen(chatAccessTokenProvider, nullptr, [sync](const auto &) { sync(); }));
    handles->append(container.listen(apiBaseUrlProvider, nullptr, [sync](const auto &) { sync(); }));
    // A sign-out on any road (and a switch) reaches the service even when nothing in the
    // registry is invalidated.
    const QMetaObject::Connection accountNews =
        QObject::connect(&AccountEvents::instance(), &AccountEvents::activeAccountChanged, sync);
    // The sender is a shared instance and the connection has no receiver object whose end would
    // cut it, so it has to be cut by hand, as the listeners are closed.
    ref.onDispose([handles, accountNews] {
        for (ListenerHandle &handle : *handles) handle.close();
        QObject::disconnect(accountNews);
    });
    sync();
    return std::monostate();
});
