/*
 * Resolves configuration values from a local cache, the server and a built-in table, in that order
 * of preference. The awaited get may fetch and writes what it received back to the cache;
 * getWithDefault and getInt answer at once from what is already there. They therefore see server
 * values only after init has opened the box and a get for that key has filled it. RemoteConfigApi
 * supplies the fetcher that get calls.
 */
#include "core/config/remote_config.h"

#include "core/async/clock.h"
#include "core/config/plain_http_client.h"
#include "core/storage/key_value_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Times are stored in UTC with the zone; a text without a zone (older entries) is read
// as local time.
QString timeText(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

std::optional<QDateTime> parseTime(const QString &text) {
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    return t;
}

// Fresh means fetched within the last 300 s. A time in the future is not fresh: it would
// otherwise pin the value until the clock caught up.
bool isFresh(const QDateTime &fetchedAt) {
    const qint64 ageMs = fetchedAt.msecsTo(Clock::instance().now());
    // The limit itself is excluded: an age of 299999 ms is fresh, 300000 ms is not.
    return ageMs >= 0 && ageMs < RemoteConfig::kCacheSeconds * 1000;
}

std::optional<qint64> parseWholeNumber(const QString &text) {
    bool ok = false;
    // Blanks around the number are accepted, so " 42 " gives 42; "3.5", an empty text and a number
    // beyond 64 bits give none.
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

} // namespace

RemoteConfig::RemoteConfig(RemoteConfigFetcher fetcher) : m_fetcher(std::move(fetcher)) {}

const QList<QPair<QString, QString>> &RemoteConfig::builtInDefaults() {
    static const QList<QPair<QString, QString>> defaults{
        {QStringLiteral("otp.ttl_seconds"), QStringLiteral("300")},
        {QStringLiteral("credit.query_cost"), QStringLiteral("5000")},
        {QStringLiteral("sync.max_payload_size_bytes"), QStringLiteral("65536")},
        {QStringLiteral("wallet.low_balance_threshold"), QStringLiteral("10000")},
        {QStringLiteral("installment.reminder_days_ahead"), QStringLiteral("3")},
        {QStringLiteral("sms.provider.primary"), QStringLiteral("kavenegar")},
        {QStringLiteral("sync.share_enabled"), QStringLiteral("true")},
        {QStringLiteral("auth.session_timeout_minutes"), QStringLiteral("30")},
        {QStringLiteral("wallet.sms_cost"), QStringLiteral("500")},
        {QStringLiteral("wallet.charge_min_amount"), QStringLiteral("50000")},
        {QStringLiteral("payment.declaration_sms_cost"), QStringLiteral("500")},
        {QStringLiteral("credit.pdf_cost"), QStringLiteral("2000")},
    };
    return defaults;
}

std::optional<QString> RemoteConfig::builtInDefault(const QString &key) {
    for (const auto &[k, v] : builtInDefaults())
        if (k == key) return v;
    return std::nullopt;
}

QCoro::Task<void> RemoteConfig::init() {
    // A box that was closed meanwhile is opened again, not only one never opened.
    if (m_box && m_box->isOpen()) co_return;
    m_box = KeyValueStore::instance().openBox(kBoxName);
}

std::optional<QString> RemoteConfig::freshValue(const QString &key) const {
    if (!m_box || !m_box->isOpen()) return std::nullopt;
    const auto value = m_box->get(key);
    const auto stamp = m_box->get(key + kTimeSuffix);
    // Both entries are needed. A value without a readable time is never fresh, yet get can still
    // fall back on it as stale.
    if (!value || !stamp) return std::nullopt;
    const auto fetchedAt = parseTime(*stamp);
    if (!fetchedAt || !isFresh(*fetchedAt)) return std::nullopt;
    return value;
}

QCoro::Task<QString> RemoteConfig::get(QString key) {
    if (!m_box || !m_box->isOpen()) co_await init();
    // Keep the box for the whole call: a concurrent re-init must not pull it away.
    const auto box = m_box;
    if (auto fresh = freshValue(key)) co_return *fresh;
    // Taken before the fetch suspends, so the fallback is the value as it stood when the call
    // began.
    const std::optional<QString> stale = box->get(key);

    std::optional<QString> fetched;
    try {
        if (m_fetcher) fetched = co_await m_fetcher(key);
    } catch (...) {
        // A fetcher that throws ends like one that gave none, and the fallbacks below apply.
        fetched.reset();
    }
    // An empty text from the server is an answer too: it is cached and returned, not replaced by a
    // default.
    if (fetched) {
        try {
            // The value goes in before its time. In the other order, a failed value write would
            // leave the old value marked as just fetched.
            box->put(key, *fetched);
            box->put(key + kTimeSuffix, timeText(Clock::instance().now()));
        } catch (...) {
            // A value that could not be cached is still the server's answer.
        }
        co_return *fetched;
    }
    if (stale) co_return *stale;
    // A key outside the table ends as an empty text, which callers cannot tell from an empty
    // value.
    co_return builtInDefault(key).value_or(QString());
}

QString RemoteConfig::getWithDefault(const QString &key, const QString &fallback) const {
    if (auto fresh = freshValue(key)) return *fresh;
    return builtInDefault(key).value_or(fallback);
}

qint64 RemoteConfig::getInt(const QString &key, qint64 fallback) const {
    // With nothing fresh cached, "otp.ttl_seconds" with fallback 60 gives the built-in 300. A
    // fresh but non-numeric "abc" gives 60, as the built-in default is not tried again.
    return parseWholeNumber(getWithDefault(key, QString::number(fallback))).value_or(fallback);
}

RemoteConfigApi::RemoteConfigApi(std::shared_ptr<PlainHttpClient> client) : m_client(std::move(client)) {}

QString RemoteConfigApi::pathFor(const QString &key) {
    // The key is one path segment: "/", "?", "#" and the like inside it are encoded.
    return QStringLiteral("/api/v1/config/") + QString::fromLatin1(QUrl::toPercentEncoding(key));
}

std::optional<QString> RemoteConfigApi::parseValue(const QByteArray &body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonValue value = doc.object().value(QStringLiteral("value"));
    // {"value": "300"} gives 300 as text, while {"value": 300} gives none: numbers and booleans
    // must arrive as strings.
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

namespace {

// A free function with its own copy of the client pointer, so the client lives until the answer is
// in, even if the RemoteConfigApi is destroyed meanwhile.
QCoro::Task<std::optional<QString>> fetchWith(std::shared_ptr<PlainHttpClient> client, QString key) {
    if (!client) co_return std::nullopt;
    const PlainHttpResponse response = co_await client->get(RemoteConfigApi::pathFor(key));
    if (!response.isSuccess()) co_return std::nullopt;
    co_return RemoteConfigApi::parseValue(response.body);
}

} // namespace

QCoro::Task<std::optional<QString>> RemoteConfigApi::fetch(QString key) { return fetchWith(m_client, std::move(key)); }

RemoteConfigFetcher RemoteConfigApi::fetcher() {
    auto client = m_client;
    // The lambda captures the client, not this, so the fetcher may outlive the object that made
    // it.
    return [client](QString key) { return fetchWith(client, std::move(key)); };
}
