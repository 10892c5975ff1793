// The realtime service: one connection for the active account, its back-off, and what the
// server's events make it do (ledger pull, cache flush, notice).

#include "sync_test_support.h"
#include "support/account_store_fixture.h"
#include "support/test_registry.h"

#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/realtime/realtime_client.h"
#include "core/realtime/realtime_notice.h"
#include "core/realtime/realtime_service.h"
#include "core/sync/page_sync.h"

#include <QTest>
#include <QWebSocket>

using namespace synctest;
using namespace std::chrono_literals;

namespace {

// A signed-in buyer "B" (token "tok-B") and a seller "S2" (token "tok-S2") on the stand-in
// server, the registry pointed at it, and the realtime service of that registry.
struct Realtime : LedgerFixture {
    AccountStoreFixture accounts;
    std::shared_ptr<LedgerSyncService> ledgerService;
    ProviderContainer container;
    QStringList notices;
    QList<CachedViewKey> droppedDetails;

    Realtime() {
        server.setWebSocketSubprotocols({RealtimeClient::kProtocol});
        const QString base = server.baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        ledgerService = std::shared_ptr<LedgerSyncService>(std::move(service));
        std::shared_ptr<LedgerSyncService> ledger = ledgerService;
        container.overrideWith(ledgerSyncServiceProvider, [ledger](Ref &) { return ledger; });
        setCachedViewInvalidator(CachedView::transactionDetail,
                                 [this](ProviderContainer &, const CachedViewKey &key) { droppedDetails.append(key); });
        AccountManager &manager = AccountManager::instance();
        awaitTask(manager.init());
        awaitTask(manager.addAccount(QStringLiteral("فروشنده"), QStringLiteral("S2"), QStringLiteral("0002"),
                                     QStringLiteral("seller")));
        awaitTask(manager.saveTokens(QStringLiteral("S2"), QStringLiteral("tok-S2"), QStringLiteral("r-S2")));
        awaitTask(manager.addAccount(QStringLiteral("خریدار"), QStringLiteral("B"), QStringLiteral("0001"),
                                     QStringLiteral("buyer")));
        awaitTask(manager.saveTokens(QStringLiteral("B"), QStringLiteral("tok-B"), QStringLiteral("r-B")));
        container.listen(realtimeNoticeProvider, nullptr, [this](const std::optional<QString> &notice) {
            if (notice) notices.append(*notice);
        });
    }
    ~Realtime() { setCachedViewInvalidator(CachedView::transactionDetail, {}); }

    std::shared_ptr<RealtimeService> realtime() { return container.read(realtimeServiceProvider); }
    int handshakes() const { return server.countOf(QStringLiteral("/ws/events")); }
    QWebSocket *peer() const { return server.webSockets().isEmpty() ? nullptr : server.webSockets().last().data(); }
    bool connected() {
        return processEventsUntil([this] { return realtime()->connectedHash().has_value() && peer(); });
    }
    // Seconds until the pending reconnect, once the service has scheduled it.
    qint64 reconnectDelay() {
        if (!processEventsUntil([this] { return realtime()->isReconnectScheduled(); })) return -1;
        const std::optional<QDateTime> next = clock.nextDeadline();
        return next ? clock.now().secsTo(*next) : -1;
    }
    // Sends the frame to the application and waits until the client has passed it on.
    bool send(const QString &frame) {
        int seen = 0;
        const QMetaObject::Connection c = QObject::connect(realtime()->client(), &RealtimeClient::eventReceived,
                                                           [&seen](const RealtimeEvent &) { ++seen; });
        peer()->sendTextMessage(frame);
        const bool arrived = processEventsUntil([&seen] { return seen == 1; });
        QObject::disconnect(c);
        return arrived;
    }
    bool settled() {
        return processEventsUntil([this] { return !realtime()->isPullInFlight(); }) && (processEventsFor(10), true);
    }
};

QString ledgerEvent(const QString &action, const QString &buyer, const QString &seller, int id = 12) {
    return QStringLiteral("{\"type\":\"ledger_updated\",\"payload\":{\"ledger_action\":\"%1\",\"buyer_hash\":\"%2\","
                          "\"seller_hash\":\"%3\",\"local_transaction_id\":%4}}")
        .arg(action, buyer, seller)
        .arg(id);
}

} // namespace

