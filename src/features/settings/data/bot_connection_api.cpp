/*
 * Calls the server's messenger-bot endpoints and turns their JSON replies into plain records. The
 * calls that read a reply first require a JSON object, then pass it, or the objects of its list,
 * to the record's fromJson. Parsing errors are thrown, and the same catch that handles network
 * failures turns them into the empty answer, so one malformed record empties a whole list.
 * disconnect has no catch, so its caller must handle exceptions.
 */
#include "features/settings/data/bot_connection_api.h"

#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/utils/json_fields.h"
#include "core/utils/ordered_json.h"

#include <QUrl>

using namespace json_fields;

namespace {

// An absent value becomes an empty string, so callers cannot tell the two apart.
QString botConnectionApiText(const QJsonObject &json, const QString &key) {
    return optionalString(json, key).value_or(QString());
}

// The snake key, else the capitalised one when the first is absent or null.
QJsonValue either(const QJsonObject &json, const QString &snake, const QString &capital) {
    // An explicit null counts as absent: {"messenger": null, "Messenger": "bale"} gives "bale". An
    // empty string or false under the snake key still wins.
    const QJsonValue v = json.value(snake);
    if (!v.isUndefined() && !v.isNull()) return v;
    return json.value(capital);
}

QJsonObject objectBody(const QJsonValue &body) {
    // QJsonValue::toObject returns an empty object for other types, so without this check an array
    // would be read as a record with no fields.
    if (!body.isObject()) throw TypeError(QStringLiteral("the response body is not an object"));
    return body.toObject();
}

// The parameters are taken by value so that the coroutine frame owns them while the request is
// suspended; references could dangle by then.
QCoro::Task<HttpResponse> request(std::shared_ptr<HttpClient> dio, QByteArray method, QString path, QByteArray body) {
    QUrlQuery query;
    co_return co_await dio->send(method, path, query, body);
}

} // namespace

