// The realtime service: one connection for the active account, its back-off, and what the
// server's events make it do (ledger pull, cache flush, notice).

#include "realtime_fixture.h"
#include "support/test_registry.h"

#include "core/account/account_scope.h"
#include "support/expiring_token.h"

#include <QTest>

using namespace synctest;
using namespace std::chrono_literals;

namespace {

// A sale of two installments to "B", sold by "S".
QJsonObject twoInstallmentSale() {
    return record(1, QStringLiteral("B"), 20000,
                  QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00")),
                             installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))});
}

// The sale once the buyer declared a payment of its first installment.
QJsonObject declaredByBuyer(QJsonObject sale) {
    QJsonArray installments = sale.value(QStringLiteral("installments")).toArray();
    QJsonObject first = installments.at(0).toObject();
    first.insert(QStringLiteral("status"), QStringLiteral("declared"));
    installments.replace(0, first);
    sale.insert(QStringLiteral("installments"), installments);
    QJsonObject paid = payment(5, 1, 10000);
    paid.insert(QStringLiteral("recorded_by_role"), QStringLiteral("buyer"));
    sale.insert(QStringLiteral("payments"), QJsonArray{paid});
    return sale;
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
            << QStringLiteral(
                   "{\"type\":\"installment_paid\",\"payload\":{\"buyer_hash\":\"B\",\"local_transaction_id\":12}}")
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
        QVERIFY(r.settled()); // the connection's own pull
        const int generation = r.container.read(syncGenerationProvider);
        const int dutyGeneration = r.container.read(dutyInstallmentsGenerationProvider);
        QVERIFY(r.send(frame));
        QVERIFY(r.settled());
        QCOMPARE(r.ledgerRequests(), 2);
        if (dutyRaise == 0) {
            // Reading the event's buyer failed: the flush did not run either.
            QCOMPARE(r.container.read(syncGenerationProvider), generation);
        } else {
            QCOMPARE(r.container.read(syncGenerationProvider), generation + 1);
            QCOMPARE(r.container.read(dutyInstallmentsGenerationProvider), dutyGeneration + dutyRaise);
            QVERIFY(r.droppedDetails.contains(CachedViewKey::forTransaction(12)));
        }
        QCOMPARE(r.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        QCOMPARE(r.container.read(realtimeNoticeProvider), notice.isEmpty() ? std::nullopt : std::optional(notice));
        // The screens reading again are served the list the event's pull fetched.
        awaitTask(r.ledgerService->listTransactionsForUi());
        QCOMPARE(r.ledgerRequests(), 2);
    }

    // Nothing announces what changed while no connection stood: each connection, the first
    // one too, pulls the ledger and flushes the views as an event would, without a notice.
    // Here the buyer declares a payment while the seller's connection is down.
    void eachConnectionPullsWhatChangedMeanwhile() {
        Realtime r;
        r.ledger = {twoInstallmentSale()};
        awaitTask(r.realtime()->syncWithActiveAccount());
        QVERIFY(r.connected());
        QVERIFY(processEventsUntil([&] { return r.transaction(1).has_value(); }));
        QVERIFY(r.settled());
        QCOMPARE(r.ledgerRequests(), 1);
        QCOMPARE(r.installmentsOf(1).at(0).status, QStringLiteral("pending"));
        QCOMPARE(r.container.read(syncGenerationProvider), 1);

        r.server.dropWebSockets();
        QCOMPARE(r.reconnectDelay(), 1);
        r.ledger = {declaredByBuyer(r.ledger.at(0).toObject())};

        r.clock.advance(1s);
        QVERIFY(processEventsUntil([&] { return r.handshakes() == 2; }));
        QVERIFY(r.connected());
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 2; }));
        QVERIFY(r.settled());
        QCOMPARE(r.installmentsOf(1).at(0).status, QStringLiteral("awaiting_approval"));
        QCOMPARE(r.installmentsOf(1).at(1).status, QStringLiteral("pending"));
        QCOMPARE(r.paymentsOf(1).size(), 1);
        QCOMPARE(r.container.read(syncGenerationProvider), 2);
        QVERIFY(r.notices.isEmpty());
        // The screens reading again are served that pull's list.
        const QList<Transaction> shown = awaitTask(r.ledgerService->listTransactionsForUi());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).installments.at(0).status, InstallmentStatus::awaitingApproval);
        QCOMPARE(r.ledgerRequests(), 2);
    }

    // An event comes while a screen's read of the ledger is 2 s late: its pull asks the server
    // again instead of taking the late answer, which misses what the event announced, and the
    // screen that asked gets the announced state too.
    void anEventsPullDoesNotTakeALateReadsAnswer() {
        Realtime r;
        r.ledger = {twoInstallmentSale()};
        awaitTask(r.realtime()->syncWithActiveAccount());
        QVERIFY(r.connected());
        QVERIFY(r.settled());
        QCOMPARE(r.ledgerRequests(), 1);
        r.later();

        // The screen's read, answered with the ledger as it stands now, 2 s late.
        r.server.enqueue("GET", kLedgerPath,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), r.ledger}}).after(2s));
        auto screen = r.ledgerService->listTransactionsForUi(true);
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 2; }));

        r.ledger = {declaredByBuyer(r.ledger.at(0).toObject())};
        QVERIFY(r.send(QStringLiteral(
            "{\"type\":\"installment_declared\",\"payload\":{\"buyer_hash\":\"B\",\"local_transaction_id\":1}}")));
        // The event's pull has begun; on a busy machine it may already have had the server's
        // answer, which comes at once.
        QVERIFY(processEventsUntil([&] { return r.realtime()->isPullInFlight() || r.ledgerRequests() == 3; }));
        r.clock.advance(2s);
        QVERIFY(r.settled());
        const QList<Transaction> shown = awaitTask(std::move(screen));

        QCOMPARE(r.installmentsOf(1).at(0).status, QStringLiteral("awaiting_approval"));
        QCOMPARE(r.paymentsOf(1).size(), 1);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).installments.at(0).status, InstallmentStatus::awaitingApproval);
        const QList<Transaction> again = awaitTask(r.ledgerService->listTransactionsForUi());
        QCOMPARE(again.at(0).installments.at(0).status, InstallmentStatus::awaitingApproval);
        QCOMPARE(r.ledgerRequests(), 3);
    }

    void otherEventsChangeNothing() {
        Realtime r;
        awaitTask(r.realtime()->syncWithActiveAccount());
        QVERIFY(r.connected());
        QVERIFY(r.settled()); // the connection's own pull
        QCOMPARE(r.ledgerRequests(), 1);
        QVERIFY(
            r.send(QStringLiteral("{\"type\":\"chat_message\",\"payload\":{\"ledger_action\":\"status_updated\"}}")));
        QVERIFY(r.send(QStringLiteral("{\"type\":\"ledger\"}")));
        processEventsFor(20);
        QVERIFY(!r.realtime()->isPullInFlight());
        QCOMPARE(r.ledgerRequests(), 1);
        QCOMPARE(r.container.read(syncGenerationProvider), 1);
        QVERIFY(r.notices.isEmpty());
    }

    void eventsDuringAPullCostOneMorePullForTheLatest() {
        Realtime r;
        r.server.on("GET", kLedgerPath, [&r](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), r.ledger}}).after(2s);
        });
        awaitTask(r.realtime()->syncWithActiveAccount());
        QVERIFY(r.connected());
        // The connection's own pull.
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 1; }));
        r.clock.advance(2s);
        QVERIFY(r.settled());
        QVERIFY(r.send(ledgerEvent(QStringLiteral("transaction_synced"), QStringLiteral("B"), QStringLiteral("S"), 1)));
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 2; }));
        QVERIFY(r.send(ledgerEvent(QStringLiteral("status_updated"), QStringLiteral("B"), QStringLiteral("S"), 2)));
        QVERIFY(r.send(ledgerEvent(QStringLiteral("transaction_synced"), QStringLiteral("B"), QStringLiteral("S"), 3)));
        QVERIFY(r.send(ledgerEvent(QStringLiteral("deletion_rejected"), QStringLiteral("S"), QStringLiteral("B"), 4)));
        r.clock.advance(2s);
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 3; }));
        QCOMPARE(r.notices, QStringList{RealtimeTexts::transactionSynced});
        r.clock.advance(2s);
        QVERIFY(r.settled());
        r.clock.advance(10s);
        processEventsFor(20);
        QCOMPARE(r.ledgerRequests(), 3);
        QCOMPARE(r.notices, (QStringList{RealtimeTexts::transactionSynced, RealtimeTexts::deletionRejected}));
        QCOMPARE(r.container.read(syncGenerationProvider), 3);
        QVERIFY(r.droppedDetails.contains(CachedViewKey::forTransaction(1)));
        QVERIFY(r.droppedDetails.contains(CachedViewKey::forTransaction(4)));
        QVERIFY(!r.droppedDetails.contains(CachedViewKey::forTransaction(2)));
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
        // The last attempt's refusal may still be on its way.
        QVERIFY(processEventsUntil(
            [&] { return r.realtime()->client() == nullptr || !r.realtime()->client()->hasChannel(); }));
    }

    // The connection stands past the access token's life and drops: the next connection
    // renews the token through the requests' refresh path first and shakes hands with the
    // new one. A refresh that cannot be done (503) sends no handshake with the expired
    // token; the next try renews it.
    void aReconnectionAfterTheTokenExpiredRenewsItFirst_data() {
        QTest::addColumn<bool>("refreshFailsOnce");
        QTest::newRow("refresh answers") << false;
        QTest::newRow("refresh 503 once") << true;
    }
    void aReconnectionAfterTheTokenExpiredRenewsItFirst() {
        QFETCH(bool, refreshFailsOnce);
        Realtime r;
        const QString first = accessTokenExpiringAt(r.clock.nowUtc().addSecs(3600), QStringLiteral("first"));
        const QString renewed = accessTokenExpiringAt(r.clock.nowUtc().addSecs(3 * 3600), QStringLiteral("renewed"));
        awaitTask(AccountManager::instance().saveTokens(QStringLiteral("B"), first, QStringLiteral("r-B")));
        const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
        r.server.on("POST", refreshPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), renewed}}));
        if (refreshFailsOnce) r.server.injectFault(ServerFault::serviceUnavailable, "POST", refreshPath, 1);
        r.container.listen(realtimeLifecycleProvider, nullptr, [](std::monostate) {});
        QVERIFY(r.connected());
        QVERIFY(
            r.server.webSocketHandshakes().first().header("Sec-WebSocket-Protocol").endsWith(", " + first.toUtf8()));
        QCOMPARE(r.server.countOf(refreshPath), 0);

        r.clock.advance(2h); // the token expired an hour ago
        r.server.dropWebSockets();
        r.clock.advance(std::chrono::seconds(r.reconnectDelay()));
        if (refreshFailsOnce) {
            QVERIFY(processEventsUntil([&] { return r.server.countOf(refreshPath) == 1; }));
            const qint64 delay = r.reconnectDelay(); // tried again later, with no handshake now
            QVERIFY(delay > 0);
            QCOMPARE(r.handshakes(), 1);
            r.clock.advance(std::chrono::seconds(delay));
        }
        QVERIFY(processEventsUntil([&] { return r.handshakes() == 2; }));
        QVERIFY(r.connected());
        QCOMPARE(r.realtime()->connectedHash(), std::optional<QString>(QStringLiteral("B")));
        QVERIFY(
            r.server.webSocketHandshakes().last().header("Sec-WebSocket-Protocol").endsWith(", " + renewed.toUtf8()));
        QCOMPARE(r.server.countOf(refreshPath), refreshFailsOnce ? 2 : 1);
        QCOMPARE(r.server.requestsTo(refreshPath).last().json().toObject().value(QStringLiteral("refresh_token")),
                 QJsonValue(QStringLiteral("r-B")));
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

    // S2 becomes active while the connection of B waits for B's token: the sync that the
    // switch asks for joins the running one, which starts again for S2 instead of opening
    // B's connection under S2.
    void aSwitchDuringTheTokenReadConnectsTheNewAccount() {
        Realtime r;
        r.accounts.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
        const int readsBefore = r.accounts.secrets.reads;
        r.container.listen(realtimeLifecycleProvider, nullptr, [](std::monostate) {});
        QVERIFY(processEventsUntil([&] { return r.accounts.secrets.reads > readsBefore; }));
        awaitTask(AccountManager::instance().switchTo(QStringLiteral("S2")));
        r.accounts.secrets.release();

        QVERIFY(processEventsUntil(
            [&] { return r.realtime()->connectedHash() == std::optional<QString>(QStringLiteral("S2")) && r.peer(); }));
        for (const RecordedRequest &handshake : r.server.webSocketHandshakes())
            QVERIFY(handshake.header("Sec-WebSocket-Protocol").endsWith(", tok-S2"));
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
