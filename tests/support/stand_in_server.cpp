/*
 * Runs an HTTP and WebSocket server on the loopback address that gives scripted answers and
 * records what it was sent. Bytes wait in the socket until tryParse() sees a whole request; it
 * logs the request, picks an answer and passes it to respond(), which sends it at once, later or
 * not at all. A WebSocket handshake leaves this path and its socket goes to a QWebSocketServer.
 * Connection::busy stops parsing while an answer is due, which keeps answers in request order.
 * Delays use timers from Clock::instance(), so under a ManualClock they pass only when the test
 * advances it.
 */
#include "support/stand_in_server.h"
#include "support/stand_in_query.h"

#include "core/async/clock.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace {

// The largest body a request may announce; tests send far less.
constexpr qint64 kMaxBodyBytes = qint64(256) * 1024 * 1024;

// Answers 400 to a request whose body cannot be framed and hangs up: nothing after its head
// can be read as a request.
void refuseUnframed(QTcpSocket *socket) {
    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Unlike abort(), this closes only after the bytes written above have gone out.
    socket->disconnectFromHost();
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

} // namespace

// Gives the first match. A missing header and one with an empty value look the same here;
// hasHeader() tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const {
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const {
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QJsonValue RecordedRequest::json() const {
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(body, &error);
    // Undefined marks a body that is not JSON, an empty one included, so it cannot be mistaken for
    // an empty object.
    if (error.error != QJsonParseError::NoError) return QJsonValue(QJsonValue::Undefined);
    if (doc.isArray()) return doc.array();
    return doc.object();
}

namespace {

// The query's items as a web server decodes them, in order.
QList<QPair<QString, QString>> decodedQueryItems(const QByteArray &rawPath) {
    QList<QPair<QString, QString>> items;
    const qsizetype mark = rawPath.indexOf('?');
    if (mark < 0) return items;
    const auto decode = [](QByteArray part) {
        // Done before the percent escapes are decoded, so that an escaped plus survives: "a+b%2Bc"
        // becomes "a b+c".
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    // Splits before decoding, so an escaped "&" or "=" stays inside its item: "x&y=1%3D2" gives x
    // with an empty value and y with "1=2".
    for (const QByteArray &pair : rawPath.mid(mark + 1).split('&')) {
        if (pair.isEmpty()) continue;
        const qsizetype equals = pair.indexOf('=');
        items.append({decode(pair.left(equals < 0 ? pair.size() : equals)),
                      equals < 0 ? QString() : decode(pair.mid(equals + 1))});
    }
    return items;
}

} // namespace

QString serverQueryValue(const RecordedRequest &request, const QString &name) {
    for (const auto &[key, value] : decodedQueryItems(request.rawPath))
        if (key == name) return value;
    return {};
}

bool serverHasQueryValue(const RecordedRequest &request, const QString &name) {
    for (const auto &[key, value] : decodedQueryItems(request.rawPath))
        if (key == name) return true;
    return false;
}

ScriptedResponse ScriptedResponse::json(const QJsonValue &value, int status) {
    QByteArray body;
    if (value.isObject())
        body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // Scalars: wrap and strip the array brackets.
        body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // QJsonDocument holds only an object or an array at its top. The string a is written as
        // ["a"], 5 bytes, of which the middle 3 are kept.
        body = body.mid(1, body.size() - 2);
    }
    return bytes(body, "application/json", status);
}

ScriptedResponse ScriptedResponse::text(const QByteArray &body, int status, const QByteArray &contentType) {
    return bytes(body, contentType, status);
}

ScriptedResponse ScriptedResponse::bytes(const QByteArray &body, const QByteArray &contentType, int status) {
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.headers.append({"Content-Type", contentType});
    return r;
}

ScriptedResponse ScriptedResponse::empty(int status) {
    ScriptedResponse r;
    r.status = status;
    return r;
}

ScriptedResponse ScriptedResponse::silence() {
    ScriptedResponse r;
    r.silent = true;
    return r;
}

// Works on a copy, so calls can be chained and a response shared by several routes stays as it
// was. The header is added, not replaced: a second Content-Type would be sent beside the first.
ScriptedResponse ScriptedResponse::withHeader(const QByteArray &name, const QByteArray &value) const {
    auto r = *this;
    r.headers.append({name, value});
    return r;
}

ScriptedResponse ScriptedResponse::after(std::chrono::milliseconds d) const {
    auto r = *this;
    r.delay = d;
    return r;
}

// The state of one accepted socket. m_connections owns it, while the signal handlers hold plain
// pointers, so it must stay in that list until no handler of its socket is running.
struct StandInServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false; // a request is being answered (responses go out in order)
    bool upgraded = false;
    // Owned here so that a delayed answer dies with its connection: the timer's handler uses a
    // plain Connection pointer and must not run after that is freed.
    std::vector<std::unique_ptr<ClockTimer>> timers;
};

