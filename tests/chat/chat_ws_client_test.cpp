#include "chat_fixture.h"

#include "core/connectivity/connectivity_service.h"
#include "features/chat/data/chat_ws_client.h"
#include "support/fake_connectivity.h"

#include <QTest>
#include <QWebSocket>

using namespace chattest;

namespace {

// The blank and the plus sign are characters that careless query encoding would change on the way.
QCoro::Task<std::optional<QString>> tokenWithBlank() { co_return QStringLiteral("tok 1+2"); }

// No value at all, which differs from an empty token.
QCoro::Task<std::optional<QString>> noToken() { co_return std::nullopt; }

// A room client on the stand-in server, with the connectivity and the clock in the test's hands.
struct Room {
    ChatEnvironment env;
    FakeConnectivity connectivity;
    StandInServer server;
    std::unique_ptr<ChatWsClient> client;
    QList<ChatWsStatus> statuses;
    QList<ChatWsEvent> events;
    bool ended = false;

    // The signals are connected before any test can call connect(), so the lists hold every status
    // and event from the first one on. The room id 12 reappears in the expected paths.
    explicit Room(ChatWsClient::TokenSource token = tokenWithBlank) {
        ConnectivityService::setInstance(&connectivity);
        server.listen();
        client = std::make_unique<ChatWsClient>(12, server.baseUrl().toString(), token);
        QObject::connect(client.get(), &ChatWsClient::statusChanged, [this](ChatWsStatus s) { statuses.append(s); });
        QObject::connect(client.get(), &ChatWsClient::eventReceived,
                         [this](const ChatWsEvent &e) { events.append(e); });
        QObject::connect(client.get(), &ChatWsClient::streamsClosed, [this] { ended = true; });
    }
    ~Room() {
        // The client is declared before the lists its lambdas append to, so by default it would
        // outlive them. Destroying it here keeps a late signal from touching a dead list, and also
        // lets it go before its connectivity service is detached.
        client.reset();
        ConnectivityService::setInstance(nullptr);
    }

    // Counts over the whole life of the server, so tests compare the number before and after a
    // step.
    int attempts() const {
        int n = 0;
        for (const RecordedRequest &r : server.requests())
            if (r.path.startsWith(QLatin1String("/ws/chat/"))) ++n;
        return n;
    }
    // Looks at the latest status only and returns at once when it already matches. To wait for the
    // same status again, the step before must first have moved the client to another one.
    bool waitFor(ChatWsStatus status) {
        return processEventsUntil([&] { return client->lastStatus() == status; });
    }
    // Seconds until the pending retry.
    qint64 retryDelay() const {
        // Reads the earliest deadline on the manual clock; -1 means that no timer is pending.
        const std::optional<QDateTime> next = env.clock.nextDeadline();
        return next ? env.clock.now().secsTo(*next) : -1;
    }
};

} // namespace

class ChatWsClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void socketAddresses_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        // The scheme turns from https into wss and no port is added.
        QTest::newRow("https without port") << QStringLiteral("https://api.tessaro.ir") << QStringLiteral("t0k")
                                            << QStringLiteral("wss://api.tessaro.ir/ws/chat/12?token=t0k");
        QTest::newRow("http with port") << QStringLiteral("http://10.0.0.2:8000") << QStringLiteral("t0k")
                                        << QStringLiteral("ws://10.0.0.2:8000/ws/chat/12?token=t0k");
        // Only the scheme, host and port of the base count; /api/v1/ and ?x=1 must not leak into
        // the socket address.
        QTest::newRow("path and query of the base dropped")
            << QStringLiteral("https://api.tessaro.ir/api/v1/?x=1") << QStringLiteral("t0k")
            << QStringLiteral("wss://api.tessaro.ir/ws/chat/12?token=t0k");
        QTest::newRow("a WebSocket base as it is") << QStringLiteral("wss://chat.tessaro.ir") << QStringLiteral("t0k")
                                                   << QStringLiteral("wss://chat.tessaro.ir/ws/chat/12?token=t0k");
        // A raw & would end the token early, and servers often read a raw + as a blank, so both
        // have to be percent-encoded.
        QTest::newRow("token encoded") << QStringLiteral("https://api.tessaro.ir") << QStringLiteral("a+b/c=&d e")
                                       << QStringLiteral("wss://api.tessaro.ir/ws/chat/12?token=a%2Bb%2Fc%3D%26d%20e");
    }
    void socketAddresses() {
        QFETCH(QString, base);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        // Compared fully encoded because the default form of toString() would show %20 as a blank
        // again.
        QCOMPARE(ChatWsClient::socketUrl(base, 12, token).toString(QUrl::FullyEncoded), expected);
    }

    void frames_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sender");
        // In both number columns -1 stands for a missing value.
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("upTo");
        // The reader counts as the sender, and up_to is accepted as text: "41" becomes 41.
        QTest::newRow("read receipt") << QStringLiteral("{\"type\":\"read\",\"reader_hash\":\"r1\",\"up_to\":\"41\"}")
                                      << true << QStringLiteral("read") << QStringLiteral("r1") << qint64(-1)
                                      << qint64(41);
        // A missing type means "message", the number 7 becomes the text "7", and blanks around a
        // textual id are ignored.
        QTest::newRow("no type, id as text")
            << QStringLiteral("{\"body\":\"hi\",\"from\":7,\"id\":\" 7 \"}") << true << QStringLiteral("message")
            << QStringLiteral("7") << qint64(7) << qint64(-1);
        // A null sender_hash counts as missing, so from is used instead. The fraction is cut off,
        // not rounded: 3.9 gives 3.
        QTest::newRow("sender before from")
            << QStringLiteral("{\"type\":\"message\",\"sender_hash\":null,\"from\":\"f\",\"up_to_message_id\":3.9}")
            << true << QStringLiteral("message") << QStringLiteral("f") << qint64(-1) << qint64(3);
        QTest::newRow("not JSON") << QStringLiteral("hello") << false << QString() << QString() << qint64(-1)
                                  << qint64(-1);
        QTest::newRow("not an object") << QStringLiteral("[1]") << false << QString() << QString() << qint64(-1)
                                       << qint64(-1);
        // A type or body that is not a text voids the whole frame, whereas a numeric sender is
        // converted.
        QTest::newRow("type not a text") << QStringLiteral("{\"type\":3}") << false << QString() << QString()
                                         << qint64(-1) << qint64(-1);
        QTest::newRow("body not a text") << QStringLiteral("{\"body\":{}}") << false << QString() << QString()
                                         << qint64(-1) << qint64(-1);
    }
    void frames() {
        QFETCH(QString, frame);
        QFETCH(bool, read);
        QFETCH(QString, type);
        QFETCH(QString, sender);
        QFETCH(qint64, id);
        QFETCH(qint64, upTo);
        const std::optional<ChatWsEvent> event = ChatWsEvent::fromFrame(frame);
        QCOMPARE(event.has_value(), read);
        // For a rejected frame the other columns are only fillers.
        if (!event) return;
        QCOMPARE(event->type, type);
        QCOMPARE(event->senderHash.value_or(QString()), sender);
        QCOMPARE(event->id.value_or(-1), id);
        QCOMPARE(event->upToMessageId.value_or(-1), upTo);
    }

    void aConnectionTurnsFramesIntoEvents() {
        Room room;
        awaitTask(room.client->connect());
        QVERIFY(room.waitFor(ChatWsStatus::connected));
        // The exact list also rules out repeated or extra statuses.
        QCOMPARE(room.statuses, (QList<ChatWsStatus>{ChatWsStatus::connecting, ChatWsStatus::connected}));
        QCOMPARE(room.server.webSocketHandshakes().size(), 1);
        const RecordedRequest handshake = room.server.webSocketHandshakes().first();
        QCOMPARE(handshake.path, QStringLiteral("/ws/chat/12"));
        QCOMPARE(handshake.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded),
                 QStringLiteral("tok 1+2"));
        // The token travels in the query only, not as a subprotocol.
        QVERIFY(!handshake.hasHeader("Sec-WebSocket-Protocol"));

        QWebSocket *peer = room.server.webSockets().last();
        // The binary frame and the broken text go first on purpose. Messages arrive in order, so
        // if either one produced an event, it would take the first place and the checks on body
        // and id would fail.
        peer->sendBinaryMessage("{\"type\":\"message\"}");
        peer->sendTextMessage(QStringLiteral("not json"));
        peer->sendTextMessage(
            QStringLiteral("{\"type\":\"message\",\"body\":\"SIG:AA==\",\"sender_hash\":\"b\",\"id\":5}"));
        peer->sendTextMessage(QStringLiteral("{\"type\":\"read\",\"reader\":\"b\",\"up_to_message_id\":5}"));
        QVERIFY(processEventsUntil([&] { return room.events.size() == 2; }));
        // The body arrives as sent, with its prefix still on it.
        QCOMPARE(room.events.at(0).body, std::optional<QString>(QStringLiteral("SIG:AA==")));
        QCOMPARE(room.events.at(0).id, std::optional<qint64>(5));
        QCOMPARE(room.events.at(1).type, QStringLiteral("read"));
        QCOMPARE(room.server.receivedMessages().size(), 0); // the client only listens

        awaitTask(room.client->close());
        QVERIFY(room.ended);
    }

    void retriesWaitLongerUpToThirtySecondsAndStartOverAfterAConnection() {
        Room room;
        room.server.rejectWebSockets(403);
        awaitTask(room.client->connect());
        // The wait doubles after each failure, and the sixth would be 32 seconds but is capped at
        // 30.
        const QList<qint64> expected{1, 2, 4, 8, 16, 30, 30};
        QList<qint64> waits;
        for (qint64 wait : expected) {
            QVERIFY(room.waitFor(ChatWsStatus::reconnecting));
            // The delay is read before the clock moves; advancing by exactly that much then makes
            // the retry due.
            waits.append(room.retryDelay());
            room.env.clock.advance(std::chrono::seconds(wait));
        }
        QCOMPARE(waits, expected);
        // Doubling a hundred times would overflow an integer, so the cap has to hold for large
        // counts too.
        QCOMPARE(ChatWsClient::reconnectDelay(100), std::chrono::seconds(30));

        // The last advance in the loop started one more attempt, which has to fail before the
        // server begins to accept.
        QVERIFY(room.waitFor(ChatWsStatus::reconnecting));
        room.server.rejectWebSockets(0);
        room.env.clock.advance(std::chrono::seconds(30));
        QVERIFY(room.waitFor(ChatWsStatus::connected));
        room.server.webSockets().last()->close();
        QVERIFY(room.waitFor(ChatWsStatus::reconnecting));
        // A successful connection resets the count, so the next wait is 1 second and not 30.
        QCOMPARE(room.retryDelay(), 1);
    }

    // A missing token counts as a failed attempt: the client schedules the usual first retry
    // without contacting the server.
    void withoutATokenNoConnectionIsTried() {
        Room room(noToken);
        awaitTask(room.client->connect());
        QCOMPARE(room.statuses, (QList<ChatWsStatus>{ChatWsStatus::connecting, ChatWsStatus::reconnecting}));
        QCOMPARE(room.retryDelay(), 1);
        QCOMPARE(room.attempts(), 0);
    }

    void offlineItWaitsForTheNetworkInsteadOfATimer() {
        Room room;
        room.server.rejectWebSockets(503);
        room.connectivity.setOffline();
        awaitTask(room.client->connect());
        QVERIFY(room.waitFor(ChatWsStatus::reconnecting));
        // The first retry comes due here. With the network gone it turns into the offline status,
        // which is readable right after advance() without waiting.
        room.env.clock.advance(std::chrono::seconds(1));
        QCOMPARE(room.client->lastStatus(), std::optional<ChatWsStatus>(ChatWsStatus::offline));
        QCOMPARE(room.env.clock.activeTimers(), 0);
        const int attempts = room.attempts();
        room.env.clock.advance(std::chrono::minutes(5));
        QCOMPARE(room.attempts(), attempts);

        // Accepting has to be switched on first, because setOnline() is what sets off the next
        // attempt.
        room.server.rejectWebSockets(0);
        room.connectivity.setOnline();
        QVERIFY(room.waitFor(ChatWsStatus::connected));
        // Coming back online leads to exactly one attempt.
        QCOMPARE(room.attempts(), attempts + 1);
    }

    // Closes the client while a retry is pending, so both the old timer and a new connect() call
    // have to stay without effect.
    void aClosedClientNeverConnectsAgain() {
        Room room;
        room.server.rejectWebSockets(500);
        awaitTask(room.client->connect());
        QVERIFY(room.waitFor(ChatWsStatus::reconnecting));
        const int attempts = room.attempts();
        // Taken before close(), so the final comparison also shows that closing emits no status.
        const qsizetype statuses = room.statuses.size();
        awaitTask(room.client->close());
        QVERIFY(room.ended);
        QVERIFY(room.client->isClosed());
        room.env.clock.advance(std::chrono::minutes(1));
        awaitTask(room.client->connect());
        // Real time for a stray socket to reach the server, which the manual clock cannot provide.
        processEventsFor(50);
        QCOMPARE(room.attempts(), attempts);
        QCOMPARE(room.statuses.size(), statuses);
    }
};

TESSARO_TEST(ChatWsClientTest)
#include "chat_ws_client_test.moc"
