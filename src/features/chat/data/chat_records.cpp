/*
 * Turns the chat's JSON response bodies into typed records. Each fromBody function unwraps the
 * body with bodyObject, walks its list field and hands every element to the matching fromJson. One
 * bad element throws out of the whole call, so a caller gets a complete page or none. Message
 * history additionally passes through dedupeChatMessages, which needs the microsecond times set
 * while each message is parsed. No state is kept between calls.
 */
#include "features/chat/data/chat_records.h"

#include "core/exceptions/app_exceptions.h"
#include "core/utils/json_fields.h"
#include "core/utils/safe_numeric.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

using namespace json_fields;

namespace {

// `expected` ends the sentence and so carries its own article: "total" with "an integer" gives:
// JSON field "total" is not an integer. Being noreturn, it lets callers use the value right after
// their check without an else branch.
[[noreturn]] void chatRecordsWrongKind(const QString &key, const char *expected) {
    throw TypeError(QStringLiteral("JSON field \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

// `emptyIsObject` decides what a missing or null body means: the room list and the history read it
// as {}, the SMS log refuses it.
QJsonObject bodyObject(const QJsonValue &body, bool emptyIsObject) {
    if (body.isUndefined() || body.isNull()) {
        if (emptyIsObject) return {};
        throw FormatError(QStringLiteral("the response has no body"));
    }
    if (!body.isObject()) throw TypeError(QStringLiteral("the response body is not an object"));
    return body.toObject();
}

// An absent key yields an undefined value, so missing, null and wrongly typed fields all end in
// the same TypeError. An empty text passes.
QString requiredString(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (!v.isString()) chatRecordsWrongKind(key, "a text");
    return v.toString();
}

// A JSON number without a fraction.
qint64 wholeNumber(const QJsonValue &v, const QString &key) {
    // QJsonValue reports integers as doubles too, so this check accepts every JSON number and the
    // fraction is tested next.
    if (!v.isDouble()) chatRecordsWrongKind(key, "an integer");
    const double d = v.toDouble();
    // 3.0 passes as 3, while 3.5 throws.
    if (d != std::trunc(d)) chatRecordsWrongKind(key, "an integer");
    // toInteger returns an integer kept by the JSON value exactly; the truncated double is only
    // its fallback. Going through the double alone would turn 9007199254740993 into
    // 9007199254740992.
    return v.toInteger(truncateToInt64(d));
}

// A text that does not parse reads as none here, unlike created_at and sent_at, where it fails the
// record.
std::optional<QDateTime> lenientDate(const QJsonObject &json, const QString &key) {
    const std::optional<QString> text = optionalString(json, key);
    if (!text) return std::nullopt;
    return parseIsoDateTime(*text);
}

// Absent and null both read as an empty list, so callers can loop over the result without a check.
QJsonArray optionalList(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isArray()) chatRecordsWrongKind(key, "a list");
    return v.toArray();
}

} // namespace

// Parses the date first and then reads the finer digits from the text itself, so a text without a
// fraction still gives a result.
std::optional<qint64> parseIsoDateTimeMicros(const QString &text) {
    const std::optional<QDateTime> parsed = parseIsoDateTime(text);
    if (!parsed) return std::nullopt;
    // Scaling by 1000 leaves the last three decimal digits at zero, the place where the finer
    // digits go.
    qint64 micros = parsed->toMSecsSinceEpoch() * 1000;
    // QDateTime keeps milliseconds; the fourth to sixth fraction digits are added here.
    static const QRegularExpression fraction(QStringLiteral("T?\\d{2}:\\d{2}:\\d{2}\\.(\\d+)"));
    // The search is not anchored, so it finds the time part behind any date and ignores a zone
    // suffix.
    const QRegularExpressionMatch m = fraction.match(text);
    if (m.hasMatch()) {
        const QString digits = m.captured(1);
        // For ".1234567" the digits 456 are added and the 7 is dropped. For ".1234" the single 4
        // is padded to 400, because it stands for 400 microseconds and not 4.
        if (digits.size() > 3) micros += digits.mid(3, 3).leftJustified(3, QLatin1Char('0')).toInt();
    }
    return micros;
}

namespace {

// Absent and null give an empty text, so the caller cannot tell them from a field sent empty.
QString textOrEmpty(const QJsonObject &json, const char *key) {
    const QString k = QLatin1String(key);
    const QJsonValue v = json.value(k);
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isString()) chatRecordsWrongKind(k, "a text");
    return v.toString();
}

// The fallback replaces only an absent or null field. A 0 that was sent is kept, and a fraction or
// another kind throws.
qint64 wholeOr(const QJsonObject &json, const char *key, qint64 fallback) {
    const QString k = QLatin1String(key);
    const QJsonValue v = json.value(k);
    if (v.isUndefined() || v.isNull()) return fallback;
    return wholeNumber(v, k);
}

} // namespace

SmsLogItem SmsLogItem::fromJson(const QJsonObject &json) {
    SmsLogItem item;
    const QJsonValue id = json.value(QStringLiteral("id"));
    // Tested before wholeNumber, which would report a missing id as a TypeError instead of a
    // FormatError.
    if (id.isUndefined() || id.isNull()) throw FormatError(QStringLiteral("SMS log entry without id"));
    item.id = wholeNumber(id, QStringLiteral("id"));
    item.senderHash = textOrEmpty(json, "sender_hash");
    item.recipientHash = textOrEmpty(json, "recipient_hash");
    item.eventType = textOrEmpty(json, "event_type");
    item.description = textOrEmpty(json, "description");
    item.status = textOrEmpty(json, "status");
    // The result is dropped on purpose of the check alone: a provider of another kind than text
    // still fails the entry. The same holds for payer_hash below.
    textOrEmpty(json, "provider");
    item.payloadPreview = textOrEmpty(json, "payload_preview");
    item.costRials = wholeOr(json, "cost_rials", 0);
    textOrEmpty(json, "payer_hash");
    // Absent or null leaves canResend at its default of false.
    const QJsonValue resend = json.value(QStringLiteral("can_resend"));
    if (!resend.isUndefined() && !resend.isNull()) {
        if (!resend.isBool()) chatRecordsWrongKind(QStringLiteral("can_resend"), "a boolean");
        item.canResend = resend.toBool();
    }
    item.errorSummary = textOrEmpty(json, "error_summary");
    // A missing created_at fails in requiredString with a TypeError; one that is present but
    // unreadable fails on the next line with a FormatError.
    const std::optional<QDateTime> created = parseIsoDateTime(requiredString(json, QStringLiteral("created_at")));
    if (!created) throw FormatError(QStringLiteral("SMS log entry with a malformed created_at"));
    item.createdAt = *created;
    return item;
}

SmsLogsPage SmsLogsPage::fromBody(const QJsonValue &body) {
    const QJsonObject json = bodyObject(body, false);
    SmsLogsPage page;
    for (const QJsonValue &v : optionalList(json, QStringLiteral("items"))) {
        if (!v.isObject()) chatRecordsWrongKind(QStringLiteral("items"), "a list of objects");
        page.items.append(SmsLogItem::fromJson(v.toObject()));
    }
    page.total = int(wholeOr(json, "total", 0));
    page.page = int(wholeOr(json, "page", 1));
    page.pageSize = int(wholeOr(json, "page_size", 20));
    return page;
}

ChatRoomSummary ChatRoomSummary::fromJson(const QJsonObject &json) {
    ChatRoomSummary room;
    // The id is required: an absent room_id is undefined, which wholeNumber rejects.
    room.roomId = wholeNumber(json.value(QStringLiteral("room_id")), QStringLiteral("room_id"));
    room.sellerHash = requiredString(json, QStringLiteral("seller_hash"));
    room.buyerHash = requiredString(json, QStringLiteral("buyer_hash"));
    room.lastMessage = optionalString(json, QStringLiteral("last_message"));
    room.lastMessageAt = lenientDate(json, QStringLiteral("last_message_at"));
    const QJsonValue unread = json.value(QStringLiteral("unread_count"));
    if (!unread.isUndefined() && !unread.isNull())
        room.unreadCount = saturatingTruncate<int>(double(wholeNumber(unread, QStringLiteral("unread_count"))));
    return room;
}

ChatRoomsPage ChatRoomsPage::fromBody(const QJsonValue &body) {
    const QJsonObject json = bodyObject(body, true);
    ChatRoomsPage page;
    for (const QJsonValue &item : optionalList(json, QStringLiteral("rooms"))) {
        if (!item.isObject()) chatRecordsWrongKind(QStringLiteral("rooms"), "a list of objects");
        page.rooms.append(ChatRoomSummary::fromJson(item.toObject()));
    }
    // The number of rooms received stands in for both page_size and total. With no paging fields
    // at all the test below becomes count < count, so hasMore is false.
    const qint64 count = page.rooms.size();
    const qint64 pageNo = optionalTruncatedInt(json, QStringLiteral("page")).value_or(1);
    const qint64 pageSize = optionalTruncatedInt(json, QStringLiteral("page_size")).value_or(count);
    const qint64 total = optionalTruncatedInt(json, QStringLiteral("total")).value_or(count);
    // An explicit has_more wins. Otherwise the pages so far are compared with the total: page 2 of
    // size 20 with total 45 gives 40 < 45, so more follow, and page 3 gives 60, so none do. The
    // product is taken in doubles because two large qint64 values could overflow.
    if (const std::optional<bool> more = optionalBool(json, QStringLiteral("has_more")))
        page.hasMore = *more;
    else
        page.hasMore = double(pageNo) * double(pageSize) < double(total);
    return page;
}

ChatMessageDto ChatMessageDto::fromJson(const QJsonObject &json, const QString &ownHash) {
    ChatMessageDto message;
    // An unreadable id becomes 0 and does not fail the message, while sender, body and time are
    // required.
    message.id = coerceChatMessageId(json);
    message.senderHash = requiredString(json, QStringLiteral("sender_hash"));
    message.body = requiredString(json, QStringLiteral("body"));
    const QString sentAt = requiredString(json, QStringLiteral("sent_at"));
    const std::optional<qint64> micros = parseIsoDateTimeMicros(sentAt);
    if (!micros) throw FormatError(QStringLiteral("sent_at is not a date and time"));
    message.sentAtMicros = *micros;
    // The dereference relies on the check above: parseIsoDateTimeMicros gives a value only when
    // parseIsoDateTime has parsed this same text.
    message.sentAt = *parseIsoDateTime(sentAt);
    message.isMine = chatMessageIsFromMe(message.senderHash, ownHash);
    message.readAt = lenientDate(json, QStringLiteral("read_at"));
    return message;
}

HistoryResult HistoryResult::fromBody(const QJsonValue &body, const QString &ownHash) {
    const QJsonObject json = bodyObject(body, true);
    HistoryResult result;
    QList<ChatMessageDto> messages;
    for (const QJsonValue &item : optionalList(json, QStringLiteral("messages"))) {
        if (!item.isObject()) chatRecordsWrongKind(QStringLiteral("messages"), "a list of objects");
        messages.append(ChatMessageDto::fromJson(item.toObject(), ownHash));
    }
    // Repeats are dropped after the whole list has parsed, so a malformed repeat still fails the
    // page. The list can be shorter than what the server sent, and its size says nothing about
    // further pages; the two flags do.
    result.messages = dedupeChatMessages(messages);
    result.hasMore = optionalBool(json, QStringLiteral("has_more")).value_or(false);
    result.hasMoreNewer = optionalBool(json, QStringLiteral("has_more_newer")).value_or(false);
    return result;
}

// Fields that read as none do not fail: the id becomes 0 and the key an empty text, so a user of
// the record has to check for them.
SignalOneTimePreKeyDto SignalOneTimePreKeyDto::fromJson(const QJsonObject &json) {
    SignalOneTimePreKeyDto key;
    key.keyId = optionalTruncatedInt(json, QStringLiteral("key_id")).value_or(0);
    key.publicKey = optionalString(json, QStringLiteral("public_key")).value_or(QString());
    return key;
}

SignalPreKeyBundleDto SignalPreKeyBundleDto::fromJson(const QJsonObject &json) {
    SignalPreKeyBundleDto bundle;
    bundle.registrationId = optionalTruncatedInt(json, QStringLiteral("registration_id")).value_or(0);
    bundle.deviceId = optionalTruncatedInt(json, QStringLiteral("device_id")).value_or(1);
    bundle.identityKey = optionalString(json, QStringLiteral("identity_key")).value_or(QString());
    bundle.signedPreKeyId = optionalTruncatedInt(json, QStringLiteral("signed_prekey_id")).value_or(0);
    bundle.signedPreKey = optionalString(json, QStringLiteral("signed_prekey")).value_or(QString());
    bundle.signedPreKeySignature = optionalString(json, QStringLiteral("signed_prekey_signature")).value_or(QString());
    // Absent or null leaves oneTimePreKey empty. An empty object {} is different: it gives an
    // entry with id 0 and an empty key.
    const QJsonValue oneTime = json.value(QStringLiteral("one_time_prekey"));
    if (!oneTime.isUndefined() && !oneTime.isNull()) {
        if (!oneTime.isObject()) chatRecordsWrongKind(QStringLiteral("one_time_prekey"), "an object");
        bundle.oneTimePreKey = SignalOneTimePreKeyDto::fromJson(oneTime.toObject());
    }
    return bundle;
}

// " AB12 " becomes "ab12".
QString normalizeChatUserHash(const QString &hash) { return hash.trimmed().toLower(); }

bool chatMessageIsFromMe(const QString &senderHash, const QString &ownHash) {
    return normalizeChatUserHash(senderHash) == normalizeChatUserHash(ownHash);
}

qint64 coerceChatMessageId(const QJsonObject &message) {
    const QJsonValue v = message.value(QStringLiteral("id"));
    // Unlike wholeNumber this accepts a fraction: 7.9 gives 7.
    if (v.isDouble()) return v.toInteger(truncateToInt64(v.toDouble()));
    if (v.isString()) {
        bool ok = false;
        // " 42 " gives 42. "42a", or a number beyond 64 bits, clears ok and gives 0.
        const qint64 id = v.toString().trimmed().toLongLong(&ok, 10);
        return ok ? id : 0;
    }
    return 0;
}

// Ids are not compared, so of two repeats the earlier in the list survives with its own id. Sender
// hashes are compared as written, without normalising.
QList<ChatMessageDto> dedupeChatMessages(const QList<ChatMessageDto> &messages) {
    if (messages.size() < 2) return messages;
    constexpr qint64 kEchoWindowMicros = 5'000'000;
    QList<ChatMessageDto> kept;
    for (const ChatMessageDto &message : messages) {
        if (!kept.isEmpty()) {
            // The comparison is with the last kept message, not the last one seen. Equal texts at
            // 0, 4 and 8 s keep the first and third, since 8 s is measured from 0. In a run A, B,
            // A nothing is dropped, because the neighbours differ.
            const ChatMessageDto &last = kept.constLast();
            if (last.senderHash == message.senderHash && last.body == message.body &&
                std::llabs(last.sentAtMicros - message.sentAtMicros) <= kEchoWindowMicros)
                continue;
        }
        kept.append(message);
    }
    return kept;
}