class RealtimeServiceTest : public QObject {
    Q_OBJECT

private slots:
    void anEventPullsFlushesAndPostsItsNotice_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("dutyRaise");
        const QString b = QStringLiteral("B");
        const QString other = QStringLiteral("X");
        QTest::newRow("a new transaction for the active buyer")
            << ledgerEvent(QStringLiteral("transaction_synced"), b, other) << RealtimeTexts::transactionSynced << 1;
        QTest::newRow("a new transaction for another buyer")
            << ledgerEvent(QStringLiteral("transaction_synced"), other, b) << QString() << 1;
        QTest::newRow("a deletion request to the active buyer")
            << ledgerEvent(QStringLiteral("deletion_requested"), b, other) << RealtimeTexts::deletionRequested << 1;
        QTest::newRow("a deletion approved for the active seller")
            << ledgerEvent(QStringLiteral("deletion_approved"), other, b) << RealtimeTexts::deletionApproved << 1;
        QTest::newRow("a deletion approved for another seller")
            << ledgerEvent(QStringLiteral("deletion_approved"), b, other) << QString() << 1;
        QTest::newRow("a deletion rejected for the active seller")
            << ledgerEvent(QStringLiteral("deletion_rejected"), other, b) << RealtimeTexts::deletionRejected << 1;
        QTest::newRow("a status change for anyone")
            << ledgerEvent(QStringLiteral("status_updated"), other, other) << RealtimeTexts::statusUpdated << 1;
        QTest::newRow("a payload member of another kind: pulled and flushed, no notice")
            << QStringLiteral("{\"type\":\"ledger_updated\",\"payload\":{\"ledger_action\":\"status_updated\","
                              "\"buyer_hash\":5,\"local_transaction_id\":12}}")
            << QString() << 0;
        QTest::newRow("an installment paid: the due installments once more")
            << QStringLiteral("{\"type\":\"installment_paid\",\"payload\":{\"buyer_hash\":\"B\",\"local_transaction_id\":12}}")
            << QString() << 2;
    }
    void anEventPullsFlushesAndPostsItsNotice() {
        QFETCH(QString, frame);
        QFETCH(QString, notice);
        QFETCH(int, dutyRaise);
        Realtime r;
        awaitTask(r.realtime()->syncWithActiveAccount());
        QVERIFY(r.connected());
        QCOMPARE(r.realtime()->connectedHash(), std::optional<QString>(QStringLiteral("B")));
        QVERIFY(r.send(frame));
        QVERIFY(r.settled());
        QCOMPARE(r.ledgerRequests(), 1);
        if (dutyRaise == 0) {
            // Reading the event's buyer failed: the flush did not run either.
            QCOMPARE(r.container.read(syncGenerationProvider), 0);
        } else {
            QCOMPARE(r.container.read(syncGenerationProvider), 1);
            QCOMPARE(r.container.read(dutyInstallmentsGenerationProvider), dutyRaise);
            QVERIFY(r.droppedDetails.contains(CachedViewKey::forTransaction(12)));
        }
        QCOMPARE(r.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        QCOMPARE(r.container.read(realtimeNoticeProvider), notice.isEmpty() ? std::nullopt : std::optional(notice));
    }

    void otherEventsChangeNothing() {
        Realtime r;
        awaitTask(r.realtime()->syncWithActiveAccount());
        QVERIFY(r.connected());
        QVERIFY(r.send(QStringLiteral("{\"type\":\"chat_message\",\"payload\":{\"ledger_action\":\"status_updated\"}}")));
        QVERIFY(r.send(QStringLiteral("{\"type\":\"ledger\"}")));
        processEventsFor(20);
        QVERIFY(!r.realtime()->isPullInFlight());
        QCOMPARE(r.ledgerRequests(), 0);
        QCOMPARE(r.container.read(syncGenerationProvider), 0);
        QVERIFY(r.notices.isEmpty());
    }

    void eventsDuringAPullCostOneMorePullForTheLatest() {
        Realtime r;
        r.server.on("GET", kLedgerPath, [&r](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), r.ledger}}).after(2s);
        });
        awaitTask(r.realtime()->syncWithActiveAccount());
        QVERIFY(r.connected());
        QVERIFY(r.send(ledgerEvent(QStringLiteral("transaction_synced"), QStringLiteral("B"), QStringLiteral("S"), 1)));
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 1; }));
        QVERIFY(r.send(ledgerEvent(QStringLiteral("status_updated"), QStringLiteral("B"), QStringLiteral("S"), 2)));
        QVERIFY(r.send(ledgerEvent(QStringLiteral("transaction_synced"), QStringLiteral("B"), QStringLiteral("S"), 3)));
        QVERIFY(r.send(ledgerEvent(QStringLiteral("deletion_rejected"), QStringLiteral("S"), QStringLiteral("B"), 4)));
        r.clock.advance(2s);
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 2; }));
        QCOMPARE(r.notices, QStringList{RealtimeTexts::transactionSynced});
        r.clock.advance(2s);
        QVERIFY(r.settled());
        r.clock.advance(10s);
        processEventsFor(20);
        QCOMPARE(r.ledgerRequests(), 2);
        QCOMPARE(r.notices, (QStringList{RealtimeTexts::transactionSynced, RealtimeTexts::deletionRejected}));
        QCOMPARE(r.container.read(syncGenerationProvider), 2);
        QVERIFY(r.droppedDetails.contains(CachedViewKey::forTransaction(1)));
        QVERIFY(r.droppedDetails.contains(CachedViewKey::forTransaction(4)));
        QVERIFY(!r.droppedDetails.contains(CachedViewKey::forTransaction(2)));
    }

    // The socket drops and comes back; an event's pull then meets a server fault: the local
    // ledger stays as it was and no pull stays running; the next event's pull brings the
    // server's row, once.
    void aDroppedSocketAndAFaultyPullLoseNothing_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("500") << int(ServerFault::internalError);
        QTest::newRow("502") << int(ServerFault::badGateway);
        QTest::newRow("503") << int(ServerFault::serviceUnavailable);
        QTest::newRow("401") << int(ServerFault::unauthorized);
        QTest::newRow("hang") << int(ServerFault::hang);
        QTest::newRow("closed mid-body") << int(ServerFault::closeMidBody);
        QTest::newRow("malformed JSON") << int(ServerFault::malformedJson);
        QTest::newRow("truncated JSON") << int(ServerFault::truncatedJson);
    }
    void aDroppedSocketAndAFaultyPullLoseNothing() {
        QFETCH(int, fault);
        Realtime r;
        r.ledger = {record(1, QStringLiteral("B"), 10000)};
        awaitTask(r.realtime()->syncWithActiveAccount());
        QVERIFY(r.connected());
        r.server.dropWebSockets();
        QCOMPARE(r.reconnectDelay(), 1);
        r.clock.advance(1s);
        QVERIFY(processEventsUntil([&] { return r.handshakes() == 2; }));
        QVERIFY(r.connected());

        r.server.injectFault(ServerFault(fault), "GET", kLedgerPath, 1);
        const QString event = ledgerEvent(QStringLiteral("status_updated"), QStringLiteral("B"), QStringLiteral("S"), 1);
        QVERIFY(r.send(event));
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 1; }));
        // A hanging pull ends at its reply's time-out (well past it here, in steps).
        for (int step = 0; step < 40 && r.realtime()->isPullInFlight(); ++step) {
            processEventsFor(5);
            if (ServerFault(fault) == ServerFault::hang) r.clock.advance(5s);
        }
        QVERIFY(r.settled());
        QVERIFY(r.transactions().isEmpty());

        QVERIFY(r.peer());
        QVERIFY(r.send(event));
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 2; }));
        QVERIFY(r.settled());
        QCOMPARE(r.transactions().size(), 1);
        QVERIFY(r.send(event));
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 3; }));
        QVERIFY(r.settled());
        QCOMPARE(r.transactions().size(), 1);
        QCOMPARE(r.installmentsOf(r.transactions().constFirst().id).size(), 1);
    }

    void failedHandshakesBackOffUpTo30s() {
        Realtime r;
        r.server.rejectWebSockets(503);
        awaitTask(r.realtime()->syncWithActiveAccount());
        QList<qint64> delays;
        for (int attempt = 1; attempt <= 7; ++attempt) {
            QCOMPARE(r.handshakes(), attempt);
            const qint64 delay = r.reconnectDelay();
            delays.append(delay);
            r.clock.advance(std::chrono::seconds(delay));
            QVERIFY(processEventsUntil([&] { return r.handshakes() == attempt + 1; }));
        }
        QCOMPARE(delays, (QList<qint64>{1, 2, 4, 8, 16, 30, 30}));
        QVERIFY(r.realtime()->client() == nullptr || !r.realtime()->client()->hasChannel());
    }

    void theCountStartsAgainOnlyAfter30sConnected() {
        Realtime r;
        r.server.rejectWebSockets(503);
        awaitTask(r.realtime()->syncWithActiveAccount());
        r.clock.advance(std::chrono::seconds(r.reconnectDelay())); // 1 s, second attempt
        QVERIFY(processEventsUntil([&] { return r.handshakes() == 2; }));
        r.server.rejectWebSockets(0);
        r.clock.advance(std::chrono::seconds(r.reconnectDelay())); // 2 s, the third attempt connects
        QVERIFY(r.connected());
        QCOMPARE(r.realtime()->reconnectAttempts(), 2);

        // A drop 10 s in keeps the count: 4 s.
        r.clock.advance(10s);
        r.peer()->close();
        QCOMPARE(r.reconnectDelay(), 4);
        r.clock.advance(4s);
        QVERIFY(processEventsUntil([&] { return r.handshakes() == 4; }));
        QVERIFY(r.connected());

        // After 30 s connected a drop reconnects after 1 s.
        r.clock.advance(30s);
        QCOMPARE(r.realtime()->reconnectAttempts(), 0);
        r.peer()->close();
        QCOMPARE(r.reconnectDelay(), 1);
        r.clock.advance(1s);
        QVERIFY(processEventsUntil([&] { return r.handshakes() == 5; }));
        QVERIFY(r.connected());
    }

    void anAccountSwitchMovesTheConnectionAndSignOutEndsIt() {
        Realtime r;
        r.container.listen(realtimeLifecycleProvider, nullptr, [](std::monostate) {}); // as the root view's watcher
        QVERIFY(r.connected());
        QCOMPARE(r.handshakes(), 1);
        QVERIFY(r.server.webSocketHandshakes().first().header("Sec-WebSocket-Protocol").endsWith(", tok-B"));
        QPointer<QWebSocket> first = r.peer();

        awaitTask(AccountManager::instance().switchTo(QStringLiteral("S2")));
        invalidateAccountScopedProviders(r.container);
        QVERIFY(processEventsUntil([&] {
            return r.realtime()->connectedHash() == std::optional<QString>(QStringLiteral("S2")) && r.handshakes() == 2;
        }));
        QVERIFY(processEventsUntil([&] { return !first || first->state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(r.server.webSocketHandshakes().last().header("Sec-WebSocket-Protocol").endsWith(", tok-S2"));
        QPointer<QWebSocket> second = r.peer();

        // Signing out ends it, also where nothing in the registry is invalidated.
        awaitTask(AccountManager::instance().signOut(QStringLiteral("S2")));
        QVERIFY(processEventsUntil([&] { return !r.realtime()->client(); }));
        QVERIFY(processEventsUntil([&] { return !second || second->state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(!r.realtime()->connectedHash());
        QVERIFY(!r.realtime()->isReconnectScheduled());
        r.clock.advance(120s);
        processEventsFor(20);
        QCOMPARE(r.handshakes(), 2);
        QVERIFY(!r.realtime()->client());
    }
};

TESSARO_TEST(RealtimeServiceTest)
#include "realtime_service_test.moc"
