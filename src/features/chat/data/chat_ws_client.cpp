/*
 * Keeps a listening WebSocket to one chat room and turns its text frames into events. connect
 * fetches a token, opens a socket and waits for the handshake; a failure there, or a later error
 * or disconnect, leads to scheduleReconnect, whose timer runs tryReconnect, which connects again
 * or waits for a network. m_serial numbers the attempts: a coroutine that wakes up to a different
 * number ends and leaves the newer attempt alone. m_closed is final, and once it is set no further
 * status or event is emitted.
 */
#include "features/chat/data/chat_ws_client.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/auth/auth_session.h"
#include "core/connectivity/connectivity_service.h"
#include "core/network/reconnect_backoff.h"
#include "core/network/web_socket_wait.h"
#include "core/settings/runtime_settings.h"
#include "core/utils/json_fields.h"
#include "core/utils/safe_numeric.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

// None, rather than 0, marks an unreadable value, so callers can tell it from a real 0.
std::optional<qint64> decodeWsJsonInt(const QJsonValue &value) {
    if (value.isDouble()) return value.toInteger(truncateToInt64(value.toDouble()));
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok, 10);
        if (ok) return number;
    }
    return std::nullopt;
}

namespace {

// A JSON value as text: texts as they are, whole numbers without a fraction.
QString asText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // 5.0 becomes "5". Other numbers get 17 significant digits, enough to read the same double
        // back.
        if (d == double(truncateToInt64(d))) return QString::number(truncateToInt64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined become an empty text.
    default: return {};
    }
}

} // namespace

std::optional<ChatWsEvent> ChatWsEvent::fromFrame(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject frame = doc.object();
    ChatWsEvent event;
    // A frame without a type keeps the default "message"; a type of another kind rejects the
    // frame.
    const QJsonValue type = frame.value(QStringLiteral("type"));
    if (type.isString())
        event.type = type.toString();
    else if (!type.isUndefined() && !type.isNull())
        return std::nullopt;
    const QJsonValue body = frame.value(QStringLiteral("body"));
    if (body.isString())
        event.body = body.toString();
    else if (!body.isUndefined() && !body.isNull())
        return std::nullopt;
    // The first key present wins, in this order. A frame that names only a reader therefore
    // carries the reader's hash in senderHash.
    for (const char *key : {"sender_hash", "from", "reader_hash", "reader"}) {
        const QJsonValue v = frame.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        event.senderHash = asText(v);
        break;
    }
    const QJsonValue sentAt = frame.value(QStringLiteral("sent_at"));
    if (!sentAt.isUndefined() && !sentAt.isNull()) event.sentAt = parseIsoDateTime(asText(sentAt));
    event.id = decodeWsJsonInt(frame.value(QStringLiteral("id")));
    event.upToMessageId = decodeWsJsonInt(frame.value(QStringLiteral("up_to_message_id")));
    // "up_to" is read only when "up_to_message_id" gave no number.
    if (!event.upToMessageId) event.upToMessageId = decodeWsJsonInt(frame.value(QStringLiteral("up_to")));
    return event;
}

ChatWsClient::ChatWsClient(qint64 roomId, QString wsBaseUrl, TokenSource tokenSource, QObject *parent)
    : QObject(parent), m_roomId(roomId), m_baseUrl(std::move(wsBaseUrl)),
      m_tokenSource(tokenSource ? std::move(tokenSource) : TokenSource(&AuthSession::accessToken)),
      m_reconnectTimer(Clock::instance().createTimer()) {
    // One shot per schedule: each further attempt has to be scheduled by a failure.
    m_reconnectTimer->setSingleShot(true);
    QObject::connect(m_reconnectTimer.get(), &ClockTimer::timeout, this, &ChatWsClient::tryReconnect);
}

ChatWsClient::~ChatWsClient() {
    // Set first, so that handlers reached during teardown return at their m_closed check.
    m_closed = true;
    QObject::disconnect(m_connectivity);
    // A pending attempt wakes up, finds the client gone and ends.
    if (m_opening) m_opening->finish(false);
}

QUrl ChatWsClient::socketUrl(const QString &baseUrl, qint64 roomId, const QString &token) {
    QUrl url = webSocketEndpoint(baseUrl, QStringLiteral("/ws/chat/") + QString::number(roomId));
    // The token is percent-encoded before it enters the query: an "&" inside it becomes %26 and
    // cannot begin another query item.
    url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)), QUrl::StrictMode);
    return url;
}

std::chrono::seconds ChatWsClient::reconnectDelay(int attempts) { return webSocketReconnectDelay(attempts); }

