/*
 * Keeps a single WebSocket open for an account and turns its text messages into event signals. An
 * attempt to connect first closes the old channel, then suspends until the handshake ends.
 * Incoming text goes through parsing before it is emitted, while a repeating timer sends pings.
 * Both ways of ending share the channel pointer: a local close detaches the socket's signals
 * first, and a remote end clears the pointer before it tells the owner. Since coroutines may
 * resume after the client is destroyed, they check a guarded pointer before touching members.
 */
#include "core/realtime/realtime_client.h"

#include "core/async/clock.h"
#include "core/network/web_socket_wait.h"
#include "core/settings/runtime_settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkRequest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

RealtimeClient::RealtimeClient(QString accessToken, QString wsBaseUrl, QObject *parent)
    : QObject(parent), m_token(std::move(accessToken)), m_baseUrl(std::move(wsBaseUrl)),
      m_pingTimer(Clock::instance().createTimer()) {
    m_pingTimer->setSingleShot(false);
    QObject::connect(m_pingTimer.get(), &ClockTimer::timeout, this, &RealtimeClient::ping);
}

RealtimeClient::~RealtimeClient() {
    // A handshake still awaited wakes up and finds the client gone.
    if (m_opening) m_opening->finish(false);
    // Detaching comes before the abort, so a signal the abort raises cannot run onEnded on an
    // object being destroyed.
    if (m_channel) {
        m_channel->disconnect(this);
        m_channel->abort();
    }
}

QUrl RealtimeClient::buildRealtimeUri(const QString &base) {
    return webSocketEndpoint(base, QStringLiteral("/ws/events"));
}

QCoro::Task<void> RealtimeClient::connect() {
    QPointer<RealtimeClient> self(this);
    co_await disconnect();
    // The client may have been destroyed or disposed while the old connection closed, so both are
    // checked before a new socket is made.
    if (!self || m_disposed) throw RealtimeConnectionError("realtime client closed");

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_channel = socket;
    const std::shared_ptr<WebSocketWait> opening = WebSocketWait::forOpening(socket, kOpenTimeout);
    m_opening = opening;
    // Messages may come before this coroutine resumes after the handshake.
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onMessage);

    QWebSocketHandshakeOptions options;
    options.setSubprotocols({kProtocol, m_token});
    socket->open(QNetworkRequest(buildRealtimeUri(m_baseUrl)), options);
    const bool opened = co_await opening->wait();
    if (!self) throw RealtimeConnectionError("realtime client closed");
    if (m_opening == opening) m_opening.reset();
    // While this attempt waited, disconnect() or another connect() may have cleared or replaced
    // the channel. The failure path then leaves m_channel alone and only throws.
    const bool current = m_channel == socket;
    // A connection the other side closed before this coroutine resumed never stood.
    const bool standing = current && socket->state() == QAbstractSocket::ConnectedState;
    if (!opened || !standing) {
        if (current) {
            m_channel = nullptr;
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
        throw RealtimeConnectionError(opened ? "realtime handshake abandoned" : "realtime handshake failed");
    }

    // The end and error handlers are attached only once the connection stands, so a failed
    // handshake reaches the caller as an exception and never through the disconnect callback.
    socket->disconnect(opening->context());
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     &RealtimeClient::connectionError);
    QObject::connect(socket, &QWebSocket::disconnected, this, &RealtimeClient::onEnded);
    m_pingTimer->start(kPingInterval);
}

std::optional<RealtimeEvent> RealtimeClient::parseFrame(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject object = doc.object();
    if (object.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("pong"))) return std::nullopt;
    // A frame such as {"type":5} makes fromJson throw; catching it here drops that one message
    // instead of letting the exception leave the socket's slot.
    try {
        return RealtimeEvent::fromJson(object);
    } catch (...) {
        return std::nullopt;
    }
}

void RealtimeClient::onMessage(const QString &text) {
    const std::optional<RealtimeEvent> event = parseFrame(text);
    if (event) Q_EMIT eventReceived(*event);
}

void RealtimeClient::onEnded() {
    m_pingTimer->stop();
    // The channel is cleared before the callback, which may therefore connect again at once. The
    // socket is emitting the signal that led here, so its deletion is deferred.
    if (QWebSocket *socket = m_channel) {
        m_channel = nullptr;
        socket->disconnect(this);
        socket->deleteLater();
    }
    if (m_onDisconnect) {
        // Calling a copy keeps the running function alive if it clears or replaces m_onDisconnect.
        const std::function<void()> callback = m_onDisconnect;
        callback();
    }
}

bool RealtimeClient::hasChannel() const { return !m_channel.isNull(); }

void RealtimeClient::ping() {
    if (m_channel && m_channel->state() == QAbstractSocket::ConnectedState) m_channel->sendTextMessage(kPing);
}

QCoro::Task<void> RealtimeClient::disconnect() {
    m_pingTimer->stop();
    if (m_opening) {
        m_opening->finish(false);
        m_opening.reset();
    }
    QPointer<QWebSocket> socket = m_channel;
    if (!socket) co_return;
    // Kept only for the comparison at the end: a channel opened during the closing wait has
    // another address and stays untouched.
    QWebSocket *raw = socket;
    QPointer<RealtimeClient> self(this);
    // The subscription ends first, so closing calls no callback.
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        const std::shared_ptr<WebSocketWait> closing = WebSocketWait::forClosing(socket, kOpenTimeout);
        socket->close();
        co_await closing->wait();
    } else {
        socket->abort();
    }
    if (socket) {
        socket->disconnect(); // a close that did not finish in time ends no later wait
        socket->abort();
        socket->deleteLater();
    }
    if (self && m_channel == raw) m_channel = nullptr;
}

QCoro::Task<void> RealtimeClient::dispose() {
    QPointer<RealtimeClient> self(this);
    // Set before the wait, so a connect() that resumes meanwhile throws instead of opening a
    // socket.
    m_disposed = true;
    co_await disconnect();
    if (self) Q_EMIT eventsClosed();
}
