#pragma once

// The realtime service of a registry pointed at the stand-in server, with a signed-in
// buyer "B" (active) and seller "S2".

#include "support/account_store_fixture.h"
#include "sync_test_support.h"

#include "core/account/account_providers.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/realtime/realtime_client.h"
#include "core/realtime/realtime_notice.h"
#include "core/realtime/realtime_service.h"
#include "core/sync/page_sync.h"

#include <QWebSocket>

namespace synctest {

// A signed-in buyer "B" (token "tok-B") and a seller "S2" (token "tok-S2") on the stand-in
// server, the registry pointed at it, and the realtime service of that registry.
struct Realtime : LedgerFixture {
    AccountStoreFixture accounts;
    std::shared_ptr<LedgerSyncService> ledgerService;
    ProviderContainer container;
    QStringList notices;
    QList<CachedViewKey> droppedDetails;

    Realtime() {
        AccountManager &manager = AccountManager::instance();
        awaitTask(manager.init());
        // S2 goes in first. Nothing here switches accounts, and B, added last, is the one the
        // tests find active.
        awaitTask(manager.addAccount(QStringLiteral("فروشنده"), QStringLiteral("S2"), QStringLiteral("0002"),
                                     QStringLiteral("seller")));
        awaitTask(manager.saveTokens(QStringLiteral("S2"), QStringLiteral("tok-S2"), QStringLiteral("r-S2")));
        awaitTask(manager.addAccount(QStringLiteral("خریدار"), QStringLiteral("B"), QStringLiteral("0001"),
                                     QStringLiteral("buyer")));
        awaitTask(manager.saveTokens(QStringLiteral("B"), QStringLiteral("tok-B"), QStringLiteral("r-B")));
        makeService(AccountWork(QStringLiteral("B"))); // the buyer's service
        server.setWebSocketSubprotocols({RealtimeClient::kProtocol});
        const QString base = server.baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        // The inherited service pointer is empty from here on; tests go through ledgerService, the
        // same object the registry hands out.
        ledgerService = std::shared_ptr<LedgerSyncService>(std::move(service));
        std::shared_ptr<LedgerSyncService> sharedLedger = ledgerService;
        container.overrideWith(ledgerSyncServiceProvider, [sharedLedger](Ref &) { return sharedLedger; });
        // The invalidator is set for the whole process, not for this container.
        setCachedViewInvalidator(CachedView::transactionDetail,
                                 [this](ProviderContainer &, const CachedViewKey &key) { droppedDetails.append(key); });
        container.listen(realtimeNoticeProvider, nullptr, [this](const std::optional<QString> &notice) {
            if (notice) notices.append(*notice);
        });
    }
    // The invalidator captures this, so it is cleared before the list it appends to is destroyed
    // and before another test runs.
    ~Realtime() { setCachedViewInvalidator(CachedView::transactionDetail, {}); }

    // Read anew on each call, so the helpers follow the registry if its providers are invalidated.
    std::shared_ptr<RealtimeService> realtime() { return container.read(realtimeServiceProvider); }
    // Refused handshakes count too, which the back-off test relies on.
    int handshakes() const { return server.countOf(QStringLiteral("/ws/events")); }
    QWebSocket *peer() const { return server.webSockets().isEmpty() ? nullptr : server.webSockets().last().data(); }
    // Waits for both ends: the service has recorded its account and the server holds a socket to
    // send through.
    bool connected() {
        return processEventsUntil([this] { return realtime()->connectedHash().has_value() && peer(); });
    }
    // Seconds until the pending reconnect, once the service has scheduled it.
    qint64 reconnectDelay() {
        if (!processEventsUntil([this] { return realtime()->isReconnectScheduled(); })) return -1;
        // This is the clock's earliest deadline of any kind, so the result is the reconnect delay
        // only while no other timer is due sooner. -1 means that nothing was scheduled.
        const std::optional<QDateTime> next = clock.nextDeadline();
        return next ? clock.now().secsTo(*next) : -1;
    }
    // Sends the frames at once and waits until the client has passed each on.
    bool send(const QStringList &frames) {
        // Counts events, not frames: a frame the client drops, such as a pong, would leave this
        // waiting until it returns false. A connected client is required.
        qsizetype seen = 0;
        const QMetaObject::Connection c = QObject::connect(realtime()->client(), &RealtimeClient::eventReceived,
                                                           [&seen](const RealtimeEvent &) { ++seen; });
        for (const QString &frame : frames) peer()->sendTextMessage(frame);
        const bool arrived = processEventsUntil([&] { return seen == frames.size(); });
        // The lambda refers to the local counter, so the connection must not outlive this call.
        QObject::disconnect(c);
        return arrived;
    }
    bool send(const QString &frame) { return send(QStringList{frame}); }
    bool settled() {
        // Also true when no pull has begun yet, so a test that expects one after a delay first
        // waits for its request.
        return processEventsUntil([this] { return !realtime()->isPullInFlight(); }) && (processEventsFor(10), true);
    }
};

inline QString ledgerEvent(const QString &action, const QString &buyer, const QString &seller, int id = 12) {
    // The values go in unescaped, so they must not contain quotes or backslashes.
    return QStringLiteral("{\"type\":\"ledger_updated\",\"payload\":{\"ledger_action\":\"%1\",\"buyer_hash\":\"%2\","
                          "\"seller_hash\":\"%3\",\"local_transaction_id\":%4}}")
        .arg(action, buyer, seller)
        .arg(id);
}

} // namespace synctest
