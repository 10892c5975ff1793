/*
 * Talks to the server about the signed-in user's own account: reads the profile and the linked
 * accounts, changes the display name and deletes the account. The two fromJson readers go through
 * one strict text reader, and each fetch decides what becomes of its exceptions: fetchMyProfile
 * passes them on, fetchLinkedAccounts turns them into an empty list. Each request copies the
 * client pointer into its coroutine before waiting, so a call does not need its UserProfileApi
 * object to outlive it.
 */
#include "core/relations/user_profile_api.h"

#include "core/account/account_work.h"

#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/utils/ordered_json.h"
#include "core/validation/app_text_limits.h"

#include <QJsonArray>

#include <stdexcept>

namespace {

// A missing key and a JSON null both give none. Another type throws with the key in the message:
// {"role": 5} gives "bad profile field role".
std::optional<QString> profileOptionalText(const QJsonObject &json, const char *key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) throw std::invalid_argument(std::string("bad profile field ") + key);
    return v.toString();
}

bool isAccountRole(const QString &role) { return role == QLatin1String("seller") || role == QLatin1String("buyer"); }

} // namespace

UserProfile UserProfile::fromJson(const QJsonObject &json) {
    UserProfile profile;
    profile.displayName = profileOptionalText(json, "display_name").value_or(QString()).trimmed();
    // These three results are dropped; the calls remain for their type check, so {"hash_id": 7}
    // still fails the whole profile.
    profileOptionalText(json, "hash_id");
    profileOptionalText(json, "role");
    profileOptionalText(json, "status");
    return profile;
}

LinkedAccountSummary LinkedAccountSummary::fromJson(const QJsonObject &json) {
    LinkedAccountSummary account;
    account.hashId = profileOptionalText(json, "hash_id").value_or(QString());
    // Lower-cased here because isAccountRole compares exactly: "Seller" passes the filter only as
    // "seller".
    account.role = profileOptionalText(json, "role").value_or(QString()).toLower();
    account.displayName = profileOptionalText(json, "display_name").value_or(QString()).trimmed();
    profileOptionalText(json, "status");
    return account;
}

UserProfileApi::UserProfileApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

std::shared_ptr<UserProfileApi> UserProfileApi::boundTo(const AccountWork &work) const {
    return std::make_shared<UserProfileApi>(work.client(m_dio));
}

QCoro::Task<std::optional<UserProfile>> UserProfileApi::fetchMyProfile(bool skipAuthLogout) {
    std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.path = QStringLiteral("/api/v1/users/profile");
    if (skipAuthLogout) request.extra.insert(RequestExtras::skipAuthLogout, true);
    HttpResponse response;
    try {
        response = co_await dio->fetch(std::move(request));
    } catch (const NetworkError &error) {
        // An error that carries no status counts as 0, so it is rethrown rather than read as "no
        // profile".
        const int status = error.statusCode().value_or(0);
        if (status == 401 || status == 404) co_return std::nullopt;
        throw;
    }
    if (response.body.trimmed().isEmpty() || !response.data.isObject()) co_return std::nullopt;
    // This runs outside the try block, so a field of the wrong type reaches the caller as
    // std::invalid_argument.
    co_return UserProfile::fromJson(response.data.toObject());
}

QCoro::Task<QList<LinkedAccountSummary>> UserProfileApi::fetchLinkedAccounts() {
    std::shared_ptr<HttpClient> dio = m_dio;
    QList<LinkedAccountSummary> accounts;
    try {
        QCoro::Task<HttpResponse> call = dio->get(QStringLiteral("/api/v1/users/linked-accounts"));
        const HttpResponse response = co_await std::move(call);
        // Qt's toObject() and toArray() give empty values for other types, so a body without an
        // "accounts" array yields an empty list, not an error.
        const QJsonArray list = response.data.toObject().value(QStringLiteral("accounts")).toArray();
        for (const QJsonValue &element : list) {
            if (!element.isObject()) continue;
            // An element that is not an object is only skipped, but a wrongly typed field throws
            // here and the handler below gives up the whole list, including accounts already read.
            LinkedAccountSummary account = LinkedAccountSummary::fromJson(element.toObject());
            if (!account.hashId.isEmpty() && isAccountRole(account.role)) accounts.append(std::move(account));
        }
    } catch (...) {
        co_return QList<LinkedAccountSummary>();
    }
    co_return accounts;
}

QCoro::Task<void> UserProfileApi::updateDisplayName(QString name) {
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("display_name"), AppTextLimits::clampName(name));
    QCoro::Task<HttpResponse> call =
        dio->send(QByteArrayLiteral("PUT"), QStringLiteral("/api/v1/users/profile"), QUrlQuery(), body.toJson());
    co_await std::move(call);
}

QCoro::Task<void> UserProfileApi::hardDeleteMyAccount() {
    std::shared_ptr<HttpClient> dio = m_dio;
    QCoro::Task<HttpResponse> call =
        dio->send(QByteArrayLiteral("DELETE"), QStringLiteral("/api/v1/users/me"), QUrlQuery(), QByteArray());
    co_await std::move(call);
}
