/*
 * Turns calls about quick records, folders and reminders into HTTP requests and the answers into
 * domain types. The methods share one path: copy the client pointer, build a query or body, await
 * the request and unwrap the answer. Single objects come through objectOr(), which insists on its
 * key, and plain lists through listUnder(), which takes a missing key as empty. Methods without a
 * result ignore the answer's body, so only an exception tells their caller of a failure.
 */
#include "features/quick_transaction/data/quick_transaction_api.h"

#include "core/account/account_work.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/validation/app_text_limits.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace {

const QString kTransactions = QStringLiteral("/api/v1/sync/manual/transactions");
const QString kFolders = QStringLiteral("/api/v1/sync/manual/folders");

// The body of an answer as an object; a null or absent body counts as an empty one.
QJsonObject quickApiBodyOf(const HttpResponse &response) {
    if (response.data.isObject()) return response.data.toObject();
    if (response.data.isUndefined() || response.data.isNull()) return {};
    // An array, string or number at the top level cannot hold the keys callers look up, so it is
    // an error and not an empty answer.
    throw FormatError(QStringLiteral("the answer is not an object"));
}

// The object under the key, or the state error named by code.
QJsonObject objectOr(const HttpResponse &response, const char *key, const char *code) {
    // A missing key, a null and a value of another type all fail alike. As an absent body counts
    // as an empty object, it ends in this StateError too.
    const QJsonValue v = quickApiBodyOf(response).value(QLatin1String(key));
    if (!v.isObject()) throw StateError(QLatin1String(code));
    return v.toObject();
}

// T needs a static fromJson() that takes a QJsonObject. An absent or null key gives an empty list,
// but one wrong element fails the whole call: [{...}, 3] throws, and the first entry is not
// returned either.
template<typename T>
QList<T> listUnder(const HttpResponse &response, const char *key) {
    QList<T> out;
    const QJsonValue v = quickApiBodyOf(response).value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return out;
    if (!v.isArray()) throw TypeError(QStringLiteral("%1 is not a list").arg(QLatin1String(key)));
    for (const QJsonValue &element : v.toArray()) {
        if (!element.isObject()) throw TypeError(QStringLiteral("%1 holds a non-object").arg(QLatin1String(key)));
        out.append(T::fromJson(element.toObject()));
    }
    return out;
}

// A blank search leaves "q" out, which makes the request the same as one without a search.
void addSearch(QUrlQuery &query, const QString &search) {
    const QString q = search.trimmed();
    if (!q.isEmpty()) query.addQueryItem(QStringLiteral("q"), q);
}

// Shared by creating and updating, so a folder name is clamped alike in both.
OrderedJson folderBody(const QString &name) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("name"), AppTextLimits::clampName(name));
    return body;
}

// Keeps a missing id in the body as an explicit null, where leaving the key out would not tell the
// server that the top level is meant.
OrderedJson idOrNull(const std::optional<qint64> &id) { return id ? OrderedJson(*id) : OrderedJson(nullptr); }

} // namespace

QuickTransactionApi::QuickTransactionApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

// Leaves this object as it is: its calls keep using m_dio, and only the returned instance uses the
// client that `work` supplies.
std::shared_ptr<QuickTransactionApi> QuickTransactionApi::boundTo(const AccountWork &work) const {
    return std::make_shared<QuickTransactionApi>(work.client(m_dio));
}

QCoro::Task<QuickTransactionPage> QuickTransactionApi::list(int page, int pageSize, std::optional<qint64> folderId,
                                                            QString search) {
    // The caller may drop this object while the request is pending. The local pointer keeps the
    // client alive across co_await, and nothing after it touches `this`; the other requests do the
    // same. Parameters such as `search` are taken by value because a reference could dangle in the
    // same way.
    std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(pageSize));
    // Tests whether an id was given, not its value, so folder 0 is sent as folder_id=0.
    if (folderId) query.addQueryItem(QStringLiteral("folder_id"), QString::number(*folderId));
    addSearch(query, search);
    const HttpResponse response = co_await dio->get(kTransactions, query);
    co_return QuickTransactionPage::fromJson(quickApiBodyOf(response));
}

// The result is parsed from the server's answer, so it may differ from the record passed in;
// callers should go on with the returned one.
QCoro::Task<QuickTransaction> QuickTransactionApi::save(QuickTransaction record) {
    std::shared_ptr<HttpClient> dio = m_dio;
    const QByteArray body = record.toCreateJson().toJson();
    const HttpResponse response = co_await dio->send(QByteArrayLiteral("POST"), kTransactions, QUrlQuery(), body);
    co_return QuickTransaction::fromJson(objectOr(response, "transaction", "quick_tx_save_failed"));
}

QCoro::Task<void> QuickTransactionApi::remove(qint64 localId) {
    std::shared_ptr<HttpClient> dio = m_dio;
    co_await dio->send(QByteArrayLiteral("DELETE"), kTransactions + QLatin1Char('/') + QString::number(localId),
                       QUrlQuery(), QByteArray());
}

