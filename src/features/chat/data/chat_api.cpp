/*
 * Turns chat operations into HTTP requests and their JSON answers into typed records. A method
 * builds its path, query or body, awaits the shared client and hands the answer to a record's
 * parser. Errors pass through to the caller, except that the lookups of a peer's keys read a 404
 * as nothing published. The client pointer is the only state, and each method that sends a request
 * itself copies it before waiting, so a running request does not depend on this object staying
 * alive.
 */
#include "features/chat/data/chat_api.h"

#include "core/account/account_work.h"

#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/utils/json_fields.h"
#include "core/utils/ordered_json.h"
#include "core/validation/app_text_limits.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Keeps a value inside one path segment: "a/b" becomes "a%2Fb" and cannot add a level to the path.
// The encoded form is pure ASCII, so the Latin-1 conversion loses nothing.
QString segment(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// The rest must bring its own leading slash: room 7 with "/messages" gives
// "/api/v1/chat/rooms/7/messages".
QString roomPath(qint64 roomId, const char *rest) {
    return QStringLiteral("/api/v1/chat/rooms/") + QString::number(roomId) + QLatin1String(rest);
}

bool isNotFound(const NetworkError &error) { return error.statusCode() == 404; }

// For calls that cannot go on without an answer. A missing body and a body of the wrong kind throw
// different error types, so a caller can tell them apart.
QJsonObject requiredObject(const HttpResponse &response) {
    if (response.data.isUndefined() || response.data.isNull())
        throw FormatError(QStringLiteral("the response has no body"));
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the response body is not an object"));
    return response.data.toObject();
}

// A room from the answers of createRoom and getSupportRoom: no last message, nothing unread.
ChatRoomSummary roomFrom(const HttpResponse &response) {
    const QJsonObject json = requiredObject(response);
    QJsonObject bare;
    for (const char *key : {"room_id", "seller_hash", "buyer_hash"}) {
        const QString k = QLatin1String(key);
        // A key the server left out stays out, rather than being inserted as undefined, and
        // whatever else the answer holds is dropped. The parser therefore sees three keys at most.
        if (json.contains(k)) bare.insert(k, json.value(k));
    }
    return ChatRoomSummary::fromJson(bare);
}

// Judges the shape of the whole string: a prefix, at least one base64 character and up to two "="
// signs. "ENC:QUJD" matches; "ENC:" alone and "see ENC:QUJD" do not, so a plain message that only
// mentions the prefix is still clamped. The expression is built once and reused.
bool isEncipheredBody(const QString &body) {
    static const QRegularExpression form(QStringLiteral("^(SIG|ENC):[A-Za-z0-9+/]+={0,2}$"));
    return form.match(body).hasMatch();
}

} // namespace

ChatApi::ChatApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

// Leaves this instance as it was; the new one wraps the client that the work derives from the
// shared one.
std::shared_ptr<ChatApi> ChatApi::boundTo(const AccountWork &work) const {
    return std::make_shared<ChatApi>(work.client(m_dio));
}

QString ChatApi::outgoingBody(const QString &body) {
    return isEncipheredBody(body) ? body : AppTextLimits::clampDesc(body);
}

// The coroutines of this class take their arguments by value, because a reference could dangle
// once the coroutine is suspended and its caller has moved on.
QCoro::Task<void> ChatApi::registerPublicKey(QString publicKey) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("public_key"), publicKey);
    co_await dio->send(QByteArrayLiteral("PUT"), QStringLiteral("/api/v1/chat/keys"), {}, body.toJson());
}

// Tells three outcomes apart: no value for a 404 or an empty body, a TypeError for a body that is
// not an object, and the object itself. Both peer key lookups rest on it.
QCoro::Task<std::optional<QJsonObject>> ChatApi::getObjectOrNone(QString path) {
    std::shared_ptr<HttpClient> dio = m_dio;
    HttpResponse response;
    try {
        response = co_await dio->get(path);
    } catch (const NetworkError &error) {
        if (isNotFound(error)) co_return std::nullopt;
        // The bare throw passes on the original error with its status and text.
        throw;
    }
    if (response.data.isUndefined() || response.data.isNull()) co_return std::nullopt;
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the response body is not an object"));
    co_return response.data.toObject();
}

