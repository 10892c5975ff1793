#include "core/network/interceptors/auth_interceptor.h"

#include "core/account/account_manager.h"
#include "core/async/clock.h"
#include "core/auth/jwt_claims.h"
#include "core/device/device_id.h"
#include "core/network/http_client.h"
#include "core/network/inquiry_request.h"
#include "core/utils/ordered_json.h"

#include <QJsonObject>

using namespace std::chrono_literals;

namespace {

AuthInterceptor::Navigate &loginNavigator() {
    static AuthInterceptor::Navigate navigate;
    return navigate;
}

QString pathOf(const RequestOptions &options) { return options.uri().path(); }

bool isRefreshPath(const QString &path) { return path.contains(QLatin1String("/auth/refresh")); }

bool reportsBlocked(const NetworkError &error) {
    const QJsonValue body = error.responseData();
    return body.isObject() && body.toObject().value(QStringLiteral("blocked")) == QJsonValue(true);
}

QByteArray refreshBody(const QString &refreshToken) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("refresh_token"), refreshToken);
    for (const auto &[key, value] : deviceFields()) body.insert(key, value);
    return body.toJson();
}

} // namespace

AuthInterceptor::AuthInterceptor(std::shared_ptr<HttpClient> refreshClient, std::optional<AppSecretStorage> storage)
    : m_refreshClient(std::move(refreshClient)), m_storage(std::move(storage)) {}

void AuthInterceptor::setLoginNavigator(Navigate navigate) { loginNavigator() = std::move(navigate); }

const AppSecretStorage &AuthInterceptor::storage() const { return m_storage ? *m_storage : kAppSecureStorage(); }

bool AuthInterceptor::accessTokenExpiresSoon(const QString &token) {
    const auto claims = JwtClaims::payload(token);
    if (!claims) return false;
    const QJsonValue exp = claims->value(QStringLiteral("exp"));
    if (!exp.isDouble()) return false;
    const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(qint64(exp.toDouble()) * 1000, Qt::UTC);
    return expiry < Clock::instance().nowUtc().addSecs(expiryWindow.count());
}

QCoro::Task<std::optional<QString>> AuthInterceptor::activeHashId() const {
    co_await AccountManager::instance().init();
    const auto id = AccountManager::instance().activeAccountId();
    if (!id || id->isEmpty()) co_return std::nullopt;
    co_return id;
}

QCoro::Task<QString> AuthInterceptor::storedToken(bool refresh) const {
    std::optional<QString> token;
    const auto hash = co_await activeHashId();
    if (hash && refresh)
        token = co_await AccountManager::instance().refreshToken(*hash);
    else if (hash)
        token = co_await AccountManager::instance().accessToken(*hash);
    else
        token = co_await storage().read(refresh ? singleSessionRefreshKey : singleSessionAccessKey);
    co_return token.value_or(QString());
}

QCoro::Task<QString> AuthInterceptor::currentAccessToken() const { return storedToken(false); }

QCoro::Task<QString> AuthInterceptor::currentRefreshToken() const { return storedToken(true); }

QCoro::Task<AuthInterceptor::RefreshOutcome> AuthInterceptor::ensureTokenFresh() {
    // Named locals: a closure temporary inside the co_await expression is destroyed twice by GCC 12.
    SharedResult<RefreshOutcome>::Start start = [self = shared_from_this()] { return refreshGuarded(self); };
    auto shared = m_pendingRefresh.run(start);
    co_return co_await std::move(shared);
}

QCoro::Task<AuthInterceptor::RefreshOutcome> AuthInterceptor::refreshGuarded(std::shared_ptr<AuthInterceptor> self) {
    try {
        co_return co_await refreshAccessToken(self);
    } catch (...) {
        co_return RefreshOutcome::transient;
    }
}

QCoro::Task<AuthInterceptor::RefreshOutcome> AuthInterceptor::refreshAccessToken(
    std::shared_ptr<AuthInterceptor> self) {
    const QString refreshToken = co_await self->currentRefreshToken();
    if (refreshToken.isEmpty()) co_return RefreshOutcome::authRejected;
    // A refresh token is sent once. When another caller already refreshed with it, the
    // stored access token is the new one; it only counts when it is still fresh.
    if (self->m_lastSentRefreshToken == refreshToken) {
        const QString access = co_await self->currentAccessToken();
        if (!access.isEmpty() && !accessTokenExpiresSoon(access)) co_return RefreshOutcome::ok;
    }

    RequestOptions request;
    request.method = QByteArrayLiteral("POST");
    request.path = refreshPath;
    request.body = refreshBody(refreshToken);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.sendTimeout = 15s;
    request.receiveTimeout = 15s;
    HttpResponse response;
    try {
        response = co_await self->m_refreshClient->fetch(request);
    } catch (const NetworkError &error) {
        const auto status = error.statusCode();
        co_return (status == 401 || status == 403) ? RefreshOutcome::authRejected : RefreshOutcome::transient;
    }
    if (!response.data.isObject()) co_return RefreshOutcome::transient;
    const QJsonObject body = response.data.toObject();
    const QJsonValue access = body.value(QStringLiteral("access_token"));
    if (access.isUndefined() || access.isNull() || (access.isString() && access.toString().isEmpty()))
        co_return RefreshOutcome::authRejected;
    if (!access.isString()) co_return RefreshOutcome::transient;
    const QJsonValue rotated = body.value(QStringLiteral("refresh_token"));
    const QString nextRefresh = rotated.isString() && !rotated.toString().isEmpty() ? rotated.toString() : refreshToken;

    if (const auto hash = co_await self->activeHashId()) {
        co_await AccountManager::instance().saveTokens(*hash, access.toString(), nextRefresh);
    } else {
        co_await self->storage().write(singleSessionAccessKey, access.toString());
        co_await self->storage().write(singleSessionRefreshKey, nextRefresh);
    }
    self->m_lastSentRefreshToken = refreshToken;
    co_return RefreshOutcome::ok;
}

