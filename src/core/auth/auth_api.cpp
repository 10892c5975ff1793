/*
 * Builds the JSON bodies of the sign-in, registration and account-switch requests and posts them
 * through the HTTP client. Where tokens are expected, a method assembles the body, postForTokens
 * sends it and tokenPairFrom turns the answer into an AuthTokenPair; sending a code only awaits
 * the call. The client pointer is the one piece of state, and each request holds its own copy, so
 * a started request does not need the AuthApi object to stay alive.
 */
#include "core/auth/auth_api.h"

#include "core/account/account_work.h"
#include "core/device/device_id.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/utils/json_fields.h"
#include "core/utils/ordered_json.h"
#include "core/validation/app_text_limits.h"

namespace {

// Called after a request's own fields are in place, so the device keys are inserted last.
void appendDeviceFields(OrderedJson &body) {
    for (const auto &[key, value] : deviceFields()) body.insert(key, value);
}

// An empty body and a body that is not an object fail with different messages, both before any
// field is read. An empty object passes and gives a pair with empty tokens.
AuthTokenPair tokenPairFrom(const HttpResponse &response) {
    if (response.body.isEmpty()) throw FormatError(QStringLiteral("empty auth response"));
    if (!response.data.isObject()) throw FormatError(QStringLiteral("auth response: expected object"));
    return AuthTokenPair::fromJson(response.data.toObject());
}

// The parameters are taken by value because they must live in the coroutine frame: the client has
// to outlast the suspension below.
QCoro::Task<AuthTokenPair> postForTokens(std::shared_ptr<HttpClient> dio, QString path, OrderedJson body) {
    // The task is named before it is awaited, since GCC 12 destroys temporaries inside a co_await
    // expression twice.
    QCoro::Task<HttpResponse> call = dio->send(QByteArrayLiteral("POST"), path, QUrlQuery(), body.toJson());
    const HttpResponse response = co_await std::move(call);
    co_return tokenPairFrom(response);
}

} // namespace

// Missing tokens become empty strings, while hash id, role and registration token stay nullopt.
// For example, an object with only "registration_required": true and a registration token gives
// registrationRequired true and an empty accessToken, so callers must check before using the
// tokens.
AuthTokenPair AuthTokenPair::fromJson(const QJsonObject &json) {
    using namespace json_fields;
    AuthTokenPair pair;
    pair.accessToken = optionalString(json, QStringLiteral("access_token")).value_or(QString());
    pair.refreshToken = optionalString(json, QStringLiteral("refresh_token")).value_or(QString());
    pair.hashId = optionalString(json, QStringLiteral("hash_id"));
    pair.role = optionalString(json, QStringLiteral("role"));
    pair.registrationRequired = optionalBool(json, QStringLiteral("registration_required")).value_or(false);
    pair.registrationToken = optionalString(json, QStringLiteral("registration_token"));
    return pair;
}

AuthApi::AuthApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

// Wraps the client that the work derives from this one in a new service; this instance keeps its
// own client.
std::shared_ptr<AuthApi> AuthApi::boundTo(const AccountWork &work) const {
    return std::make_shared<AuthApi>(work.client(m_dio));
}

QCoro::Task<void> AuthApi::sendOtp(QString phone, QString appHash, bool secondAccount, bool signup) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("phone"), phone);
    body.insert(QStringLiteral("signup"), signup);
    body.insert(QStringLiteral("second_account"), secondAccount);
    if (!appHash.isEmpty()) body.insert(QStringLiteral("app_hash"), appHash);
    // Keeps the client alive in the coroutine frame while the call is suspended; no member is
    // touched after the await.
    std::shared_ptr<HttpClient> dio = m_dio;
    QCoro::Task<HttpResponse> call =
        dio->send(QByteArrayLiteral("POST"), QStringLiteral("/api/v1/auth/otp/send"), QUrlQuery(), body.toJson());
    co_await std::move(call);
}

QCoro::Task<AuthTokenPair> AuthApi::verifyOtp(QString code, QString phone, bool signup) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("phone"), phone);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("signup"), signup);
    appendDeviceFields(body);
    // This method is no coroutine itself: m_dio is copied into postForTokens before the task is
    // returned.
    return postForTokens(m_dio, QStringLiteral("/api/v1/auth/otp/verify"), std::move(body));
}

QCoro::Task<AuthTokenPair> AuthApi::completeRegistration(RegistrationDetails details) {
    // Optional keys are judged on the values as given, before the clamp trims them.
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("registration_token"), details.registrationToken);
    body.insert(QStringLiteral("national_id"), details.nationalId);
    body.insert(QStringLiteral("role"), details.role);
    // Sent even when empty, unlike the other names. A family name of blanks only is not empty, so
    // its key still goes out with whatever the clamp leaves.
    body.insert(QStringLiteral("display_name"), AppTextLimits::clampNameOptional(details.displayName));
    if (!details.familyName.isEmpty())
        body.insert(QStringLiteral("family_name"), AppTextLimits::clampNameOptional(details.familyName));
    if (!details.dateOfBirth.isEmpty()) body.insert(QStringLiteral("date_of_birth"), details.dateOfBirth);
    body.insert(QStringLiteral("name_verified"), true);
    if (!details.firstName.isEmpty())
        body.insert(QStringLiteral("first_name"), AppTextLimits::clampNameOptional(details.firstName));
    if (!details.lastName.isEmpty())
        body.insert(QStringLiteral("last_name"), AppTextLimits::clampNameOptional(details.lastName));
    if (!details.avatarBase64.isEmpty()) body.insert(QStringLiteral("avatar_base64"), details.avatarBase64);
    appendDeviceFields(body);
    return postForTokens(m_dio, QStringLiteral("/api/v1/auth/register/complete"), std::move(body));
}

// Each selector is left out when empty; with neither given, the body is an empty object.
QCoro::Task<AuthTokenPair> AuthApi::switchLinkedAccount(QString hashId, QString role) {
    OrderedJson body = OrderedJson::object();
    if (!hashId.isEmpty()) body.insert(QStringLiteral("hash_id"), hashId);
    if (!role.isEmpty()) body.insert(QStringLiteral("role"), role);
    return postForTokens(m_dio, QStringLiteral("/api/v1/auth/switch-account"), std::move(body));
}
