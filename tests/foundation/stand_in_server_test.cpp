/*
 * Drives StandInServer with real Qt clients over a local connection and checks both what the
 * client sees and what the server logged. Each test starts from a fresh listening server, scripts
 * its routes, faults or WebSocket rules, sends requests, and then compares replies with the
 * server's request log. Waiting goes through QCoro::waitFor or processEventsUntil, which keep the
 * event loop running so that socket events are delivered while the test waits. Where an answer is
 * delayed, a ManualClock decides when it becomes due.
 */
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroWebSocket>
#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

using namespace std::chrono_literals;

class StandInServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so routes, queued answers,
    // faults and logs from one case cannot reach the next. If listening fails here, the test
    // function itself is not run.
    void init() {
        server = std::make_unique<StandInServer>();
        QVERIFY(server->listen());
    }
    // Runs after the test function has returned, so its local clients and replies are destroyed
    // before the server they talk to.
    void cleanup() { server.reset(); }

    void answersScriptedJsonAndLogsTheRequest() {
        server->on("POST", QStringLiteral("/api/v1/things"),
                   ScriptedResponse::json(QJsonObject{{QStringLiteral("id"), 5}}, 201).withHeader("X-Trace", "t1"));
        QNetworkAccessManager nam;
        // The route was registered without a query, so the match is expected to go by path alone;
        // q is percent-encoded UTF-8.
        QNetworkRequest request(server->url(QStringLiteral("/api/v1/things?q=%D8%B3%D9%84%D8%A7%D9%85&page=2")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("X-Device-ID", "dev-1");
        std::unique_ptr<QNetworkReply> reply(nam.post(request, QByteArray(R"({"name":"علی"})")));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());

        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(reply->rawHeader("X-Trace"), QByteArray("t1"));
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("id")).toInt(), 5);

        const auto log = server->requestsTo(QStringLiteral("/api/v1/things"), "POST");
        // A failed QCOMPARE returns from the test, so log[0] below is not read from an empty list.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("سلام"));
        QCOMPARE(log[0].query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
        // Sent as X-Device-ID and looked up in lower case: header names compare without regard to
        // case.
        QCOMPARE(log[0].header("x-device-id"), QByteArray("dev-1"));
        QCOMPARE(log[0].json().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("علی"));
    }

    void queuedAnswersComeFirstThenTheStandingRoute() {
        server->on("GET", QStringLiteral("/api/v1/items/*"), ScriptedResponse::json(QJsonObject{}, 200));
        server->enqueue("GET", QStringLiteral("/api/v1/items/*"),
                        ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("x")}}, 500));
        QNetworkAccessManager nam;
        QList<int> statuses;
        // The first pass takes the queued 500; the second finds the queue used up and falls back
        // to the standing 200, giving {500, 200}.
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<QNetworkReply> reply(
                nam.get(QNetworkRequest(server->url(QStringLiteral("/api/v1/items/7")))));
            QCoro::waitFor(qCoro(reply.get()).waitForFinished());
            statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        }
        QCOMPARE(statuses, (QList<int>{500, 200}));
        // A path that matches no route is answered with 404 rather than left waiting.
        std::unique_ptr<QNetworkReply> missing(nam.get(QNetworkRequest(server->url(QStringLiteral("/nowhere")))));
        QCoro::waitFor(qCoro(missing.get()).waitForFinished());
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }

    void delayedAnswerFollowsTheManualClock() {
        ManualClock clock;
        server->on("GET", QStringLiteral("/slow"), ScriptedResponse::text("late").after(30s));
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server->url(QStringLiteral("/slow")))));
        // The clock may move only once the server has counted the request; time advanced before
        // its arrival would not count towards the 30 s delay.
        QVERIFY(processEventsUntil([&] { return server->countOf(QStringLiteral("/slow")) == 1; }));
        clock.advance(29s);
        QCOMPARE(clock.activeTimers(), 1); // the answer still waits for its time
        QVERIFY(!reply->isFinished());
        // 29 s + 1 s reaches the delay exactly. The answer still has to cross the socket, hence
        // the wait for events afterwards.
        clock.advance(1s);
        QVERIFY(processEventsUntil([&] { return reply->isFinished(); }));
        QCOMPARE(reply->readAll(), QByteArray("late"));
    }

    void lateOrMissingAnswerRunsIntoTheClientTimeout_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silence") << true;
        QTest::newRow("answer delayed past the time-out") << false;
    }
    void lateOrMissingAnswerRunsIntoTheClientTimeout() {
        QFETCH(bool, silent);
        ManualClock clock; // the delayed answer waits for clock time that never comes
        server->on("GET", QStringLiteral("/late"),
                   silent ? ScriptedResponse::silence() : ScriptedResponse::text("late").after(30s));
        QNetworkAccessManager nam;
        QNetworkRequest request(server->url(QStringLiteral("/late")));
        // Long enough for a loaded machine to deliver the request before the client gives up.
        request.setTransferTimeout(250);
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        // Qt reports an expired transfer timeout with the same code as an aborted request.
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        // Shows that the request did arrive, so the cancellation comes from the missing answer and
        // not from a failed connection.
        QCOMPARE(server->countOf(QStringLiteral("/late")), 1);
    }

    // A body length the server cannot honour is refused at once and the connection closed;
    // a negative one used to spin the server on the same bytes for good.
    void unusableContentLengthIsRefused_data() {
        QTest::addColumn<QByteArray>("length");
        QTest::newRow("negative") << QByteArray("-1000");
        QTest::newRow("beyond any body") << QByteArray("1099511627776");
    }
    void unusableContentLengthIsRefused() {
        QFETCH(QByteArray, length);
        server->on("POST", QStringLiteral("/echo"), ScriptedResponse::json(QJsonObject{}));
        // A raw socket sends the head exactly as written, including a Content-Length that does not
        // match the three body bytes.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(processEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\nabc");
        QByteArray answer;
        // Reads on each poll until the server closes the connection; the closing is part of what
        // is tested, so a 400 on a connection left open fails.
        QVERIFY(processEventsUntil([&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }));
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
        // The refused request does not count as a request to the route, although the route exists.
        QCOMPARE(server->countOf(QStringLiteral("/echo")), 0);
    }

    void webSocketWithChosenSubprotocol() {
        server->setWebSocketSubprotocols({QStringLiteral("tessaro.jwt")});
        server->allowWebSocketPath(QStringLiteral("/ws/"));
        connect(server.get(), &StandInServer::webSocketMessage, this, [](QWebSocket *socket, const QString &message) {
            socket->sendTextMessage(QStringLiteral("echo:") + message);
        });

        QWebSocket client;
        QWebSocketHandshakeOptions options;
        // The client offers two names and the server accepts the one it was given, which leaves
        // the second free to carry a value to the server.
        options.setSubprotocols({QStringLiteral("tessaro.jwt"), QStringLiteral("token-abc")});
        QString reply;
        connect(&client, &QWebSocket::textMessageReceived, this, [&](const QString &m) { reply = m; });
        client.open(QNetworkRequest(server->wsUrl(QStringLiteral("/ws/events"))), options);
        QVERIFY(processEventsUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
        QCOMPARE(client.subprotocol(), QStringLiteral("tessaro.jwt"));
        client.sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
        // The echo prefix makes the reply non-empty, so an empty string can stand for "nothing
        // received yet".
        QVERIFY(processEventsUntil([&] { return !reply.isEmpty(); }));
        QCOMPARE(reply, QStringLiteral(R"(echo:{"type":"ping"})"));

        const auto handshakes = server->webSocketHandshakes();
        QCOMPARE(handshakes.size(), 1);
        QCOMPARE(handshakes[0].path, QStringLiteral("/ws/events"));
        // The logged handshake keeps the client's full offer, including the name that was not
        // chosen.
        QVERIFY(handshakes[0].header("Sec-WebSocket-Protocol").contains("token-abc"));
        client.close();
    }

    void faultsApplyToTheirRequestsAndWearOff() {
        server->on("GET", QStringLiteral("/data"),
                   ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), QJsonArray{1, 2, 3}}}));
        // Three faults with a count of 1 each are used up in the order they were injected, one per
        // request. The last one matches through wildcards for both method and path. The fourth
        // request finds no fault left and gets the scripted answer.
        server->injectFault(ServerFault::serviceUnavailable, "GET", QStringLiteral("/data"), 1);
        server->injectFault(ServerFault::closeMidBody, "GET", QStringLiteral("/data"), 1);
        server->injectFault(ServerFault::truncatedJson, "*", QStringLiteral("/da*"), 1);
        QNetworkAccessManager nam;
        // Condenses one request into "status body", with the body cut to 14 characters, or
        // "closed" when the connection ended early.
        const auto get = [&] {
            auto *reply = nam.get(QNetworkRequest(server->url(QStringLiteral("/data"))));
            QCoro::waitFor(qCoro(reply).waitForFinished());
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Qt now and then finishes a reply whose connection closed halfway through the body
            // without an error: what came is then shorter than the head announced.
            const QByteArray received = reply->readAll();
            bool announced = false;
            const qlonglong length = reply->rawHeader("Content-Length").toLongLong(&announced);
            // The second condition covers a reply without an error: with 17 bytes announced and 8
            // received it still counts as closed. A missing or unreadable length leaves announced
            // false.
            const bool closed = reply->error() == QNetworkReply::RemoteHostClosedError ||
                                (announced && received.size() < length);
            const QByteArray body = closed ? QByteArray("closed") : received;
            reply->deleteLater();
            return QString::number(status) + u' ' + QString::fromUtf8(body.left(14));
        };
        QCOMPARE(get(), QStringLiteral("503 <html><head><t"));
        // The status is cut off before comparing, so this checks the early closing alone.
        QCOMPARE(get().section(u' ', 1), QStringLiteral("closed"));
        // The whole body {"items":[1,2,3]} has 17 characters and 8 of them arrive. It does not
        // read as "closed", so the announced length has to agree with the shortened body.
        QCOMPARE(get(), QStringLiteral("200 {\"items\""));
        QCOMPARE(get(), QStringLiteral("200 {\"items\":[1,2,"));
        // Requests that met a fault are counted like the others.
        QCOMPARE(server->countOf(QStringLiteral("/data")), 4);
    }

    void droppedWebSocketsCloseWithoutAHandshake() {
        QWebSocket client;
        client.open(QNetworkRequest(server->wsUrl(QStringLiteral("/ws/events"))));
        // No path was allowed and no subprotocol set in this test, and the connection is still
        // accepted.
        QVERIFY(processEventsUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
        server->dropWebSockets(true);
        QVERIFY(processEventsUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
        // While the switch is on, a new connection is dropped as soon as it is made.
        client.open(QNetworkRequest(server->wsUrl(QStringLiteral("/ws/events"))));
        // One handshake is from the first connection; the second proves that the new attempt
        // reached the server. Waiting for the unconnected state alone would also pass if the
        // attempt had failed earlier.
        QVERIFY(processEventsUntil([&] { return server->webSocketHandshakes().size() == 2; }));
        QVERIFY(processEventsUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    }

private:
    std::unique_ptr<StandInServer> server;
};

TESSARO_TEST(StandInServerTest)
#include "stand_in_server_test.moc"