QCoro::Task<std::optional<QString>> ChatApi::fetchPeerPublicKey(QString userHash) {
    const std::optional<QJsonObject> json =
        co_await getObjectOrNone(QStringLiteral("/api/v1/chat/keys/") + segment(userHash));
    if (!json) co_return std::nullopt;
    co_return json_fields::optionalString(*json, QStringLiteral("public_key"));
}

QCoro::Task<void> ChatApi::uploadPreKeys(OrderedJson body) {
    std::shared_ptr<HttpClient> dio = m_dio;
    co_await dio->send(QByteArrayLiteral("PUT"), QStringLiteral("/api/v1/chat/prekeys"), {}, body.toJson());
}

// An empty body or an absent count reads as 0, so 0 does not prove that the server counted. Unlike
// the peer lookups, a 404 is thrown here.
QCoro::Task<qint64> ChatApi::preKeyCount() {
    std::shared_ptr<HttpClient> dio = m_dio;
    const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/chat/prekeys/count"));
    if (response.data.isUndefined() || response.data.isNull()) co_return 0;
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the response body is not an object"));
    co_return json_fields::optionalTruncatedInt(response.data.toObject(), QStringLiteral("count")).value_or(0);
}

QCoro::Task<std::optional<SignalPreKeyBundleDto>> ChatApi::fetchPreKeyBundle(QString userHash) {
    const std::optional<QJsonObject> json =
        co_await getObjectOrNone(QStringLiteral("/api/v1/chat/prekeys/bundle/") + segment(userHash));
    if (!json) co_return std::nullopt;
    co_return SignalPreKeyBundleDto::fromJson(*json);
}

// The page size comes first and both arguments are int, so a swap compiles unnoticed:
// listRooms(50, 2) asks for page=2 and page_size=50.
QCoro::Task<ChatRoomsPage> ChatApi::listRooms(int pageSize, int page) {
    std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(pageSize));
    const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/chat/rooms"), query);
    co_return ChatRoomsPage::fromBody(response.data);
}

QCoro::Task<ChatRoomSummary> ChatApi::createRoom(QString sellerHash, QString buyerHash) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("seller_hash"), sellerHash);
    body.insert(QStringLiteral("buyer_hash"), buyerHash);
    const HttpResponse response =
        co_await dio->send(QByteArrayLiteral("POST"), QStringLiteral("/api/v1/chat/rooms"), {}, body.toJson());
    co_return roomFrom(response);
}

QCoro::Task<ChatRoomSummary> ChatApi::getSupportRoom(std::optional<QString> category) {
    std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    // An empty category is left out altogether, so the server gets no parameter instead of a blank
    // one.
    if (category && !category->isEmpty()) query.addQueryItem(QStringLiteral("category"), *category);
    const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/chat/support/room"), query);
    co_return roomFrom(response);
}

// With support set, roomId plays no part, because the path names no room; without it, the category
// is ignored. ownHash is not sent: it only goes to the parser along with the returned message.
QCoro::Task<ChatMessageDto> ChatApi::sendMessage(QString body, QString ownHash, qint64 roomId, bool support,
                                                 std::optional<QString> category) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("body"), outgoingBody(body));
    if (support && category && !category->isEmpty()) json.insert(QStringLiteral("category"), *category);
    const QString path = support ? QStringLiteral("/api/v1/chat/support/room/messages") : roomPath(roomId, "/messages");
    const HttpResponse response = co_await dio->send(QByteArrayLiteral("POST"), path, {}, json.toJson());
    co_return ChatMessageDto::fromJson(requiredObject(response), ownHash);
}

