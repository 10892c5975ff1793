#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWebSocket;
class StandInServer;
struct DemoUser;
struct RecordedRequest;
struct ScriptedResponse;

// The demo server's chat: rooms between a seller and a buyer (the seed pair's, and rooms of
// the seed seller with most of his customers so the room list has pages), their messages and
// read receipts, each user's support room (the demo's support team answers every message),
// the users' legacy public keys and Signal prekeys, and the room socket ("/ws/chat/<room>"
// with the access token in the "token" query) that tells both members of every message and
// receipt. The server keeps bodies as sent: it never sees a deciphered text.
class DemoChat : public QObject {
    Q_OBJECT
public:
    using UserOf = std::function<DemoUser *(const RecordedRequest &)>;
    // The signed-in user of an access token, or none.
    using UserOfToken = std::function<DemoUser *(const QString &token)>;
    // Sends a room's SMS from `sender` to the room's other member.
    using RoomSms = std::function<ScriptedResponse(DemoUser &sender, const QString &peerHash,
                                                   const RecordedRequest &request)>;

    static constexpr qint64 kFirstSupportRoom = 9001;
    static constexpr int kPageSize = 20;
    static constexpr int kHistoryLimit = 30;
    static inline const QString kSupportHash = QStringLiteral("support");

    explicit DemoChat(QObject *parent = nullptr);

    // The seller's room with the buyer holds a short plain-text exchange from before the
    // two enciphered their chat; the seller has rooms with the given customers (relations
    // with a "hash_id"), some with a last message and unread ones.
    void seed(const QString &sellerHash, const QString &buyerHash, const QJsonArray &customers);
    void install(StandInServer &server, UserOf userOf, UserOfToken userOfToken, RoomSms roomSms);
    // Whether a picture message with the file was sent in a room the user belongs to.
    bool fileSentTo(const QString &userHash, qint64 fileId) const;

private:
    struct Room {
        qint64 id = 0;
        QString seller;
        QString buyer;
        bool support = false;
        QString category;
    };
    struct Message {
        qint64 id = 0;
        QString sender;
        QString body;
        QDateTime sentAt;
        std::optional<QDateTime> readAt;
    };
    struct PreKeys {
        QJsonObject identity;
        QJsonArray oneTime;
    };
    struct Socket {
        QPointer<QWebSocket> socket;
        qint64 roomId = 0;
        QString user;
    };

    Room *roomById(qint64 id);
    Room &supportRoomOf(const QString &user);
    static bool isMember(const Room &room, const QString &user) { return room.seller == user || room.buyer == user; }
    QJsonObject roomJson(const Room &room, const QString &user) const;
    static QJsonObject messageJson(const Message &message);
    Message &post(Room &room, const QString &sender, const QString &body, const QDateTime &at);
    QJsonObject history(const Room &room, const QString &user, const RecordedRequest &request) const;
    ScriptedResponse roomCall(const RecordedRequest &request);
    void acceptSocket(QWebSocket *socket, const RecordedRequest &handshake);
    void tellRoom(qint64 roomId, const QJsonObject &frame);

    QList<Room> m_rooms;
    QHash<qint64, QList<Message>> m_messages; // by room id, oldest first
    QHash<QString, QString> m_publicKeys;     // legacy keys by user hash
    QHash<QString, PreKeys> m_preKeys;        // Signal keys by user hash
    QList<Socket> m_sockets;
    UserOf m_userOf;
    UserOfToken m_userOfToken;
    RoomSms m_roomSms;
    qint64 m_nextRoom = 1;
    qint64 m_nextSupportRoom = kFirstSupportRoom;
    qint64 m_nextMessage = 1;
};