// Repeated equal statuses are emitted again; there is no comparison with the previous one.
void ChatWsClient::setStatus(ChatWsStatus status) {
    if (m_closed) return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

QCoro::Task<void> ChatWsClient::connect() {
    if (m_closed) co_return;
    // Taking a new number abandons any earlier attempt that is still waiting.
    const quint64 serial = ++m_serial;
    // The client may be destroyed during a co_await. After each one `self` is tested first, since
    // reading a member of a deleted client would be invalid.
    QPointer<ChatWsClient> self(this);
    setStatus(ChatWsStatus::connecting);

    std::optional<QString> token;
    try {
        // The copy lives in the coroutine frame, so the callable outlasts the client while its
        // task runs.
        const TokenSource source = m_tokenSource;
        token = co_await source();
    } catch (...) {
        // A token source that throws is treated like one without a token: the attempt is retried
        // later.
        token.reset();
    }
    if (!self || m_closed || serial != m_serial) co_return;
    if (!token || token->isEmpty()) {
        scheduleReconnect();
        co_return;
    }

    // The previous socket goes only now, after a token has arrived and this attempt is still the
    // current one.
    dropSocket();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    const std::shared_ptr<WebSocketWait> opening = WebSocketWait::forOpening(socket, kOpenTimeout);
    // The member lets other methods end the wait early. The local pointer keeps the wait alive
    // when they reset the member.
    m_opening = opening;
    socket->open(socketUrl(m_baseUrl, m_roomId, *token));
    const bool opened = co_await opening->wait();
    if (!self || m_closed || serial != m_serial) co_return;
    m_opening.reset();
    if (!opened || !m_socket) {
        scheduleReconnect();
        co_return;
    }

    // Only an opened connection resets the count, so the next drop is retried after 1 s again.
    m_attempts = 0;
    setStatus(ChatWsStatus::connected);
    // The handlers of the opening wait are removed before the lasting ones are attached. During
    // the handshake only the wait listens, so a failed opening is scheduled once, by the code
    // above.
    socket->disconnect(opening->context());
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &ChatWsClient::onFrame);
    // The first error or the end of the connection ends listening and schedules a retry.
    QObject::connect(socket, &QWebSocket::disconnected, this, &ChatWsClient::scheduleReconnect);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     &ChatWsClient::scheduleReconnect);
}

void ChatWsClient::onFrame(const QString &text) {
    if (m_closed) return;
    // A frame that cannot be read is skipped and the connection stays up.
    if (const std::optional<ChatWsEvent> event = ChatWsEvent::fromFrame(text)) Q_EMIT eventReceived(*event);
}

void ChatWsClient::dropSocket() {
    if (!m_socket) return;
    QWebSocket *socket = m_socket;
    // The member is cleared and the signals are cut before abort, because a disconnected signal
    // from abort would otherwise re-enter scheduleReconnect. deleteLater is used because this can
    // run inside a signal of the same socket.
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void ChatWsClient::scheduleReconnect() {
    if (m_closed) return;
    ++m_serial; // an attempt still waiting is abandoned
    if (m_opening) {
        m_opening->finish(false);
        m_opening.reset();
    }
    dropSocket();
    m_reconnectTimer->stop();
    // The delay is taken before the count rises: the first failure waits 2^0 = 1 s, the fourth 2^3
    // = 8 s.
    const std::chrono::seconds delay = reconnectDelay(m_attempts);
    ++m_attempts;
    setStatus(ChatWsStatus::reconnecting);
    m_reconnectTimer->start(delay);
}

void ChatWsClient::tryReconnect() {
    if (m_closed) return;
    if (ConnectivityService::isConnected()) {
        runDetached(connect(), QStringLiteral("chat socket"));
        return;
    }
    setStatus(ChatWsStatus::offline);
    // Removes an earlier watch, so that one network change starts one attempt.
    QObject::disconnect(m_connectivity);
    m_connectivity = QObject::connect(&ConnectivityService::instance(), &ConnectivitySource::changed, this,
                                      [this](const QList<ConnectivityKind> &kinds) {
                                          // Changes that still leave no network are ignored and
                                          // the watch stays in place.
                                          if (m_closed || !ConnectivitySource::isConnected(kinds)) return;
                                          QObject::disconnect(m_connectivity);
                                          runDetached(connect(), QStringLiteral("chat socket"));
                                      });
}

QCoro::Task<void> ChatWsClient::close() {
    if (m_closed) co_return;
    m_closed = true;
    // A connect still waiting for its token or handshake finds its number outdated and ends.
    ++m_serial;
    m_reconnectTimer->stop();
    QObject::disconnect(m_connectivity);
    if (m_opening) {
        m_opening->finish(false);
        m_opening.reset();
    }
    QPointer<ChatWsClient> self(this);
    // A guarded pointer, because the socket is a child of the client and can be deleted with it
    // during the wait below.
    if (QPointer<QWebSocket> socket = m_socket) {
        m_socket = nullptr;
        // Cut first, so that the closing is not taken for a dropped connection.
        socket->disconnect(this);
        // Only an open socket gets a closing handshake and a wait for it; in any other state it is
        // just deleted.
        if (socket->state() == QAbstractSocket::ConnectedState) {
            const std::shared_ptr<WebSocketWait> closing = WebSocketWait::forClosing(socket, kOpenTimeout);
            socket->close();
            co_await closing->wait();
        }
        if (socket) socket->deleteLater();
    }
    // A second close returns at the top, so this is emitted at most once.
    if (self) Q_EMIT streamsClosed();
}
