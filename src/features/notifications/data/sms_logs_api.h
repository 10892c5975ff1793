#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;

// Which part of the SMS log the server returns: everything, what the user sent, or what was
// sent to the user. The wire value is the name.
enum class SmsLogScope { all, sent, received };

inline size_t qHash(SmsLogScope scope, size_t seed = 0) noexcept { return size_t(scope) ^ seed; }

namespace sms_log_scope {
QString wireValue(SmsLogScope scope);
// "همه", "ارسالی", "دریافتی".
QString label(SmsLogScope scope);
// None for `all`, else the label.
QString emptyWord(SmsLogScope scope);
inline constexpr SmsLogScope kAll[] = {SmsLogScope::all, SmsLogScope::sent, SmsLogScope::received};
} // namespace sms_log_scope

// The SMS log as the notifications screens read it: records are read leniently (missing
// values take defaults; only a value of the wrong JSON type fails the page).
namespace notifications {

struct SmsLogItem {
    qint64 id = 0;
    QString senderHash;
    QString recipientHash;
    QString description;
    QString status;
    bool canResend = false;
    std::optional<QString> eventType;
    std::optional<QString> payloadPreview;
    qint64 costRials = 0;
    std::optional<QString> errorSummary;
    QDateTime createdAt;

    bool operator==(const SmsLogItem &) const = default;

    // `now` stands in for a missing or unparsable "created_at".
    static SmsLogItem fromJson(const QJsonObject &json, const QDateTime &now);
};

struct SmsLogsPage {
    QList<SmsLogItem> items;
    int total = 0;
    int page = 1;
    int pageSize = 20;

    bool operator==(const SmsLogsPage &) const = default;

    // A missing body reads as an empty object; total defaults to the items received and page
    // to the page requested.
    static SmsLogsPage fromBody(const QJsonValue &body, int requestedPage, const QDateTime &now);
};

} // namespace notifications

// GET and resend of the user's SMS log through the shared HTTP client; failures reach the
// caller.
class SmsLogsApi {
public:
    static constexpr int kPageSize = 20;

    explicit SmsLogsApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // GET /api/v1/notifications/sms/logs with "page", "page_size" and "scope".
    QCoro::Task<notifications::SmsLogsPage> listMyLogs(int page, SmsLogScope scope);
    // POST /api/v1/notifications/sms/logs/<id>/resend without a body.
    QCoro::Task<void> resend(qint64 id);

private:
    std::shared_ptr<HttpClient> m_dio;
};
