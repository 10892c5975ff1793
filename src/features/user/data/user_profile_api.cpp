/*
 * Fetches the signed-in user's profile and reduces the JSON answer to a UserProfile. Answers that
 * mean there is no profile become an empty optional, while other network errors and badly typed
 * fields reach the caller as exceptions.
 */
#include "features/user/data/user_profile_api.h"

#include "core/network/http_client.h"
#include "core/network/network_error.h"

#include <stdexcept>

namespace {

// Keeps absent or null, which give none, apart from a wrong type, which throws with the key in the
// message.
std::optional<QString> optionalText(const QJsonObject &json, const char *key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) throw std::invalid_argument(std::string("bad profile field ") + key);
    return v.toString();
}

} // namespace

UserProfile UserProfile::fromJson(const QJsonObject &json) {
    UserProfile profile;
    profile.displayName = optionalText(json, "display_name").value_or(QString()).trimmed();
    // These three results are dropped; the calls remain for their type check, which rejects the
    // whole profile.
    optionalText(json, "hash_id");
    optionalText(json, "role");
    optionalText(json, "status");
    return profile;
}

UserProfileApi::UserProfileApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

QCoro::Task<std::optional<UserProfile>> UserProfileApi::fetchMyProfile(bool skipAuthLogout) {
    Q_UNUSED(skipAuthLogout) // read by the token stage
    std::shared_ptr<HttpClient> dio = m_dio;
    HttpResponse response;
    try {
        response = co_await dio->get(QStringLiteral("/api/v1/users/profile"));
    } catch (const NetworkError &error) {
        // An error without a status code counts as 0 and is therefore rethrown.
        const int status = error.statusCode().value_or(0);
        if (status == 401 || status == 404) co_return std::nullopt;
        throw;
    }
    if (response.body.trimmed().isEmpty() || !response.data.isObject()) co_return std::nullopt;
    co_return UserProfile::fromJson(response.data.toObject());
}
