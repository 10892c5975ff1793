#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// One request as the stand-in server received it.
struct RecordedRequest {
    QByteArray method;
    QString path;       // decoded path, without the query
    QByteArray rawPath; // as sent on the wire (still percent-encoded), with the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // case-insensitive, empty when absent
    bool hasHeader(const QByteArray &name) const;
    QJsonValue json() const; // body parsed as JSON (undefined when it is not JSON)
};

// What the server answers to a request.
struct ScriptedResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds delay{0}; // measured on Clock::instance()
    bool silent = false;                // never answer; the connection stays open
    bool dropConnection = false;        // close the connection without answering
    qsizetype cutBodyAt = -1;           // send the head and this much of the body, then close

    static ScriptedResponse json(const QJsonValue &value, int status = 200);
    static ScriptedResponse text(const QByteArray &body, int status = 200,
                                 const QByteArray &contentType = "text/plain; charset=utf-8");
    static ScriptedResponse bytes(const QByteArray &body, const QByteArray &contentType, int status = 200);
    static ScriptedResponse empty(int status = 204);
    static ScriptedResponse silence();
    ScriptedResponse withHeader(const QByteArray &name, const QByteArray &value) const;
    ScriptedResponse after(std::chrono::milliseconds d) const;
};

// Ways the stand-in server misbehaves in place of a route's answer (injectFault).
enum class ServerFault {
    internalError,      // 500 with a JSON "detail"; the route is not run
    badGateway,         // 502 with a proxy's HTML page; the route is not run
    serviceUnavailable, // 503 with a proxy's HTML page and Retry-After; the route is not run
    unauthorized,       // 401 with a JSON "detail"; the route is not run
    hang,               // the route is not run and nothing is ever answered
    closeMidBody,       // the route's answer, its connection closed halfway through the body
    closeBeforeAnswer,  // the route is run; its connection closes before any byte of the answer
    gatewayTimeout,     // the route is run; a proxy's HTML 504 page comes in place of its answer
    malformedJson,      // the route is run; 200 with a JSON type and a body that is no JSON
    truncatedJson,      // the route's answer with only the first half of its body
    none,               // the route's own answer: lets some requests through a wider fault
};

// An HTTP and WebSocket server on 127.0.0.1 with a port of the system's choosing, for tests.
// Routes are matched by method ("*" for any) and path (a trailing "*" matches any rest).
// One-shot answers queued with enqueue() are used first, in order; then the standing route;
// an unmatched request gets 404 with the JSON body {"detail":"no route"}.
class StandInServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;

    explicit StandInServer(QObject *parent = nullptr);
    ~StandInServer() override;

    // Listens on 127.0.0.1, on the given port or (0) one of the system's choosing.
    bool listen(quint16 port = 0);
    void close();
    quint16 port() const;
    QUrl baseUrl() const;                          // http://127.0.0.1:<port>
    QUrl url(const QString &pathAndQuery) const;   // baseUrl + path (and query)
    QUrl wsUrl(const QString &pathAndQuery) const; // ws://127.0.0.1:<port> + path

    void on(const QByteArray &method, const QString &path, ScriptedResponse response);
    void on(const QByteArray &method, const QString &path, Handler handler);
    void enqueue(const QByteArray &method, const QString &path, ScriptedResponse response);
    void clearRoutes();

    QList<RecordedRequest> requests() const { return m_log; }
    QList<RecordedRequest> requestsTo(const QString &path, const QByteArray &method = "*") const;
    int countOf(const QString &path, const QByteArray &method = "*") const {
        return int(requestsTo(path, method).size());
    }
    void clearLog() { m_log.clear(); }

    // WebSockets: any path is accepted when it matches an allowed prefix (all paths
    // when none is set). The server picks the first client sub-protocol it supports.
    void setWebSocketSubprotocols(const QStringList &protocols);
    void allowWebSocketPath(const QString &pathPrefix);
    void rejectWebSockets(int status) { m_wsRejectStatus = status; }
    QList<QPointer<QWebSocket>> webSockets() const { return m_sockets; }
    QList<RecordedRequest> webSocketHandshakes() const { return m_handshakes; }
    // Messages each accepted socket has sent to the server, in order.
    QStringList receivedMessages() const { return m_received; }

    // ---- fault injection ----------------------------------------------------------------
    // The next `times` requests matching method and path (as routes match; -1: every one
    // until cleared) meet `fault` instead of their answer. Later faults for the same
    // requests wait until earlier ones are used up.
    void injectFault(ServerFault fault, const QByteArray &method = "*", const QString &path = QStringLiteral("*"),
                     int times = -1);
    void clearFaults() { m_faults.clear(); }
    // A slow server: every answer from now on comes `delay` after its request (on
    // Clock::instance()), or later when its own route says so; 0 ends it. The route still
    // runs when the request comes.
    void answerEveryRequestAfter(std::chrono::milliseconds delay) { m_everyAnswerAfter = delay; }
    // Closes every open WebSocket at once, without a closing handshake (a dropped network),
    // and, while `dropNew` is set, every one that connects from now on.
    void dropWebSockets(bool dropNew = false);

Q_SIGNALS:
    void requestReceived(const RecordedRequest &request);
    void webSocketConnected(QWebSocket *socket, const RecordedRequest &handshake);
    void webSocketMessage(QWebSocket *socket, const QString &message);

private:
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    struct Connection;

    void onNewConnection();
    void onReadyRead(Connection *c);
    bool tryParse(Connection *c);
    void respond(Connection *c, const RecordedRequest &request, const ScriptedResponse &response);
    void send(Connection *c, const ScriptedResponse &response);
    ScriptedResponse answerFor(const RecordedRequest &request);
    void upgradeToWebSocket(Connection *c, const RecordedRequest &handshake);
    void onWebSocketReady();
    static bool matches(const QByteArray &method, const QString &path, const RecordedRequest &r);
    struct FaultRule {
        QByteArray method;
        QString path;
        ServerFault fault;
        int remaining;
    };
    ScriptedResponse answerWithFaults(const RecordedRequest &request);
    void sendCut(Connection *c, const QByteArray &head, const ScriptedResponse &response);
    QList<FaultRule> m_faults;
    std::chrono::milliseconds m_everyAnswerAfter{0};
    bool m_dropNewWebSockets = false;

    QTcpServer *m_server = nullptr;
    QWebSocketServer *m_wsServer = nullptr;
    QList<Route> m_routes;
    QList<Route> m_queued;
    QList<RecordedRequest> m_log;
    QList<RecordedRequest> m_handshakes;
    QList<RecordedRequest> m_pendingHandshakes;
    QList<QPointer<QWebSocket>> m_sockets;
    QStringList m_received;
    QStringList m_wsPaths;
    int m_wsRejectStatus = 0;
    QList<std::shared_ptr<Connection>> m_connections;
};