StandInServer::StandInServer(QObject *parent) : QObject(parent) {
    m_server = new QTcpServer(this);
    // This server never listens on a port of its own. It is handed sockets by
    // upgradeToWebSocket(), so HTTP and WebSocket share one port.
    m_wsServer = new QWebSocketServer(QStringLiteral("stand-in"), QWebSocketServer::NonSecureMode, this);
    connect(m_server, &QTcpServer::newConnection, this, &StandInServer::onNewConnection);
    connect(m_wsServer, &QWebSocketServer::newConnection, this, &StandInServer::onWebSocketReady);
}

StandInServer::~StandInServer() { close(); }

// Port 0 lets the system choose a free port, which port() then reports.
bool StandInServer::listen(quint16 port) { return m_server->listen(QHostAddress::LocalHost, port); }

void StandInServer::close() {
    // Stops new connections before the existing ones are dropped.
    m_server->close();
    for (auto &s : m_sockets)
        if (s) s->abort();
    // Aborting emits disconnected at once, whose handler edits m_connections: walk a copy.
    const auto connections = std::exchange(m_connections, {});
    for (const auto &c : connections)
        if (c->socket) c->socket->abort();
}

quint16 StandInServer::port() const { return m_server->serverPort(); }

QUrl StandInServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

QUrl StandInServer::url(const QString &pathAndQuery) const { return QUrl(baseUrl().toString() + pathAndQuery); }

QUrl StandInServer::wsUrl(const QString &pathAndQuery) const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port()) + pathAndQuery);
}

void StandInServer::on(const QByteArray &method, const QString &path, ScriptedResponse response) {
    on(method, path, Handler([response](const RecordedRequest &) { return response; }));
}

void StandInServer::on(const QByteArray &method, const QString &path, Handler handler) {
    // A later route for the same method and path replaces the earlier one.
    m_routes.removeIf([&](const Route &r) { return r.method == method && r.path == path; });
    m_routes.prepend({method, path, std::move(handler)});
}

// Queued answers are used once each, oldest first, and go before the lasting routes. Several for
// one path thus script a sequence, after which the route answers again.
void StandInServer::enqueue(const QByteArray &method, const QString &path, ScriptedResponse response) {
    m_queued.append({method, path, [response](const RecordedRequest &) { return response; }});
}

void StandInServer::clearRoutes() {
    m_routes.clear();
    m_queued.clear();
}

QList<RecordedRequest> StandInServer::requestsTo(const QString &path, const QByteArray &method) const {
    QList<RecordedRequest> out;
    for (const auto &r : m_log)
        if (matches(method, path, r)) out.append(r);
    return out;
}

void StandInServer::setWebSocketSubprotocols(const QStringList &protocols) {
    m_wsServer->setSupportedSubprotocols(protocols);
}

void StandInServer::allowWebSocketPath(const QString &pathPrefix) { m_wsPaths.append(pathPrefix); }

bool StandInServer::matches(const QByteArray &method, const QString &path, const RecordedRequest &r) {
    if (method != "*" && method != r.method) return false;
    if (path.endsWith(QLatin1Char('*'))) return r.path.startsWith(path.chopped(1));
    return r.path == path;
}

void StandInServer::onNewConnection() {
    while (auto *socket = m_server->nextPendingConnection()) {
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        m_connections.append(c);
        Connection *raw = c.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadyRead(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] {
            if (raw->upgraded) return;
            if (raw->socket) raw->socket->deleteLater();
            // From here on tryParse() and send() find no socket and do nothing, although the
            // Connection itself lives until the queued removal.
            raw->socket = nullptr;
            // A dropped connection disconnects while its request is still being handled:
            // the connection goes once that handler has returned.
            QMetaObject::invokeMethod(
                this,
                [this, raw] {
                    // Compares the address without following it, since close() may have freed the
                    // connection by now.
                    m_connections.removeIf([raw](const std::shared_ptr<Connection> &x) { return x.get() == raw; });
                },
                Qt::QueuedConnection);
        });
    }
}

// Goes on until no whole request is left, because a client may send several at once and no further
// readyRead is promised for bytes already here. While an answer is due nothing is parsed; the
// delay's handler in respond() takes up what arrived meanwhile.
void StandInServer::onReadyRead(Connection *c) {
    if (c->upgraded || !c->socket) return;
    // Bytes stay in the socket until a whole request is known (tryParse only peeks), so
    // a WebSocket handshake can be handed over untouched.
    while (!c->busy && !c->upgraded && tryParse(c)) {
    }
}

