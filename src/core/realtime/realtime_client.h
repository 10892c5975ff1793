#pragma once

#include "core/realtime/realtime_event.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class QWebSocket;
class WebSocketWait;

// The one realtime connection ("/ws/events") of one account. The access token travels as
// the second sub-protocol of the handshake, after "tessaro.jwt"; the handshake, its address
// and its headers are therefore never logged, shown or put into an error. While open, the
// client sends {"type":"ping"} every 25 s and turns each text message holding a JSON object
// (other than a "pong") into an event; everything else is dropped. It never reconnects:
// its owner does, told by the disconnect callback when the other side or the network ends
// the connection.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPingInterval{25};
    // A handshake that has not finished by then counts as failed.
    static constexpr std::chrono::milliseconds kOpenTimeout{15000};
    static inline const QString kProtocol = QStringLiteral("tessaro.jwt");
    static inline const QString kPing = QStringLiteral("{\"type\":\"ping\"}");

    RealtimeClient(QString accessToken, QString wsBaseUrl, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // The endpoint for a base address: http and https become ws and wss (any other scheme
    // stays), host and port stay, the path becomes "/ws/events" (no query or fragment).
    static QUrl buildRealtimeUri(const QString &base);
    // The event one text message carries: none for a text that is not a JSON object, for a
    // "pong", or for a "type" that is not a text.
    static std::optional<RealtimeEvent> parseFrame(const QString &text);

    // Closes any connection, then opens a new one and waits for its handshake; fails with
    // RealtimeConnectionError when the handshake fails, is refused or takes too long.
    QCoro::Task<void> connect();
    // Closes the connection quietly: no ping, no event and no callback afterwards.
    QCoro::Task<void> disconnect();
    // disconnect, then the events end for good (eventsClosed); the client is not used again.
    QCoro::Task<void> dispose();

    // A channel is kept: the handshake is pending or the connection stands.
    bool hasChannel() const;
    bool isDisposed() const { return m_disposed; }

    // Called once each time the other side or the network ends an open connection.
    void setDisconnectCallback(std::function<void()> callback) { m_onDisconnect = std::move(callback); }
    void clearDisconnectCallback() { m_onDisconnect = nullptr; }

Q_SIGNALS:
    void eventReceived(const RealtimeEvent &event);
    // An error of the open connection; it closes nothing by itself.
    void connectionError(QAbstractSocket::SocketError error);
    void eventsClosed();

private:
    void onMessage(const QString &text);
    void onEnded();
    void ping();

    QString m_token;
    QString m_baseUrl;
    QPointer<QWebSocket> m_channel;
    std::shared_ptr<WebSocketWait> m_opening;
    std::unique_ptr<ClockTimer> m_pingTimer;
    std::function<void()> m_onDisconnect;
    bool m_disposed = false;
};

// The realtime handshake failed; the text names only the kind of failure.
class RealtimeConnectionError : public std::exception {
public:
    explicit RealtimeConnectionError(QByteArray reason) : m_reason(std::move(reason)) {}
    const char *what() const noexcept override { return m_reason.constData(); }

private:
    QByteArray m_reason;
};