QString bot_records::botUserName(const QString &raw) {
    // Trimming comes first so that " @shop " still loses its "@" and gives "shop". "@@shop" keeps
    // one.
    QString name = raw.trimmed();
    if (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
    return name;
}

BotLinkStart BotLinkStart::fromJson(const QJsonObject &json) {
    BotLinkStart start;
    start.code = botConnectionApiText(json, QStringLiteral("code"));
    const std::optional<QString> expires = optionalString(json, QStringLiteral("expires_at"));
    // An absent and an unparsable expiry both end as no value, so the single check below rejects
    // both.
    const std::optional<QDateTime> parsed = expires ? parseIsoDateTime(*expires) : std::nullopt;
    if (!parsed) throw FormatError(QStringLiteral("link code without a valid expires_at"));
    start.expiresAt = *parsed;
    start.botUsername = bot_records::botUserName(botConnectionApiText(json, QStringLiteral("bot_username")));
    return start;
}

BotAccount BotAccount::fromJson(const QJsonObject &json) {
    BotAccount account;
    const QJsonValue messenger = either(json, QStringLiteral("messenger"), QStringLiteral("Messenger"));
    account.messenger = optionalStringValue(messenger, QLatin1String("messenger")).value_or(QString());
    const QJsonValue verified = either(json, QStringLiteral("is_verified"), QStringLiteral("IsVerified"));
    // Absent or null leaves the account unverified, which botIsLinked does not count as linked. A
    // number or a string is refused rather than converted.
    if (!verified.isUndefined() && !verified.isNull()) {
        if (!verified.isBool()) throw TypeError(QStringLiteral("JSON field \"is_verified\" is not a boolean"));
        account.isVerified = verified.toBool();
    }
    optionalStringValue(either(json, QStringLiteral("hash_id"), QStringLiteral("HashID")), QLatin1String("hash_id"));
    optionalStringValue(either(json, QStringLiteral("chat_id"), QStringLiteral("ChatID")), QLatin1String("chat_id"));
    return account;
}

MessengerDirectoryEntry MessengerDirectoryEntry::fromJson(const QJsonObject &json) {
    MessengerDirectoryEntry entry;
    entry.id = botConnectionApiText(json, QStringLiteral("id")).trimmed();
    entry.label = botConnectionApiText(json, QStringLiteral("label")).trimmed();
    entry.botUsername = bot_records::botUserName(botConnectionApiText(json, QStringLiteral("bot_username")));
    // The loop below removes every trailing slash, so "base//" becomes "base".
    QString base = botConnectionApiText(json, QStringLiteral("deep_link_base")).trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    entry.deepLinkBase = base;
    entry.idHint = botConnectionApiText(json, QStringLiteral("id_hint")).trimmed();
    // An entry that leaves out both flags comes out enabled and not coming soon.
    entry.enabled = optionalBool(json, QStringLiteral("enabled")).value_or(true);
    entry.comingSoon = optionalBool(json, QStringLiteral("coming_soon")).value_or(false);
    return entry;
}

QCoro::Task<std::optional<BotLinkStart>> BotConnectionApi::startLink(QString messenger) {
    // The local copy keeps the client alive across the await even if this object is destroyed
    // meanwhile.
    std::shared_ptr<HttpClient> dio = m_dio;
    try {
        if (!dio) co_return std::nullopt;
        OrderedJson json = OrderedJson::object();
        json.insert(QStringLiteral("messenger"), messenger);
        QByteArray body = json.toJson();
        QByteArray method = QByteArrayLiteral("POST");
        QString path = QStringLiteral("/api/v1/bots/link");
        const HttpResponse response = co_await request(dio, method, path, body);
        co_return BotLinkStart::fromJson(objectBody(response.data));
    } catch (...) {
        // This also catches what fromJson throws, so a successful reply without a valid expiry
        // gives no link either.
        co_return std::nullopt;
    }
}

QCoro::Task<bool> BotConnectionApi::directLink(QString messenger, QString chatId) {
    std::shared_ptr<HttpClient> dio = m_dio;
    try {
        if (!dio) co_return false;
        OrderedJson json = OrderedJson::object();
        json.insert(QStringLiteral("messenger"), messenger);
        json.insert(QStringLiteral("chat_id"), chatId);
        QByteArray body = json.toJson();
        QByteArray method = QByteArrayLiteral("PUT");
        QString path = QStringLiteral("/api/v1/bots/direct-link");
        // The reply's body is not read: finishing without an exception is what counts as success.
        co_await request(dio, method, path, body);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QList<BotAccount>> BotConnectionApi::listAccounts() {
    std::shared_ptr<HttpClient> dio = m_dio;
    QList<BotAccount> accounts;
    try {
        if (!dio) co_return accounts;
        QString path = QStringLiteral("/api/v1/bots/accounts");
        const HttpResponse response = co_await dio->get(path);
        for (const QJsonObject &o : objectList(objectBody(response.data), QStringLiteral("accounts")))
            accounts.append(BotAccount::fromJson(o));
    } catch (...) {
        // Drops the accounts parsed before the failure: if the third of five throws, the answer is
        // empty, not the first two.
        accounts.clear();
    }
    co_return accounts;
}

QCoro::Task<QList<MessengerDirectoryEntry>> BotConnectionApi::listDirectory() {
    std::shared_ptr<HttpClient> dio = m_dio;
    QList<MessengerDirectoryEntry> entries;
    try {
        if (!dio) co_return entries;
        QString path = QStringLiteral("/api/v1/bots/directory");
        const HttpResponse response = co_await dio->get(path);
        for (const QJsonObject &o : objectList(objectBody(response.data), QStringLiteral("messengers"))) {
            MessengerDirectoryEntry entry = MessengerDirectoryEntry::fromJson(o);
            // fromJson has already trimmed the id, so one made of spaces is dropped too.
            if (!entry.id.isEmpty()) entries.append(std::move(entry));
        }
    } catch (...) {
        entries.clear();
    }
    co_return entries;
}

QCoro::Task<void> BotConnectionApi::disconnect(QString messenger) {
    std::shared_ptr<HttpClient> dio = m_dio;
    // Thrown inside a coroutine, this reaches the caller when it awaits the task, not at the call
    // itself.
    if (!dio) throw StateError(QStringLiteral("bot_client_unavailable"));
    // The id goes into the path as one encoded segment.
    const QString path = QStringLiteral("/api/v1/bots/link/") + QString::fromLatin1(QUrl::toPercentEncoding(messenger));
    QByteArray method = QByteArrayLiteral("DELETE");
    QByteArray body;
    co_await request(dio, method, path, body);
}