// The common end of the three history calls, which differ only in their query. The body goes to
// the parser unchecked, so an empty answer is for HistoryResult::fromBody to deal with.
QCoro::Task<HistoryResult> ChatApi::fetchHistory(qint64 roomId, QString ownHash, QUrlQuery query) {
    std::shared_ptr<HttpClient> dio = m_dio;
    const HttpResponse response = co_await dio->get(roomPath(roomId, "/messages"), query);
    co_return HistoryResult::fromBody(response.data, ownHash);
}

// Asks for a first page by flag, as there is no message id to count from yet: bootstrap=true and
// limit=30.
QCoro::Task<HistoryResult> ChatApi::fetchBootstrapHistory(QString ownHash, qint64 roomId) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("bootstrap"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("limit"), QString::number(kHistoryPageSize));
    co_return co_await fetchHistory(roomId, ownHash, query);
}

// The message id comes first and the room id last, both qint64, so mind the order: (120, hash, 7)
// reads room 7 with before_id=120 and limit=30.
QCoro::Task<HistoryResult> ChatApi::fetchHistoryBefore(qint64 messageId, QString ownHash, qint64 roomId) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("before_id"), QString::number(messageId));
    query.addQueryItem(QStringLiteral("limit"), QString::number(kHistoryPageSize));
    co_return co_await fetchHistory(roomId, ownHash, query);
}

// The counterpart for newer messages. It makes one request with a limit of 30, so a longer gap may
// take repeated calls, each from the newest id received.
QCoro::Task<HistoryResult> ChatApi::fetchHistoryAfter(qint64 messageId, QString ownHash, qint64 roomId) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("after_id"), QString::number(messageId));
    query.addQueryItem(QStringLiteral("limit"), QString::number(kHistoryPageSize));
    co_return co_await fetchHistory(roomId, ownHash, query);
}

QCoro::Task<void> ChatApi::markMessagesRead(qint64 roomId, qint64 lastReadMessageId) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = OrderedJson::object();
    // An id of 0 or below still posts, with an empty object, so the call is not skipped when no
    // message id is known.
    if (lastReadMessageId > 0) body.insert(QStringLiteral("up_to_message_id"), lastReadMessageId);
    co_await dio->send(QByteArrayLiteral("POST"), roomPath(roomId, "/read"), {}, body.toJson());
}

QCoro::Task<void> ChatApi::sendChatSMS(qint64 roomId, QString senderName, QString text) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = OrderedJson::object();
    // Unlike sendMessage, the clamp has no exception for an enciphered body, so the caller must
    // pass the readable text.
    body.insert(QStringLiteral("text"), AppTextLimits::clampSms(text));
    body.insert(QStringLiteral("sender_name"), AppTextLimits::clampNameOptional(senderName));
    co_await dio->send(QByteArrayLiteral("POST"), roomPath(roomId, "/sms"), {}, body.toJson());
}

QCoro::Task<SmsLogsPage> ChatApi::listSmsLogs(int page, QString scope, std::optional<QString> peerHash) {
    std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("scope"), scope);
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(20));
    // The blank test and the value sent both use the trimmed hash: " ab " goes out as "ab", while
    // a hash of spaces adds no filter.
    if (peerHash && !peerHash->trimmed().isEmpty())
        query.addQueryItem(QStringLiteral("peer_hash"), peerHash->trimmed());
    const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/notifications/sms/logs"), query);
    co_return SmsLogsPage::fromBody(response.data);
}

QCoro::Task<void> ChatApi::resendSms(qint64 id) {
    std::shared_ptr<HttpClient> dio = m_dio;
    const QString path = QStringLiteral("/api/v1/notifications/sms/logs/%1/resend").arg(id);
    QByteArray method = QByteArrayLiteral("POST");
    QUrlQuery query;
    // Left empty on purpose of the request's form: no JSON at all goes out, whereas
    // markMessagesRead sends at least "{}".
    QByteArray body;
    co_await dio->send(method, path, query, body);
}
