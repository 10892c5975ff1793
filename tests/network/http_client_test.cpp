/*
 * Tests HttpClient by itself, without the shared client's stages; only the last test installs
 * small ones of its own. Every client comes from plainClient, so the limits are those of
 * DioClient::baseOptions. In the tests of limits time passes only through clock.advance, while
 * sockets are real and are served by processEventsUntil; a test therefore waits until nextDeadline
 * shows the limit it means before it moves the clock. StandInServer gives scripted answers and
 * faults, and RawServer is used where single bytes must be placed in time. A call made with start
 * is watched through done and opened once with take or failureOf.
 */
#include "core/network/dio_client.h"
#include "network_fixture.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace nettest;
using namespace std::chrono_literals;

namespace {

// A bare TCP server that reads requests and writes only what the test tells it to.
class RawServer {
public:
    // One newConnection signal may stand for several waiting sockets, hence the loop. The latest
    // socket becomes the target of write; the QTcpServer stays the owner of them all.
    RawServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_socket = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { m_received += socket->readAll(); });
            }
        });
    }
    // Without a port number the system picks a free one, so url gives a usable address only after
    // this has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url(const QString &scheme, const QString &path) const {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_server.serverPort()).arg(path);
    }
    // Tells only that TCP accepted the connection; over https the handshake has still to come.
    bool hasConnection() const { return m_socket != nullptr; }
    // The blank line ends the request's head. A body may still be on its way, and since received
    // bytes are never cleared this stays true for later requests.
    bool hasRequest() const { return m_received.contains("\r\n\r\n"); }
    // Needs a connection, so tests wait for hasRequest first. The flush hands the bytes to the
    // system at once instead of leaving them for the next turn of the event loop.
    void write(const QByteArray &bytes) {
        m_socket->write(bytes);
        m_socket->flush();
    }

private:
    QTcpServer m_server;
    // Turns null by itself when the socket is deleted, so hasConnection does not report one that
    // is gone.
    QPointer<QTcpSocket> m_socket;
    QByteArray m_received;
};

// Takes the base options of the application's client but sets no stages, so no sign-in, secret
// store or connectivity is needed here.
std::shared_ptr<HttpClient> plainClient(const QString &base) {
    return std::make_shared<HttpClient>(DioClient::baseOptions(base));
}

} // namespace

