// The realtime client: its endpoint, its handshake, pings and the messages it turns into events.

#include "core/async/detached.h"
#include "core/exceptions/app_exceptions.h"
#include "core/realtime/realtime_client.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("eyJ.token-1");
const QString kSentinel = QStringLiteral("{\"type\":\"sentinel\"}");

// A client of the stand-in server, with the clock in the test's hands.
struct Channel {
    // Built before the client and destroyed after it. The client is never handed a clock, so its
    // timers run on this one only because it already stands when they are made.
    ManualClock clock;
    StandInServer server;
    std::unique_ptr<RealtimeClient> client;
    QList<RealtimeEvent> events;
    int ended = 0;

    Channel() {
        // Only kProtocol is offered by the server. The token travels beside it in the same header
        // but is not in this list, so it cannot be the protocol the two sides settle on.
        server.setWebSocketSubprotocols({RealtimeClient::kProtocol});
        if (!server.listen()) qFatal("the stand-in server did not start");
        client = std::make_unique<RealtimeClient>(kToken, server.baseUrl().toString());
        // Both callbacks capture this, so a Channel has to stay where it was built.
        QObject::connect(client.get(), &RealtimeClient::eventReceived,
                         [this](const RealtimeEvent &e) { events.append(e); });
        client->setDisconnectCallback([this] { ++ended; });
    }

    // The count is taken before connecting, so a second call on the same Channel waits for a new
    // socket and is not satisfied by the one that was closed: with 1 socket listed it waits for 2.
    // A failed connect leaves through awaitTask's exception, not through false.
    bool open() {
        const qsizetype before = server.webSockets().size();
        awaitTask(client->connect());
        return processEventsUntil([this, before] { return server.webSockets().size() == before + 1 && peer(); });
    }
    // The latest connection's socket, or null when there was none or the socket has been deleted
    // since. Callers that send need a successful open() first.
    QWebSocket *peer() const { return server.webSockets().isEmpty() ? nullptr : server.webSockets().last().data(); }
    // Sends the frames, then a sentinel event, and waits for the sentinel: every frame has
    // been handled by then. The sentinel itself is taken off the events.
    bool deliver(const QStringList &frames) {
        // One connection keeps its messages in order, which is why the sentinel can stand for all
        // frames before it, including those that yield no event.
        for (const QString &frame : frames) peer()->sendTextMessage(frame);
        peer()->sendTextMessage(kSentinel);
        const bool arrived = processEventsUntil(
            [this] { return !events.isEmpty() && events.last().type() == QLatin1String("sentinel"); });
        if (arrived) events.removeLast();
        return arrived;
    }
    // Counts over the whole server rather than one connection, so tests compare running totals.
    int pings() const { return int(server.receivedMessages().count(RealtimeClient::kPing)); }
};