QCoro::Task<RequestStep> AuthInterceptor::onRequest(RequestOptions options) {
    // The bearer token never leaves for another origin.
    if (!options.targetsBaseOrigin()) co_return RequestStep::next(std::move(options));
    const QString path = pathOf(options);
    if (!isRefreshPath(path) && !isInquiryApiPath(path)) {
        const QString token = co_await currentAccessToken();
        if (!token.isEmpty() && accessTokenExpiresSoon(token)) {
            // The outcome is not looked at: the request goes on in every case. A shared
            // refresh that began before this token was stored may leave it expiring: then
            // one more refresh.
            const RefreshOutcome outcome = co_await ensureTokenFresh();
            if (outcome == RefreshOutcome::ok) {
                const QString after = co_await currentAccessToken();
                if (!after.isEmpty() && accessTokenExpiresSoon(after)) co_await ensureTokenFresh();
            }
        }
    }
    const QString token = co_await currentAccessToken();
    if (!token.isEmpty()) options.setHeader("Authorization", "Bearer " + token.toUtf8());
    co_return RequestStep::next(std::move(options));
}

QCoro::Task<ErrorStep> AuthInterceptor::onError(NetworkError error, RequestOptions options) {
    if (!options.targetsBaseOrigin() || !error.hasResponse()) co_return ErrorStep::next(std::move(error));
    const int status = *error.statusCode();
    const QString path = pathOf(options);
    const bool exempt = isInquiryApiPath(path) || options.extraFlag(RequestExtras::skipAuthLogout);

    if (status == 401) {
        if (exempt) co_return ErrorStep::next(std::move(error));
        if (isRefreshPath(path) || options.extraFlag(RequestExtras::authRetried)) {
            co_await forceLogoutAndRedirect();
            co_return ErrorStep::next(std::move(error));
        }
        // A token stored after this request left (another caller's refresh) is tried as it is.
        RefreshOutcome outcome = RefreshOutcome::ok;
        const QString stored = co_await currentAccessToken();
        const bool newerStored = !stored.isEmpty() && !accessTokenExpiresSoon(stored) &&
                                 options.header("Authorization") != "Bearer " + stored.toUtf8();
        if (!newerStored) outcome = co_await ensureTokenFresh();
        switch (outcome) {
        case RefreshOutcome::ok: co_return co_await repeat(std::move(error), std::move(options));
        case RefreshOutcome::authRejected: co_await forceLogoutAndRedirect(); break;
        case RefreshOutcome::transient: break;
        }
        co_return ErrorStep::next(std::move(error));
    }
    if (status == 403 && !exempt && reportsBlocked(error)) co_await forceLogoutAndRedirect();
    co_return ErrorStep::next(std::move(error));
}

QCoro::Task<ErrorStep> AuthInterceptor::repeat(NetworkError first, RequestOptions options) {
    const QString token = co_await currentAccessToken();
    options.setHeader("Authorization", "Bearer " + token.toUtf8());
    options.extra.insert(RequestExtras::authRetried, true);
    std::shared_ptr<HttpClient> client = m_retryClient.lock();
    if (!client) client = m_refreshClient;
    std::optional<NetworkError> failure;
    try {
        co_return ErrorStep::resolve(co_await client->fetch(options));
    } catch (const NetworkError &repeated) {
        failure = repeated;
    } catch (...) {
    }
    if (!failure || !failure->hasResponse()) co_return ErrorStep::next(std::move(first));
    // The retry client may run this interceptor too: then the repeated request's own refusal
    // has already signed out (no token is left), and the user is sent to sign in only once.
    if (failure->statusCode() == 401 || (failure->statusCode() == 403 && reportsBlocked(*failure))) {
        const QString left = co_await currentAccessToken();
        if (!left.isEmpty()) co_await forceLogoutAndRedirect();
    }
    co_return ErrorStep::next(std::move(*failure));
}

QCoro::Task<void> AuthInterceptor::forceLogoutAndRedirect() {
    // Every step is tried even when an earlier one fails: the user must end up signed out.
    try {
        if (const auto hash = co_await activeHashId()) co_await AccountManager::instance().signOut(*hash);
    } catch (...) {
    }
    const QStringList keys{singleSessionAccessKey, singleSessionRefreshKey};
    for (const QString &key : keys) {
        try {
            co_await storage().remove(key);
        } catch (...) {
        }
    }
    m_lastSentRefreshToken.reset();
    if (loginNavigator()) loginNavigator()(QStringLiteral("/login"));
}