// The transport under the stages: per-phase limits on the manual clock, restarted while
// data moves, per-request limits, and calls that end when their client goes away.
class HttpClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The server accepts the TCP connection but never speaks TLS, which shows that the connect
    // limit covers the handshake too. It ends at 14 + 1 = 15 s.
    void aHandshakeThatNeverEndsIsAConnectTimeOut() {
        // Without a TLS backend an https call could not even begin its handshake, and the test
        // would say nothing about the limit.
        if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
        ManualClock clock;
        RawServer raw;
        QVERIFY(raw.listen());
        auto client = plainClient(raw.url(QStringLiteral("https"), {}));
        const auto call = start(client->get(QStringLiteral("/api/v1/ping")));
        QVERIFY(processEventsUntil([&] { return raw.hasConnection(); }));
        clock.advance(14s);
        // Guards the lower edge: without this check a limit shorter than 15 s would pass the test
        // as well.
        QVERIFY(!call->done);
        clock.advance(1s);
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(failureOf(call).kind(), NetworkError::Kind::connectionTimeout);
    }

    // The receive limit bounds the silence between pieces, not the length of the whole answer.
    // Seven bytes, each 6 s after the one before, take 42 s, yet no gap reaches the limit of 8 s.
    void aTricklingAnswerIsNotCutOff() {
        ManualClock clock;
        RawServer raw;
        QVERIFY(raw.listen());
        auto client = plainClient(raw.url(QStringLiteral("http"), {}));
        RequestOptions request;
        request.path = QStringLiteral("/api/v1/ledger");
        request.receiveTimeout = 8s; // this request's own limit replaces the client's 30 s
        const auto call = start(client->fetch(request));
        QVERIFY(processEventsUntil([&] { return raw.hasRequest(); }));
        // Waits until the request's own limit is running; with the client's 30 s in force the
        // deadline would not match.
        QVERIFY(processEventsUntil([&] { return clock.nextDeadline() == clock.now().addSecs(8); }));

        const QByteArray body = "[1,2,3]";
        // The exact Content-Length lets the client end the answer at the last byte, although the
        // server never closes the connection.
        raw.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n");
        for (const char byte : body) {
            // Each step leaves 2 s of the limit. In the first round the head may still be unread,
            // but 6 s after the request is within 8 s in any case.
            clock.advance(6s);
            QVERIFY(!call->done);
            raw.write(QByteArray(1, byte));
            // Waits for the byte to arrive and restart the limit; a second step of 6 s without
            // that would add up to 12 s and end the call. The last byte finishes the call instead,
            // hence the check of done.
            QVERIFY(processEventsUntil([&] { return call->done || clock.nextDeadline() == clock.now().addSecs(8); }));
        }
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(call->take().data.toArray().size(), 3); // 42 s after the request, with an 8 s limit
    }

    // The head arrives at 5 s and moves the end from 30 s to 35 s. After 29 s more the time is 34
    // s and the call still waits, which it would not without the restart; one more second ends it.
    void aStalledAnswerEndsAtTheReceiveLimit() {
        ManualClock clock;
        RawServer raw;
        QVERIFY(raw.listen());
        auto client = plainClient(raw.url(QStringLiteral("http"), {}));
        const auto call = start(client->get(QStringLiteral("/api/v1/ledger")));
        QVERIFY(
            processEventsUntil([&] { return raw.hasRequest() && clock.nextDeadline() == clock.now().addSecs(30); }));
        clock.advance(5s);
        // The head of the answer restarts the limit; then nothing more comes.
        raw.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n");
        QVERIFY(processEventsUntil([&] { return clock.nextDeadline() == clock.now().addSecs(30); }));
        // Stops one second short of the restarted limit.
        clock.advance(29s);
        QVERIFY(!call->done);
        clock.advance(1s);
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(failureOf(call).kind(), NetworkError::Kind::receiveTimeout);
    }

    // Each row gives one whole body; the server cuts it on the first request and sends all of it
    // on the second.
    void anAnswerCutShortIsAConnectionFailure_data() {
        QTest::addColumn<bool>("bytes");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("JSON") << false << QByteArray("{\"items\":[1,2,3]}");
        QTest::newRow("raw bytes, as a download") << true << QByteArray("col_a,col_b\n1,2\n3,4\n");
        // Of a body of one byte, a cut leaves nothing, so the client sees a head that promises a
        // byte and then the end.
        QTest::newRow("raw bytes, cut before the body") << true << QByteArray("x");
        // Bodies of a megabyte and more are read a piece at a time once the reply finished.
        QByteArray rows = "col_a,col_b\n";
        // Adds lines such as "2,14" until the body holds 3 MiB, well past the size at which
        // reading in pieces begins.
        for (int i = 0; rows.size() < 3 * 1024 * 1024; ++i)
            rows += QByteArray::number(i) + ',' + QByteArray::number(i * 7) + '\n';
        QTest::newRow("raw bytes, large") << true << rows;
        QByteArray items = "{\"items\":[0";
        // Starts at 1 because the opening text already holds the 0. The closing "]}" added below
        // keeps the body, a little over 1.5 MiB, valid JSON.
        for (int i = 1; items.size() < 1536 * 1024; ++i) items += ',' + QByteArray::number(i);
        QTest::newRow("JSON, large") << false << items + "]}";
    }
    void anAnswerCutShortIsAConnectionFailure() {
        QFETCH(bool, bytes);
        QFETCH(QByteArray, body);
        ManualClock clock;
        StandInServer server;
        QVERIFY(server.listen());
        // The content type follows the row, so JSON rows pass through decoding and the others come
        // back as raw bytes.
        server.on("GET", "/api/v1/data", ScriptedResponse::bytes(body, bytes ? "text/csv" : "application/json"));
        server.injectFault(ServerFault::closeMidBody, "GET", QStringLiteral("/api/v1/data"), 1);
        auto client = plainClient(server.baseUrl().toString());
        RequestOptions request;
        request.path = QStringLiteral("/api/v1/data");
        // Raw bytes are the harder case: a cut table still looks like a shorter table, with no
        // parse error to give it away. For JSON the kind must name the connection, not a failed
        // decoding.
        request.bytesResponse = bytes;
        const auto cut = start(client->fetch(request));
        QVERIFY(processEventsUntil([&] { return cut->done; }));
        // Never a short body passed off as the whole answer.
        QCOMPARE(failureOf(cut).kind(), NetworkError::Kind::connectionError);
        // Sends the same options again with the fault used up, so a difference in the result comes
        // from the cut alone.
        const auto whole = start(client->fetch(request));
        QVERIFY(processEventsUntil([&] { return whole->done; }));
        // Compares all bytes, which for the large rows also proves that the pieces were joined in
        // order and without loss.
        QCOMPARE(whole->take().body, body);
    }

    // The server ran the route, then the connection closed before any byte of the answer.
    // Qt's HTTP layer sends such a request again on a new connection by itself; a request
    // that writes, pays or posts must reach the server once, and its caller must hear that
    // the outcome is unknown.
    void aRequestNotSafeToRepeatIsSentOnce_data() {
        // Covers the writing methods with and without a body, since a request with nothing to send
        // again is the easiest to repeat unnoticed.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("POST, a chat message")
            << QByteArray("POST") << QStringLiteral("/api/v1/chat/conversations/7/messages")
            << QByteArray("{\"body\":\"salam\"}");
        QTest::newRow("POST, a ledger payment")
            << QByteArray("POST") << QStringLiteral("/api/v1/sync/ledger/installments/payment")
            << QByteArray("{\"local_id\":3,\"installment_number\":1,\"amount_rials\":50000}");
        QTest::newRow("POST without a body")
            << QByteArray("POST") << QStringLiteral("/api/v1/notifications/sms/logs/4/resend") << QByteArray();
        QTest::newRow("PUT") << QByteArray("PUT") << QStringLiteral("/api/v1/notifications/seller-sms-copies")
                             << QByteArray("{\"enabled\":true}");
        QTest::newRow("PATCH") << QByteArray("PATCH") << QStringLiteral("/api/v1/users/me")
                               << QByteArray("{\"name\":\"x\"}");
        QTest::newRow("DELETE") << QByteArray("DELETE") << QStringLiteral("/api/v1/contacts/9") << QByteArray();
        // A paid read: the server charges the wallet for it.
        QTest::newRow("GET of a paid lookup")
            << QByteArray("GET") << QStringLiteral("/api/v1/credit/lookup/h1") << QByteArray();
    }
    void aRequestNotSafeToRepeatIsSentOnce() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        ManualClock clock;
        StandInServer server;
        QVERIFY(server.listen());
        server.on(method, path, ScriptedResponse::json(QJsonObject{{QStringLiteral("id"), 1}}, 201));
        // The fault is tied to this method and path and to one request, so the ping before and the
        // second call after it are answered normally.
        server.injectFault(ServerFault::closeBeforeAnswer, method, path, 1);
        auto client = plainClient(server.baseUrl().toString());
        // A call before keeps a connection open, as in the application.
        server.on("GET", "/api/v1/ping", ScriptedResponse::json(QJsonObject{}));
        const auto ping = start(client->get(QStringLiteral("/api/v1/ping")));
        // The ping must be finished first; only then is its connection idle and open to reuse by
        // the call under test.
        QVERIFY(processEventsUntil([&] { return ping->done; }));

        const auto call = start(client->send(method, path, {}, body));
        QVERIFY(processEventsUntil([&] { return call->done; }));
        const NetworkError error = failureOf(call);
        QCOMPARE(error.kind(), NetworkError::Kind::connectionError);
        // The route ran but its answer was lost, so the caller must not be told that nothing
        // happened.
        QVERIFY(error.outcomeUnknown());
        // A silent second try by the HTTP layer would make this 2, for example a payment booked
        // twice.
        QCOMPARE(server.countOf(path), 1);
        // value(0) gives an empty record when nothing was recorded, so a missing request fails the
        // comparison instead of reading past the list.
        QCOMPARE(server.requestsTo(path).value(0).body, body);

        // The client goes on working; the next call is the caller's own.
        const auto next = start(client->send(method, path, {}, body));
        QVERIFY(processEventsUntil([&] { return next->done; }));
        QCOMPARE(next->take().statusCode, 201);
        // One arrival from each explicit call.
        QCOMPARE(server.countOf(path), 2);
    }

    // A read may be repeated: the layer's own second try is harmless and serves the user.
    void aReadMayBeRepeated() {
        // One call, two arrivals: the first is closed without an answer, the second returns the
        // list. The paid GET above is sent only once, so the method alone does not decide whether
        // a request may be repeated.
        ManualClock clock;
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", "/api/v1/ledger", ScriptedResponse::json(QJsonArray{1, 2}));
        server.injectFault(ServerFault::closeBeforeAnswer, "GET", QStringLiteral("/api/v1/ledger"), 1);
        auto client = plainClient(server.baseUrl().toString());
        const auto call = start(client->get(QStringLiteral("/api/v1/ledger")));
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(call->take().data.toArray().size(), 2);
        QCOMPARE(server.countOf(QStringLiteral("/api/v1/ledger")), 2);
    }

    // A write whose answer does not come within its limit, or comes cut short, has an unknown
    // outcome; one refused before it could reach the server has not.
    void aLostAnswerOfAWriteIsAnUnknownOutcome() {
        // Goes through three endings in turn: an answer that is too late, an answer cut short, and
        // a connection that is refused. Only the first two leave the outcome open.
        ManualClock clock;
        StandInServer server;
        QVERIFY(server.listen());
        const QString path = QStringLiteral("/api/v1/credit/payment-declaration");
        // Due at 40 s, behind the 30 s limit, so the client gives up while the server already has
        // the write.
        server.on("POST", path, ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}}).after(40s));
        auto client = plainClient(server.baseUrl().toString());
        const auto late = start(client->send("POST", path, {}, QByteArray("{}")));
        // Requires both the recorded request and the running receive limit, so that the time-out
        // falls after the write has arrived.
        QVERIFY(processEventsUntil(
            [&] { return server.countOf(path) == 1 && clock.nextDeadline() == clock.now().addSecs(30); }));
        clock.advance(30s);
        QVERIFY(processEventsUntil([&] { return late->done; }));
        QCOMPARE(failureOf(late).kind(), NetworkError::Kind::receiveTimeout);
        QVERIFY(failureOf(late).outcomeUnknown());

        // Replaces the late route, so that the cut and not the delay ends the next call.
        server.on("POST", path, ScriptedResponse::json(QJsonObject{{QStringLiteral("declared"), true}}));
        server.injectFault(ServerFault::closeMidBody, "POST", path, 1);
        const auto cut = start(client->send("POST", path, {}, QByteArray("{}")));
        QVERIFY(processEventsUntil([&] { return cut->done; }));
        // The kind is that of a broken connection, as in the third case; only outcomeUnknown tells
        // the two apart.
        QCOMPARE(failureOf(cut).kind(), NetworkError::Kind::connectionError);
        QVERIFY(failureOf(cut).outcomeUnknown());

        // Nobody listens here: the request never left.
        const quint16 port = server.port();
        // The port is read before closing, since a closed server no longer has one to report.
        server.close();
        auto closed = plainClient(QStringLiteral("http://127.0.0.1:%1").arg(port));
        const auto refused = start(closed->send("POST", path, {}, QByteArray("{}")));
        QVERIFY(processEventsUntil([&] { return refused->done; }));
        QCOMPARE(failureOf(refused).kind(), NetworkError::Kind::connectionError);
        // A refused connection carried no request, so the user may be told plainly that the write
        // failed.
        QVERIFY(!failureOf(refused).outcomeUnknown());
    }

    // Drops the client while a request waits for its answer. The waiting caller must be released
    // with a cancellation instead of hanging for good.
    void aClientDestroyedMidCallEndsTheWait() {
        ManualClock clock;
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", "/api/v1/slow", ScriptedResponse::silence());
        auto client = plainClient(server.baseUrl().toString());
        const auto call = start(client->get(QStringLiteral("/api/v1/slow")));
        // Waits until the server has the request, so the client goes away in the middle of a call
        // and not before it.
        QVERIFY(processEventsUntil([&] { return server.countOf(QStringLiteral("/api/v1/slow")) == 1; }));
        client.reset();
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(failureOf(call).kind(), NetworkError::Kind::cancel);
        // A timer left on the clock would show that the ended call had not cleaned up after
        // itself.
        QCOMPARE(clock.activeTimers(), 0);
    }

    void aStageThatRejectsSkipsEveryErrorHook() {
        // A refusal reaches the caller as the stage made it, even past the translation.
        struct Refuse : HttpInterceptor {
            QCoro::Task<RequestStep> onRequest(RequestOptions) override {
                co_return RequestStep::reject(NetworkError(NetworkError::Kind::connectionError, QStringLiteral("no")));
            }
        };
        struct Count : HttpInterceptor {
            // Points at the test's local counter. That counter is declared before the client and
            // so outlives the client and the stages it holds.
            int *errors;
            explicit Count(int *e) : errors(e) {}
            QCoro::Task<ErrorStep> onError(NetworkError error, RequestOptions) override {
                ++*errors;
                // Passes the error on unchanged, so counting does not alter what the caller sees.
                co_return ErrorStep::next(std::move(error));
            }
        };
        StandInServer server;
        QVERIFY(server.listen());
        int errors = 0;
        auto client = plainClient(server.baseUrl().toString());
        // Count stands before Refuse, so the request has already passed it when it is refused. If
        // a refusal ran the error hooks, this one would be counted.
        client->setInterceptors({std::make_shared<Count>(&errors), std::make_shared<Refuse>()});
        const auto call = start(client->get(QStringLiteral("/api/v1/x")));
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(failureOf(call).message(), QStringLiteral("no"));
        QCOMPARE(errors, 0);
        // The refusal came before sending, so the server saw nothing.
        QCOMPARE(server.requests().size(), 0);

        // A sent request that fails runs them.
        client->setInterceptors({std::make_shared<Count>(&errors)});
        const auto sent = start(client->get(QStringLiteral("/api/v1/x")));
        QVERIFY(processEventsUntil([&] { return sent->done; }));
        // No route is scripted for this path, so the server answers 404. The new list replaced the
        // old one, so Refuse no longer stops the request.
        QCOMPARE(failureOf(sent).statusCode(), std::optional<int>(404));
        // The counter was 0 before, so the hook ran once for this one failure.
        QCOMPARE(errors, 1);
    }
};

TESSARO_TEST(HttpClientTest)
#include "http_client_test.moc"
