/*
 * Fetches pages of the user's SMS log and asks for a message to be sent again. listMyLogs() sends
 * the request through logsRequest() and hands the body to SmsLogsPage::fromBody(), which builds
 * each record with SmsLogItem::fromJson(). The parsing functions take the current time as an
 * argument instead of reading a clock, so their result depends on their input alone. Missing
 * fields fall back to defaults, while a wrong JSON type throws and the exception travels through
 * the coroutine to the caller.
 */
#include "features/notifications/data/sms_logs_api.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/utils/json_fields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <cmath>

using namespace json_fields;

namespace {

[[noreturn]] void smsLogsApiWrongKind(const QString &key, const char *expected) {
    // For the key "id" the message reads: JSON field "id" is not an integer.
    throw TypeError(QStringLiteral("JSON field \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

QString smsLogsApiTextOrEmpty(const QJsonObject &json, const QString &key) {
    return optionalString(json, key).value_or(QString());
}

// A JSON integer; a fraction or another type fails.
std::optional<qint64> optionalWhole(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    // JSON numbers arrive as doubles, so wholeness is tested by comparing with the truncated
    // value: 12.0 passes, while 12.5 and the text "12" throw.
    if (!v.isDouble() || v.toDouble() != std::trunc(v.toDouble())) smsLogsApiWrongKind(key, "an integer");
    return optionalTruncatedInt(json, key);
}

QCoro::Task<HttpResponse> logsRequest(std::shared_ptr<HttpClient> dio, int page, SmsLogScope scope) {
    // Query and path are locals of this coroutine, so they last until the awaited request is done.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(SmsLogsApi::kPageSize));
    query.addQueryItem(QStringLiteral("scope"), sms_log_scope::wireValue(scope));
    QString path = QStringLiteral("/api/v1/notifications/sms/logs");
    co_return co_await dio->get(path, query);
}

} // namespace

QString sms_log_scope::wireValue(SmsLogScope scope) {
    switch (scope) {
    case SmsLogScope::sent: return QStringLiteral("sent");
    case SmsLogScope::received: return QStringLiteral("received");
    // `all` leaves the switch and shares the final return, which also covers a value outside the
    // enum. Without a default label the compiler can warn when a new scope isn't handled.
    case SmsLogScope::all: break;
    }
    return QStringLiteral("all");
}

QString sms_log_scope::label(SmsLogScope scope) {
    switch (scope) {
    case SmsLogScope::sent: return QStringLiteral("ارسالی");
    case SmsLogScope::received: return QStringLiteral("دریافتی");
    case SmsLogScope::all: break;
    }
    return QStringLiteral("همه");
}

QString sms_log_scope::emptyWord(SmsLogScope scope) { return scope == SmsLogScope::all ? QString() : label(scope); }

notifications::SmsLogItem notifications::SmsLogItem::fromJson(const QJsonObject &json, const QDateTime &now) {
    SmsLogItem item;
    item.id = optionalWhole(json, QStringLiteral("id")).value_or(0);
    item.senderHash = smsLogsApiTextOrEmpty(json, QStringLiteral("sender_hash"));
    item.recipientHash = smsLogsApiTextOrEmpty(json, QStringLiteral("recipient_hash"));
    // Event type, payload preview and error summary stay optional, so an absent value can be told
    // from an empty text; the other texts turn absence into an empty string.
    item.eventType = optionalString(json, QStringLiteral("event_type"));
    item.description = smsLogsApiTextOrEmpty(json, QStringLiteral("description"));
    item.status = smsLogsApiTextOrEmpty(json, QStringLiteral("status"));
    item.payloadPreview = optionalString(json, QStringLiteral("payload_preview"));
    item.costRials = optionalWhole(json, QStringLiteral("cost_rials")).value_or(0);
    item.canResend = optionalBool(json, QStringLiteral("can_resend")).value_or(false);
    item.errorSummary = optionalString(json, QStringLiteral("error_summary"));
    const std::optional<QString> created = optionalString(json, QStringLiteral("created_at"));
    // A missing date and an unreadable one both end as nullopt, so the next line needs a single
    // fallback.
    const std::optional<QDateTime> parsed = created ? parseIsoDateTime(*created) : std::nullopt;
    item.createdAt = parsed ? *parsed : now;
    return item;
}

notifications::SmsLogsPage notifications::SmsLogsPage::fromBody(const QJsonValue &body, int requestedPage,
                                                                const QDateTime &now) {
    QJsonObject json;
    // Only an absent or null body counts as empty; an array or a text is rejected with TypeError.
    if (!body.isUndefined() && !body.isNull()) {
        if (!body.isObject()) throw TypeError(QStringLiteral("the response body is not an object"));
        json = body.toObject();
    }
    SmsLogsPage page;
    // One record that throws fails the whole page; no partial list is returned.
    for (const QJsonObject &item : objectList(json, QStringLiteral("items")))
        page.items.append(SmsLogItem::fromJson(item, now));
    // Read after the loop because its fallback is the number of records parsed: a body with 3
    // items and no "total" gives 3.
    page.total = int(optionalWhole(json, QStringLiteral("total")).value_or(page.items.size()));
    page.page = int(optionalWhole(json, QStringLiteral("page")).value_or(requestedPage));
    page.pageSize = int(optionalWhole(json, QStringLiteral("page_size")).value_or(SmsLogsApi::kPageSize));
    return page;
}

QCoro::Task<notifications::SmsLogsPage> SmsLogsApi::listMyLogs(int page, SmsLogScope scope) {
    std::shared_ptr<HttpClient> dio = m_dio;
    if (!dio) throw StateError(QStringLiteral("sms_logs_client_unavailable"));
    // The page size isn't a parameter, so the caller moves through the log with `page` alone.
    const HttpResponse response = co_await logsRequest(dio, page, scope);
    // The clock is read once the response is here, and all records of the page that lack a date
    // share that one local time. The requested page number is passed along as the fallback for
    // "page".
    co_return notifications::SmsLogsPage::fromBody(response.data, page, Clock::instance().now().toLocalTime());
}

QCoro::Task<void> SmsLogsApi::resend(qint64 id) {
    std::shared_ptr<HttpClient> dio = m_dio;
    if (!dio) throw StateError(QStringLiteral("sms_logs_client_unavailable"));
    QByteArray method = QByteArrayLiteral("POST");
    // The id is part of the path, so 42 gives /api/v1/notifications/sms/logs/42/resend, and query
    // and body stay empty.
    const QString path = QStringLiteral("/api/v1/notifications/sms/logs/%1/resend").arg(id);
    QUrlQuery query;
    QByteArray body;
    // The response is dropped: completion without an exception is the only sign of success, and
    // the caller has to load the log again to see a new state.
    co_await dio->send(method, path, query, body);
}