// Returns true after taking one request out of the socket and passing it to respond(), so the
// caller may try for another. False ends the caller's loop: the request is incomplete, was
// refused, or was a WebSocket handshake.
bool StandInServer::tryParse(Connection *c) {
    if (!c->socket) return false;
    // A fresh view of everything waiting, not an accumulation: each attempt parses from the start
    // of the request again, so leaving early at any point loses nothing.
    c->buffer = c->socket->peek(c->socket->bytesAvailable());
    const int headEnd = int(c->buffer.indexOf("\r\n\r\n"));
    if (headEnd < 0) return false;
    const QByteArray head = c->buffer.left(headEnd);
    const QList<QByteArray> lines = head.split('\n');
    // Missing parts come out empty through value() instead of reading past the list.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    RecordedRequest r;
    r.method = requestLine.value(0);
    r.rawPath = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = int(line.indexOf(':'));
        // Skips lines with no colon or with no name before it.
        if (colon <= 0) continue;
        r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // The target is only a path and query, so a dummy scheme and host make it a full URL. The path
    // is decoded for route matching ("/a%20b" becomes "/a b"), while the query stays encoded.
    const QUrl target(QString::fromUtf8(QByteArray("http://h") + r.rawPath), QUrl::StrictMode);
    r.path = target.path(QUrl::FullyDecoded);
    r.query = QUrlQuery(target.query(QUrl::FullyEncoded));

    const bool isUpgrade = r.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    if (isUpgrade) {
        upgradeToWebSocket(c, r);
        // The handshake has not been read from the socket by this function; the WebSocket server
        // needs those bytes.
        return false;
    }

    // The 4 is the blank line's "\r\n\r\n", which ends the head.
    qsizetype consumed = headEnd + 4;
    if (r.header("Transfer-Encoding").compare("chunked", Qt::CaseInsensitive) == 0) {
        // Walks the chunks: a hexadecimal size line, that many bytes, then a line end. For
        // "4\r\nWiki\r\n0\r\n\r\n" the first chunk moves pos by 3 and then 6, the last one by 3
        // and then 2: 14 bytes consumed for a body of 4.
        qsizetype pos = consumed;
        QByteArray body;
        for (;;) {
            const qsizetype lineEnd = c->buffer.indexOf("\r\n", pos);
            if (lineEnd < 0) return false;
            bool ok = false;
            // Anything after ";" is a chunk extension and is ignored.
            const qsizetype size = c->buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok) return false;
            // Compares with the room left rather than adding up, so a huge size cannot overflow
            // the sum.
            if (size < 0 || size > kMaxBodyBytes - body.size()) {
                // Never cleared on this path, so later bytes on the closing connection are not
                // parsed.
                c->busy = true;
                refuseUnframed(c->socket);
                return false;
            }
            pos = lineEnd + 2;
            if (size == 0) {
                const qsizetype trailerEnd = c->buffer.indexOf("\r\n", pos);
                if (trailerEnd < 0) return false;
                pos = trailerEnd + 2;
                break;
            }
            // The 2 is the line end after the chunk's data. Until it has arrived the request is
            // left in the socket.
            if (c->buffer.size() < pos + size + 2) return false;
            body += c->buffer.mid(pos, size);
            pos += size + 2;
        }
        r.body = body;
        consumed = pos;
    } else {
        // A missing header gives 0, so a plain GET has an empty body and ends with its head.
        const qint64 length = r.header("Content-Length").toLongLong();
        // A negative length would move consumed backwards, and one beyond the limit would have the
        // server wait for a body it will not hold.
        if (length < 0 || length > kMaxBodyBytes) {
            c->busy = true;
            refuseUnframed(c->socket);
            return false;
        }
        if (c->buffer.size() < consumed + length) return false;
        r.body = c->buffer.mid(consumed, length);
        consumed += length;
    }
    // Removes exactly this request, so the next attempt begins at the first byte of the following
    // one.
    c->socket->read(consumed);
    c->buffer.clear();

    // Logged before the signal, so a slot can already find the request through requestsTo().
    m_log.append(r);
    Q_EMIT requestReceived(r);
    ScriptedResponse answer = answerWithFaults(r);
    // The general delay is a minimum, not an addition: 50 ms of its own and 200 ms for every
    // answer make 200 ms.
    answer.delay = std::max(answer.delay, m_everyAnswerAfter);
    respond(c, r, answer);
    return true;
}

ScriptedResponse StandInServer::answerFor(const RecordedRequest &request) {
    for (int i = 0; i < m_queued.size(); ++i) {
        if (matches(m_queued[i].method, m_queued[i].path, request)) {
            // Taken out before its handler runs, so one queued answer serves one request only.
            auto route = m_queued.takeAt(i);
            return route.handler(request);
        }
    }
    for (const auto &route : m_routes)
        if (matches(route.method, route.path, request)) return route.handler(request);
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("no route")}}, 404);
}

