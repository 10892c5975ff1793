#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QMetaObject>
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

// The state of a room's connection.
enum class ChatWsStatus {
    connecting,   // an attempt starts
    connected,    // the socket is open
    reconnecting, // a new attempt is scheduled
    offline,      // an attempt found no network and waits for it
};

// One frame of the room socket.
struct ChatWsEvent {
    QString type = QStringLiteral("message");
    std::optional<QString> body;
    std::optional<QString> senderHash;
    std::optional<QDateTime> sentAt;
    std::optional<qint64> id;
    std::optional<qint64> upToMessageId;

    // The event of a text frame; none for a frame that is not a JSON object or whose "type"
    // or "body" is present with another kind than text.
    static std::optional<ChatWsEvent> fromFrame(const QString &text);
};

// An integer as it is, another number truncated, a text trimmed and read as a decimal
// integer; none for anything else.
std::optional<qint64> decodeWsJsonInt(const QJsonValue &value);

Q_DECLARE_METATYPE(ChatWsStatus)
Q_DECLARE_METATYPE(ChatWsEvent)

// One WebSocket connection to a chat room ("/ws/chat/<room id>?token=<access token>") while
// a conversation is open. It only listens: the server's frames become events, and the
// connection state is reported as statuses. Failed or dropped connections are retried after
// 1, 2, 4, 8 and 16 s, then every 30 s, the count starting again once a connection stands;
// without a network it waits for one instead. The access token travels in the address
// because the server reads it there; the address is therefore never logged, shown or put
// into an error.
class ChatWsClient : public QObject {
    Q_OBJECT
public:
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    // An attempt whose handshake has not finished by then counts as failed.
    static constexpr std::chrono::milliseconds kOpenTimeout{15000};

    // `wsBaseUrl` is the WebSocket (or API) base address; the token comes from the signed-in
    // account unless another source is given.
    ChatWsClient(qint64 roomId, QString wsBaseUrl, TokenSource tokenSource = {}, QObject *parent = nullptr);
    ~ChatWsClient() override;

    // The socket address of a room on a base address: http becomes ws and https wss (any
    // other scheme stays), the base's host, its port only when it names one, no path or
    // query of the base.
    static QUrl socketUrl(const QString &baseUrl, qint64 roomId, const QString &token);
    // The wait before the next attempt after `attempts` scheduled ones: 2^attempts s, at most 30 s.
    static std::chrono::seconds reconnectDelay(int attempts);

    qint64 roomId() const { return m_roomId; }
    bool isClosed() const { return m_closed; }
    std::optional<ChatWsStatus> lastStatus() const { return m_status; }

    // One connection attempt; never fails (a failure schedules the next attempt).
    QCoro::Task<void> connect();
    // Stops the client for good: no further attempt, the socket closed; the streams end.
    QCoro::Task<void> close();

Q_SIGNALS:
    void statusChanged(ChatWsStatus status);
    void eventReceived(const ChatWsEvent &event);
    // Both streams have ended (after close).
    void streamsClosed();

private:
    void setStatus(ChatWsStatus status);
    void scheduleReconnect();
    void tryReconnect();
    void dropSocket();
    void onFrame(const QString &text);

    qint64 m_roomId;
    QString m_baseUrl;
    TokenSource m_tokenSource;
    QPointer<QWebSocket> m_socket;
    std::shared_ptr<WebSocketWait> m_opening;
    std::unique_ptr<ClockTimer> m_reconnectTimer;
    QMetaObject::Connection m_connectivity;
    std::optional<ChatWsStatus> m_status;
    bool m_closed = false;
    int m_attempts = 0;
    quint64 m_serial = 0;
};