QCoro::Task<void> QuickTransactionApi::sendSms(qint64 localId, QString message) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = OrderedJson::object();
    const QString text = AppTextLimits::clampSmsOptional(message);
    // Tested after clamping, so the key is also left out when clamping leaves nothing; the body is
    // then an empty object.
    if (!text.isEmpty()) body.insert(QStringLiteral("message"), text);
    co_await dio->send(QByteArrayLiteral("POST"),
                       kTransactions + QLatin1Char('/') + QString::number(localId) + QStringLiteral("/sms"),
                       QUrlQuery(), body.toJson());
}

QCoro::Task<QList<QuickFolder>> QuickTransactionApi::listFolders(QString search) {
    std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    addSearch(query, search);
    const HttpResponse response = co_await dio->get(kFolders, query);
    co_return listUnder<QuickFolder>(response, "folders");
}

QCoro::Task<QuickFolder> QuickTransactionApi::createFolder(QString name, std::optional<qint64> parentId) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = folderBody(name);
    // Without a parent the key is left out here, while updateFolder() sends a null.
    if (parentId) body.insert(QStringLiteral("parent_id"), *parentId);
    const HttpResponse response = co_await dio->send(QByteArrayLiteral("POST"), kFolders, QUrlQuery(), body.toJson());
    co_return QuickFolder::fromJson(objectOr(response, "folder", "quick_folder_create_failed"));
}

// Sends both the name and the parent each time. A caller that only renames must still pass the
// current parentId, because nullopt goes out as null and not as "unchanged".
QCoro::Task<QuickFolder> QuickTransactionApi::updateFolder(qint64 id, QString name, std::optional<qint64> parentId) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = folderBody(name);
    body.insert(QStringLiteral("parent_id"), idOrNull(parentId));
    const HttpResponse response = co_await dio->send(
        QByteArrayLiteral("PATCH"), kFolders + QLatin1Char('/') + QString::number(id), QUrlQuery(), body.toJson());
    co_return QuickFolder::fromJson(objectOr(response, "folder", "quick_folder_update_failed"));
}

QCoro::Task<void> QuickTransactionApi::deleteFolder(qint64 id) {
    std::shared_ptr<HttpClient> dio = m_dio;
    co_await dio->send(QByteArrayLiteral("DELETE"), kFolders + QLatin1Char('/') + QString::number(id), QUrlQuery(),
                       QByteArray());
}

QCoro::Task<void> QuickTransactionApi::reorder(QList<QuickOrderEntry> items, std::optional<qint64> parentId) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("parent_id"), idOrNull(parentId));
    OrderedJson list = OrderedJson::array();
    // The JSON array keeps the order of `items`; an empty list still goes out as an empty array.
    for (const QuickOrderEntry &entry : items) list.append(entry.toJson());
    body.insert(QStringLiteral("items"), list);
    co_await dio->send(QByteArrayLiteral("PUT"), QStringLiteral("/api/v1/sync/manual/reorder"), QUrlQuery(),
                       body.toJson());
}

QCoro::Task<QList<QuickReminder>> QuickTransactionApi::listReminders() {
    std::shared_ptr<HttpClient> dio = m_dio;
    const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/sync/manual/reminders"));
    co_return listUnder<QuickReminder>(response, "reminders");
}

QCoro::Task<QuickReminder> QuickTransactionApi::upsertReminder(qint64 localId, QString message, QDateTime remindAt) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = OrderedJson::object();
    // Converted to UTC so that the moment does not depend on the device's zone: 10:00 at +03:30 is
    // sent as 06:30 with a "Z".
    body.insert(QStringLiteral("remind_at"), remindAt.toUTC().toString(Qt::ISODateWithMs));
    // Blankness is judged on the trimmed text, but the message is handed to the clamp untrimmed.
    if (!message.trimmed().isEmpty()) body.insert(QStringLiteral("message"), AppTextLimits::clampSmsOptional(message));
    const HttpResponse response =
        co_await dio->send(QByteArrayLiteral("POST"),
                           kTransactions + QLatin1Char('/') + QString::number(localId) + QStringLiteral("/reminder"),
                           QUrlQuery(), body.toJson());
    co_return QuickReminder::fromJson(objectOr(response, "reminder", "quick_reminder_save_failed"));
}

QCoro::Task<void> QuickTransactionApi::deleteReminder(qint64 id) {
    std::shared_ptr<HttpClient> dio = m_dio;
    co_await dio->send(QByteArrayLiteral("DELETE"),
                       QStringLiteral("/api/v1/sync/manual/reminders/") + QString::number(id), QUrlQuery(),
                       QByteArray());
}

// Sends neither query nor body, so the request itself names no records or period.
QCoro::Task<QuickTransactionAIAnalysis> QuickTransactionApi::analyzeExpenses() {
    std::shared_ptr<HttpClient> dio = m_dio;
    const HttpResponse response = co_await dio->send(
        QByteArrayLiteral("POST"), kTransactions + QStringLiteral("/ai-analysis"), QUrlQuery(), QByteArray());
    co_return QuickTransactionAIAnalysis::fromJson(objectOr(response, "analysis", "quick_tx_ai_analysis_failed"));
}