void StandInServer::respond(Connection *c, const RecordedRequest &, const ScriptedResponse &response) {
    if (response.silent) {
        c->busy = true; // hold the connection; later requests on it are never answered
        return;
    }
    if (response.delay.count() <= 0) {
        send(c, response);
        return;
    }
    c->busy = true;
    auto timer = Clock::instance().createTimer();
    timer->setSingleShot(true);
    connect(timer.get(), &ClockTimer::timeout, this, [this, c, response] {
        // Cleared before sending, because sendCut() sets it again to keep the connection shut;
        // clearing it afterwards would undo that.
        c->busy = false;
        send(c, response);
        while (!c->busy && !c->upgraded && c->socket && tryParse(c)) {
        }
    });
    timer->start(response.delay);
    // Moving the pointer leaves the running timer where it is. It is kept after it fires and goes
    // with the connection.
    c->timers.push_back(std::move(timer));
}

void StandInServer::send(Connection *c, const ScriptedResponse &response) {
    // The client may have hung up while a delayed answer was waiting.
    if (!c->socket) return;
    if (response.dropConnection) {
        // Closes at once with no bytes of an answer, so the client sees a broken connection and
        // not a status.
        c->socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    bool hasType = false;
    for (const auto &[k, v] : response.headers) {
        out += k + ": " + v + "\r\n";
        if (k.compare("Content-Type", Qt::CaseInsensitive) == 0) hasType = true;
    }
    if (!hasType && !response.body.isEmpty()) out += "Content-Type: application/octet-stream\r\n";
    // Sent even for an empty body, as "0": the connection stays open, so the client cannot take
    // its closing as the end of the answer.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    // A cut at 0 sends the head alone; a negative value means no cut.
    if (response.cutBodyAt >= 0) {
        sendCut(c, out, response);
        return;
    }
    out += response.body;
    c->socket->write(out);
}

// Fault injection: the head (with the whole body's length) and part of the body, then the
// connection closes once those bytes are out.
void StandInServer::sendCut(Connection *c, const QByteArray &head, const ScriptedResponse &response) {
    // With a body of 10 bytes and a cut at 4, the head announces 10 and 4 follow, so the client
    // can tell that the answer is incomplete.
    c->socket->write(head + response.body.left(response.cutBodyAt));
    c->socket->disconnectFromHost();
    c->busy = true; // nothing more is read from or sent on this connection
}

void StandInServer::upgradeToWebSocket(Connection *c, const RecordedRequest &handshake) {
    // With no paths listed, every path is open; once some are listed, the handshake must begin
    // with one of them.
    bool allowed = m_wsPaths.isEmpty();
    for (const auto &p : m_wsPaths)
        if (handshake.path.startsWith(p)) allowed = true;
    m_log.append(handshake);
    // A reject status refuses even an allowed path and is the status sent; a path that is merely
    // not allowed gets 404.
    if (!allowed || m_wsRejectStatus) {
        ScriptedResponse refusal = ScriptedResponse::text("refused", m_wsRejectStatus ? m_wsRejectStatus : 404);
        // Takes the handshake out of the socket, since tryParse() only peeked at it and would
        // otherwise find it again.
        c->socket->readAll();
        c->buffer.clear();
        send(c, refusal);
        c->socket->disconnectFromHost();
        return;
    }
    c->upgraded = true;
    c->buffer.clear();
    QTcpSocket *socket = c->socket;
    // From here the WebSocket server alone reads the socket and handles its closing; our handlers
    // would compete for its bytes.
    disconnect(socket, nullptr, this, nullptr);
    // Queued before the socket is handed over, because onWebSocketReady() takes the oldest entry
    // to go with each new WebSocket.
    m_pendingHandshakes.append(handshake);
    m_wsServer->handleConnection(socket);
    // The handshake bytes are already waiting: let the WebSocket server see them.
    QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
}

void StandInServer::onWebSocketReady() {
    while (auto *socket = m_wsServer->nextPendingConnection()) {
        // Sockets from nextPendingConnection() belong to the WebSocket server; this object takes
        // them over.
        socket->setParent(this);
        const RecordedRequest handshake =
            m_pendingHandshakes.isEmpty() ? RecordedRequest{} : m_pendingHandshakes.takeFirst();
        m_handshakes.append(handshake);
        m_sockets.append(QPointer<QWebSocket>(socket));
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &message) {
            m_received.append(message);
            Q_EMIT webSocketMessage(socket, message);
        });
        Q_EMIT webSocketConnected(socket, handshake);
        // Dropped only after the signal, so listeners see the connection open before it breaks.
        if (m_dropNewWebSockets) socket->abort();
    }
}
