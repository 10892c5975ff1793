#include "core/network/dio_client.h"
#include "network_fixture.h"
#include "support/test_registry.h"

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
    RawServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_socket = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { m_received += socket->readAll(); });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url(const QString &scheme, const QString &path) const {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_server.serverPort()).arg(path);
    }
    bool hasConnection() const { return m_socket != nullptr; }
    bool hasRequest() const { return m_received.contains("\r\n\r\n"); }
    void write(const QByteArray &bytes) {
        m_socket->write(bytes);
        m_socket->flush();
    }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_received;
};

std::shared_ptr<HttpClient> plainClient(const QString &base) {
    return std::make_shared<HttpClient>(DioClient::baseOptions(base));
}

} // namespace

// The transport under the stages: per-phase limits on the manual clock, restarted while
// data moves, per-request limits, and calls that end when their client goes away.
class HttpClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aHandshakeThatNeverEndsIsAConnectTimeOut() {
        if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
        ManualClock clock;
        RawServer raw;
        QVERIFY(raw.listen());
        auto client = plainClient(raw.url(QStringLiteral("https"), {}));
        const auto call = start(client->get(QStringLiteral("/api/v1/ping")));
        QVERIFY(processEventsUntil([&] { return raw.hasConnection(); }));
        clock.advance(14s);
        QVERIFY(!call->done);
        clock.advance(1s);
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(failureOf(call).kind(), NetworkError::Kind::connectionTimeout);
    }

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
        QVERIFY(processEventsUntil([&] { return clock.nextDeadline() == clock.now().addSecs(8); }));

        const QByteArray body = "[1,2,3]";
        raw.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n");
        for (const char byte : body) {
            clock.advance(6s);
            QVERIFY(!call->done);
            raw.write(QByteArray(1, byte));
            QVERIFY(processEventsUntil([&] { return call->done || clock.nextDeadline() == clock.now().addSecs(8); }));
        }
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(call->take().data.toArray().size(), 3); // 42 s after the request, with an 8 s limit
    }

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
        clock.advance(29s);
        QVERIFY(!call->done);
        clock.advance(1s);
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(failureOf(call).kind(), NetworkError::Kind::receiveTimeout);
    }

    void anAnswerCutShortIsAConnectionFailure_data() {
        QTest::addColumn<bool>("bytes");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("JSON") << false << QByteArray("{\"items\":[1,2,3]}");
        QTest::newRow("raw bytes, as a download") << true << QByteArray("col_a,col_b\n1,2\n3,4\n");
        QTest::newRow("raw bytes, cut before the body") << true << QByteArray("x");
        // Bodies of a megabyte and more are read a piece at a time once the reply finished.
        QByteArray rows = "col_a,col_b\n";
        for (int i = 0; rows.size() < 3 * 1024 * 1024; ++i)
            rows += QByteArray::number(i) + ',' + QByteArray::number(i * 7) + '\n';
        QTest::newRow("raw bytes, large") << true << rows;
        QByteArray items = "{\"items\":[0";
        for (int i = 1; items.size() < 1536 * 1024; ++i) items += ',' + QByteArray::number(i);
        QTest::newRow("JSON, large") << false << items + "]}";
    }
    void anAnswerCutShortIsAConnectionFailure() {
        QFETCH(bool, bytes);
        QFETCH(QByteArray, body);
        ManualClock clock;
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", "/api/v1/data", ScriptedResponse::bytes(body, bytes ? "text/csv" : "application/json"));
        server.injectFault(ServerFault::closeMidBody, "GET", QStringLiteral("/api/v1/data"), 1);
        auto client = plainClient(server.baseUrl().toString());
        RequestOptions request;
        request.path = QStringLiteral("/api/v1/data");
        request.bytesResponse = bytes;
        const auto cut = start(client->fetch(request));
        QVERIFY(processEventsUntil([&] { return cut->done; }));
        // Never a short body passed off as the whole answer.
        QCOMPARE(failureOf(cut).kind(), NetworkError::Kind::connectionError);
        const auto whole = start(client->fetch(request));
        QVERIFY(processEventsUntil([&] { return whole->done; }));
        QCOMPARE(whole->take().body, body);
    }

    void aClientDestroyedMidCallEndsTheWait() {
        ManualClock clock;
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", "/api/v1/slow", ScriptedResponse::silence());
        auto client = plainClient(server.baseUrl().toString());
        const auto call = start(client->get(QStringLiteral("/api/v1/slow")));
        QVERIFY(processEventsUntil([&] { return server.countOf(QStringLiteral("/api/v1/slow")) == 1; }));
        client.reset();
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(failureOf(call).kind(), NetworkError::Kind::cancel);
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
            int *errors;
            explicit Count(int *e) : errors(e) {}
            QCoro::Task<ErrorStep> onError(NetworkError error, RequestOptions) override {
                ++*errors;
                co_return ErrorStep::next(std::move(error));
            }
        };
        StandInServer server;
        QVERIFY(server.listen());
        int errors = 0;
        auto client = plainClient(server.baseUrl().toString());
        client->setInterceptors({std::make_shared<Count>(&errors), std::make_shared<Refuse>()});
        const auto call = start(client->get(QStringLiteral("/api/v1/x")));
        QVERIFY(processEventsUntil([&] { return call->done; }));
        QCOMPARE(failureOf(call).message(), QStringLiteral("no"));
        QCOMPARE(errors, 0);
        QCOMPARE(server.requests().size(), 0);

        // A sent request that fails runs them.
        client->setInterceptors({std::make_shared<Count>(&errors)});
        const auto sent = start(client->get(QStringLiteral("/api/v1/x")));
        QVERIFY(processEventsUntil([&] { return sent->done; }));
        QCOMPARE(failureOf(sent).statusCode(), std::optional<int>(404));
        QCOMPARE(errors, 1);
    }
};

TESSARO_TEST(HttpClientTest)
#include "http_client_test.moc"
