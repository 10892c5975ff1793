#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The chat's records as the server sends them. Parsing is strict about kinds: a field that
// is present with another JSON kind than the one named fails with TypeError, a date that
// must parse and does not with FormatError.

// One chat room as listed.
struct ChatRoomSummary {
    qint64 roomId = 0;
    QString sellerHash;
    QString buyerHash;
    std::optional<QString> lastMessage;
    std::optional<QDateTime> lastMessageAt;
    int unreadCount = 0;

    bool operator==(const ChatRoomSummary &) const = default;

    static ChatRoomSummary fromJson(const QJsonObject &json);
};

inline size_t qHash(const ChatRoomSummary &room, size_t seed = 0) {
    return qHashMulti(seed, room.roomId, room.sellerHash, room.buyerHash);
}

// One page of the room list, in the server's order.
struct ChatRoomsPage {
    QList<ChatRoomSummary> rooms;
    bool hasMore = false;

    bool operator==(const ChatRoomsPage &) const = default;

    // An empty (undefined) body reads as {}.
    static ChatRoomsPage fromBody(const QJsonValue &body);
};

// One message.
struct ChatMessageDto {
    qint64 id = 0;
    QString senderHash;
    QString body;
    QDateTime sentAt;
    // sentAt in microseconds since the epoch, as exact as the server wrote it.
    qint64 sentAtMicros = 0;
    bool isMine = false;
    std::optional<QDateTime> readAt;

    bool readByPeer() const { return isMine && readAt.has_value(); }

    // `ownHash` decides isMine at parse time.
    static ChatMessageDto fromJson(const QJsonObject &json, const QString &ownHash);
};

// One entry of the server's SMS log as the chat reads it: strictly (a value of the wrong
// kind, a missing id or a missing or malformed "created_at" fails the whole page).
struct SmsLogItem {
    qint64 id = 0;
    QString senderHash;
    QString recipientHash;
    QString eventType;
    QString description;
    QString status;
    QString payloadPreview;
    qint64 costRials = 0;
    bool canResend = false;
    QString errorSummary;
    QDateTime createdAt;

    bool operator==(const SmsLogItem &) const = default;

    static SmsLogItem fromJson(const QJsonObject &json);
};

// One page of the SMS log: total 0, page 1 and page size 20 when absent; no body fails.
struct SmsLogsPage {
    QList<SmsLogItem> items;
    int total = 0;
    int page = 1;
    int pageSize = 20;

    static SmsLogsPage fromBody(const QJsonValue &body);
};

// One page of a room's history.
struct HistoryResult {
    QList<ChatMessageDto> messages; // after dedupeChatMessages
    bool hasMore = false;           // older messages exist
    bool hasMoreNewer = false;      // newer messages exist

    // An empty (undefined) body gives no messages and both flags false.
    static HistoryResult fromBody(const QJsonValue &body, const QString &ownHash);
};

// A peer's one-time prekey as published.
struct SignalOneTimePreKeyDto {
    qint64 keyId = 0;
    QString publicKey; // base64

    static SignalOneTimePreKeyDto fromJson(const QJsonObject &json);
};

// A peer's published keys.
struct SignalPreKeyBundleDto {
    qint64 registrationId = 0;
    qint64 deviceId = 1;
    QString identityKey; // base64
    qint64 signedPreKeyId = 0;
    QString signedPreKey;          // base64
    QString signedPreKeySignature; // base64
    std::optional<SignalOneTimePreKeyDto> oneTimePreKey;

    static SignalPreKeyBundleDto fromJson(const QJsonObject &json);
};

// The hash trimmed and lower-cased: every "is this me" test compares normalised hashes.
QString normalizeChatUserHash(const QString &hash);
bool chatMessageIsFromMe(const QString &senderHash, const QString &ownHash);
// The message's "id": an integer as it is, another number truncated, a text trimmed and read
// as a decimal integer; 0 for anything else (an unreadable text, null, a missing id).
qint64 coerceChatMessageId(const QJsonObject &message);
// Drops each message that repeats the last kept one: same sender, same body, sent at most
// 5 s before or after it. Order is kept.
QList<ChatMessageDto> dedupeChatMessages(const QList<ChatMessageDto> &messages);

// An ISO-8601 date-time in microseconds since the epoch, keeping up to six fraction digits;
// none when the text does not parse.
std::optional<qint64> parseIsoDateTimeMicros(const QString &text);