// Text that does not parse gives an empty object and no error, so a typo in a literal shows up
// only in the checks that follow.
QJsonObject object(const char *json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

class RealtimeClientTest : public QObject {
    Q_OBJECT

private slots:
    // Host and port survive, while the base's path and query give way to /ws/events. The scheme
    // follows the base: https becomes wss, http becomes ws, and wss stays.
    void endpointOfABase_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("https with a port and a path")
            << QStringLiteral("https://api.example:8443/api") << QStringLiteral("wss://api.example:8443/ws/events");
        QTest::newRow("http without a port")
            << QStringLiteral("http://10.0.2.2/api/v1?x=1") << QStringLiteral("ws://10.0.2.2/ws/events");
        QTest::newRow("a WebSocket base")
            << QStringLiteral("wss://rt.example/") << QStringLiteral("wss://rt.example/ws/events");
    }
    void endpointOfABase() {
        QFETCH(QString, base);
        QFETCH(QString, endpoint);
        QCOMPARE(RealtimeClient::buildRealtimeUri(base).toString(), endpoint);
    }

    void theTokenTravelsAsTheSecondSubprotocolAndPingsFollowEvery25s() {
        Channel c;
        QVERIFY(c.open());
        QVERIFY(c.client->hasChannel());
        const RecordedRequest handshake = c.server.webSocketHandshakes().first();
        QCOMPARE(handshake.path, QStringLiteral("/ws/events"));
        // The comparison is exact because the order matters: the protocol's name comes first, the
        // token second. The two checks below make sure the token's place is not doubled by an
        // Authorization header or a query.
        QCOMPARE(handshake.header("Sec-WebSocket-Protocol"),
                 (RealtimeClient::kProtocol + QStringLiteral(", ") + kToken).toUtf8());
        QVERIFY(!handshake.hasHeader("Authorization"));
        QVERIFY(handshake.query.isEmpty());
        QCOMPARE(c.peer()->subprotocol(), RealtimeClient::kProtocol);

        // 24999 ms and then 1 ms pin the interval to exactly 25 s. The short real wait in between
        // gives a ping sent too early the time to reach the server and be counted.
        c.clock.advance(24999ms);
        processEventsFor(20);
        QCOMPARE(c.pings(), 0);
        c.clock.advance(1ms);
        QVERIFY(processEventsUntil([&] { return c.pings() == 1; }));
        c.clock.advance(25s);
        QVERIFY(processEventsUntil([&] { return c.pings() == 2; }));
        QCOMPARE(c.server.receivedMessages().size(), 2); // nothing but pings
    }

    void messagesBecomeEvents() {
        Channel c;
        QVERIFY(c.open());
        // As text this message would become an event. Sent ahead of the frames on the same socket,
        // it has been handled when the sentinel arrives, so the count of 3 below also shows that
        // binary messages are dropped.
        c.peer()->sendBinaryMessage("{\"type\":\"ledger_updated\"}");
        QVERIFY(c.deliver({
            QStringLiteral("{\"type\":\"pong\"}"),
            QStringLiteral("not json"),
            QStringLiteral("[1,2]"),
            QStringLiteral("{\"type\":7}"),
            QStringLiteral("{\"type\":\"ledger_updated\",\"payload\":{\"ledger_action\":\"transaction_synced\","
                           "\"buyer_hash\":\"B1\",\"local_transaction_id\":12.0},\"targets\":[\"B1\"]}"),
            QStringLiteral("{\"type\":\"installment_paid\"}"),
            QStringLiteral("{\"payload\":[1]}"),
        }));
        // Of the seven frames, the pong, the broken text, the array and the numeric type leave
        // nothing. The ledger event, the payment and the frame without a type remain, in the order
        // sent.
        QCOMPARE(c.events.size(), 3);
        const RealtimeEvent ledger = c.events[0];
        QCOMPARE(ledger.ledgerAction(), QStringLiteral("transaction_synced"));
        QCOMPARE(ledger.buyerHash(), QStringLiteral("B1"));
        QCOMPARE(ledger.sellerHash(), QString());
        QCOMPARE(ledger.localTransactionId(), 12);
        QVERIFY(ledger.isLedgerEvent() && !ledger.isInstallmentEvent());
        QCOMPARE(c.events[1].type(), QStringLiteral("installment_paid"));
        QVERIFY(c.events[1].payload().isEmpty());
        QVERIFY(c.events[1].isInstallmentEvent() && !c.events[1].isLedgerEvent());
        // A missing type is not an error, unlike a type of the wrong kind, and a payload that is
        // no object counts as empty. Together they give a default event.
        QCOMPARE(c.events[2], RealtimeEvent());
        QVERIFY(c.client->hasChannel()); // malformed messages end nothing
    }

    void aMemberOfAnotherKindFailsItsGetter() {
        const RealtimeEvent event =
            RealtimeEvent::fromJson(object("{\"type\":\"ledger_updated\",\"payload\":{\"buyer_hash\":5,"
                                           "\"seller_hash\":null,\"local_transaction_id\":-3.7}}"));
        // A payload member is checked when its getter runs, so fromJson accepted the 5. The type
        // is checked in fromJson itself, as the last line of this test shows.
        QVERIFY_THROWS_EXCEPTION(TypeError, event.buyerHash());
        QCOMPARE(event.sellerHash(), QString());
        // The fraction is cut towards zero: -3.7 gives -3, where rounding down would give -4.
        QCOMPARE(event.localTransactionId(), -3);
        QVERIFY_THROWS_EXCEPTION(TypeError, RealtimeEvent::fromJson(object("{\"type\":[\"x\"]}")));
    }

    void disconnectIsQuietAndTheServersCloseCallsBackOnce() {
        Channel c;
        QVERIFY(c.open());
        awaitTask(c.client->disconnect());
        QVERIFY(!c.client->hasChannel());
        // The old socket has to be finished before the second half opens another, since peer()
        // then means the new one.
        QVERIFY(
            processEventsUntil([&] { return !c.peer() || c.peer()->state() == QAbstractSocket::UnconnectedState; }));
        // 60 s would hold two pings at 25 s each, so none arriving shows that disconnecting
        // stopped the timer.
        c.clock.advance(60s);
        processEventsFor(20);
        QCOMPARE(c.pings(), 0);
        QCOMPARE(c.ended, 0);

        // The same client connects again: disconnect(), unlike dispose(), leaves it usable.
        QVERIFY(c.open());
        c.peer()->close();
        QVERIFY(processEventsUntil([&] { return c.ended == 1; }));
        QVERIFY(!c.client->hasChannel());
        c.clock.advance(60s);
        processEventsFor(20);
        QCOMPARE(c.pings(), 0);
        QCOMPARE(c.ended, 1);
    }

    void aRefusedOrSilentHandshakeFailsConnect() {
        Channel c;
        c.server.rejectWebSockets(403);
        QVERIFY_THROWS_EXCEPTION(RealtimeConnectionError, awaitTask(c.client->connect()));
        QVERIFY(!c.client->hasChannel());
        QCOMPARE(c.ended, 0);

        // A peer that accepts the connection and never answers the handshake.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        RealtimeClient quiet(kToken, QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        bool failed = false;
        // The pointers are parameters, not captures: a coroutine copies its parameters into its
        // own frame, while captures stay in the lambda object, which must then outlive every
        // suspension.
        auto attempt = [](RealtimeClient *client, bool *outcome) -> QCoro::Task<void> {
            try {
                co_await client->connect();
            } catch (const RealtimeConnectionError &) {
                *outcome = true;
            }
        };
        // Awaiting here would block the test, and the timeout passes only when the test itself
        // advances the clock.
        runDetached(attempt(&quiet, &failed));
        QVERIFY(processEventsUntil([&] { return silent.hasPendingConnections(); }));
        processEventsFor(20);
        QVERIFY(!failed);
        c.clock.advance(RealtimeClient::kOpenTimeout);
        QVERIFY(processEventsUntil([&] { return failed; }));
        QVERIFY(!quiet.hasChannel());
    }

    void disposeEndsTheEvents() {
        Channel c;
        QVERIFY(c.open());
        bool closed = false;
        // dispose() announces its end through this signal; the disconnect callback stays silent,
        // as it does for disconnect().
        QObject::connect(c.client.get(), &RealtimeClient::eventsClosed, [&] { closed = true; });
        awaitTask(c.client->dispose());
        QVERIFY(closed && c.client->isDisposed() && !c.client->hasChannel());
        QCOMPARE(c.ended, 0);
    }
};

TESSARO_TEST(RealtimeClientTest)
#include "realtime_client_test.moc"
