#include "core/network/interceptors/auth_interceptor.h"

#include "core/account/account_manager.h"
#include "core/async/clock.h"
#include "core/auth/jwt_claims.h"
#include "core/device/device_id.h"
#include "core/errors/error_texts.h"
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

QString accountOf(const RequestOptions &options) {
    return options.extra.value(AuthInterceptor::accountExtra).toString();
}

// The failure of a request whose account is no longer the active one.
NetworkError accountSwitched() {
    return NetworkError(NetworkError::Kind::cancel, QStringLiteral("another account became active"));
}

// Whether a failed refresh is the API's refusal of the refresh token: a 401, or the API's own
// JSON answer refusing it (400 such as "invalid_grant", 403, 404 for an account that is
// gone). A page that is not the API's (a proxy's or a firewall's HTML, no JSON body) refuses
// nothing, nor do a time-out (408), a busy server (429) or any other status: the refresh
// could not be done.
bool refusesRefresh(const NetworkError &error) {
    const std::optional<int> status = error.statusCode();
    if (status == 401) return true;
    if (status != 400 && status != 403 && status != 404) return false;
    return error.responseData().isObject();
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

QCoro::Task<QString> AuthInterceptor::activeAccount() {
    AccountManager &accounts = AccountManager::instance();
    if (!accounts.isOpen()) co_await accounts.init();
    co_return accounts.activeAccountId().value_or(QString());
}

QCoro::Task<bool> AuthInterceptor::isActive(QString account) {
    const QString active = co_await activeAccount();
    co_return active == account;
}

QCoro::Task<QString> AuthInterceptor::storedToken(QString account, bool refresh) const {
    std::optional<QString> token;
    if (!account.isEmpty() && refresh)
        token = co_await AccountManager::instance().refreshToken(account);
    else if (!account.isEmpty())
        token = co_await AccountManager::instance().accessToken(account);
    else
        token = co_await storage().read(refresh ? singleSessionRefreshKey : singleSessionAccessKey);
    co_return token.value_or(QString());
}

QCoro::Task<QString> AuthInterceptor::accessToken(QString account) const { return storedToken(account, false); }

QCoro::Task<AuthInterceptor::RefreshOutcome> AuthInterceptor::ensureTokenFresh(QString account, QString stale) {
    // Named locals: a closure temporary inside the co_await expression is destroyed twice by GCC 12.
    SharedResult<RefreshOutcome>::Start start = [self = shared_from_this(), account, stale] {
        return refreshGuarded(self, account, stale);
    };
    auto shared = m_pendingRefresh[account].run(start);
    co_return co_await std::move(shared);
}

QCoro::Task<AuthInterceptor::RefreshOutcome> AuthInterceptor::refreshGuarded(std::shared_ptr<AuthInterceptor> self,
                                                                             QString account, QString stale) {
    try {
        co_return co_await refreshAccessToken(self, account, stale);
    } catch (...) {
        co_return RefreshOutcome::transient;
    }
}

QCoro::Task<bool> AuthInterceptor::storeRefreshed(QString account, QString access, QString refresh) const {
    if (account.isEmpty()) {
        co_await storage().write(singleSessionAccessKey, access);
        co_await storage().write(singleSessionRefreshKey, refresh);
        co_return true;
    }
    AccountManager &accounts = AccountManager::instance();
    co_await accounts.init();
    bool signedIn = false;
    try {
        for (const LocalAccount &listed : accounts.accounts())
            if (listed.hashId == account && listed.isLoggedIn) signedIn = true;
    } catch (...) {
        signedIn = false;
    }
    if (!signedIn) co_return false;
    co_await accounts.saveTokens(account, access, refresh);
    co_return true;
}

QCoro::Task<AuthInterceptor::RefreshOutcome> AuthInterceptor::refreshAccessToken(std::shared_ptr<AuthInterceptor> self,
                                                                                 QString account, QString stale) {
    // Another caller's refresh may have ended since this one found its token stale: the token
    // it stored came from the server and stands. Nothing else counts as renewed without
    // asking: a server that keeps its refresh token is asked again with it.
    const QString current = co_await self->accessToken(account);
    if (!current.isEmpty() && current != stale && !accessTokenExpiresSoon(current)) co_return RefreshOutcome::ok;
    const QString refreshToken = co_await self->storedToken(account, true);
    if (refreshToken.isEmpty()) co_return RefreshOutcome::authRejected;

    RequestOptions request;
    request.method = QByteArrayLiteral("POST");
    request.path = refreshPath;
    request.body = refreshBody(refreshToken);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.sendTimeout = 15s;
    request.receiveTimeout = 15s;
    request.extra.insert(AuthInterceptor::accountExtra, account);
    HttpResponse response;
    try {
        response = co_await self->m_refreshClient->fetch(request);
    } catch (const NetworkError &error) {
        co_return refusesRefresh(error) ? RefreshOutcome::authRejected : RefreshOutcome::transient;
    }
    if (!response.data.isObject()) co_return RefreshOutcome::transient;
    const QJsonObject body = response.data.toObject();
    const QJsonValue access = body.value(QStringLiteral("access_token"));
    if (access.isUndefined() || access.isNull() || (access.isString() && access.toString().isEmpty()))
        co_return RefreshOutcome::authRejected;
    if (!access.isString()) co_return RefreshOutcome::transient;
    const QJsonValue rotated = body.value(QStringLiteral("refresh_token"));
    const QString nextRefresh = rotated.isString() && !rotated.toString().isEmpty() ? rotated.toString() : refreshToken;

    // The answer belongs to the account whose refresh token was sent, whichever is active now.
    const bool stored = co_await self->storeRefreshed(account, access.toString(), nextRefresh);
    if (!stored) co_return RefreshOutcome::transient;
    co_return RefreshOutcome::ok;
}

QCoro::Task<AuthInterceptor::RefreshOutcome> AuthInterceptor::renewAccessToken(QString account, QString refused) {
    const QString token = co_await accessToken(account);
    const bool stale = accessTokenExpiresSoon(token) || (!refused.isEmpty() && token == refused);
    if (token.isEmpty() || !stale) co_return RefreshOutcome::ok;
    RefreshOutcome outcome = co_await ensureTokenFresh(account, token);
    if (outcome != RefreshOutcome::ok) co_return outcome;
    // A shared refresh that began before this token was stored may leave it expiring: then
    // one more refresh.
    const QString after = co_await accessToken(account);
    if (!after.isEmpty() && accessTokenExpiresSoon(after)) outcome = co_await ensureTokenFresh(account, after);
    co_return outcome;
}

void AuthInterceptor::onCreate(RequestOptions &options) {
    // The request belongs to the account active now: later stages (and this one) wait, and
    // another account may become active meanwhile.
    if (!options.targetsBaseOrigin() || options.extra.contains(AuthInterceptor::accountExtra)) return;
    const AccountManager &accounts = AccountManager::instance();
    if (!accounts.isOpen()) return; // bound when it enters the stage, once the store is open
    try {
        options.extra.insert(AuthInterceptor::accountExtra, accounts.activeAccountId().value_or(QString()));
    } catch (...) {
    }
}

QCoro::Task<RequestStep> AuthInterceptor::onRequest(RequestOptions options) {
    // The bearer token never leaves for another origin.
    if (!options.targetsBaseOrigin()) co_return RequestStep::next(std::move(options));
    if (!options.extra.contains(AuthInterceptor::accountExtra)) {
        const QString active = co_await activeAccount();
        options.extra.insert(AuthInterceptor::accountExtra, active);
    }
    const QString account = accountOf(options);
    const QString path = pathOf(options);
    if (!isRefreshPath(path) && !isInquiryApiPath(path)) {
        const QString token = co_await accessToken(account);
        const bool active = co_await isActive(account);
        if (active && !token.isEmpty() && accessTokenExpiresSoon(token)) {
            // The outcome is not looked at: the request goes on in every case. A shared
            // refresh that began before this token was stored may leave it expiring: then
            // one more refresh.
            const RefreshOutcome outcome = co_await ensureTokenFresh(account, token);
            if (outcome == RefreshOutcome::ok) {
                const QString after = co_await accessToken(account);
                if (!after.isEmpty() && accessTokenExpiresSoon(after)) co_await ensureTokenFresh(account, after);
            }
        }
    }
    const QString token = co_await accessToken(account);
    // Every wait above may have seen another account become active.
    const bool stillActive = co_await isActive(account);
    if (!stillActive && !isRefreshPath(path)) co_return RequestStep::reject(accountSwitched());
    if (!token.isEmpty()) options.setHeader("Authorization", "Bearer " + token.toUtf8());
    co_return RequestStep::next(std::move(options));
}

QCoro::Task<ErrorStep> AuthInterceptor::onError(NetworkError error, RequestOptions options) {
    if (!options.targetsBaseOrigin() || !error.hasResponse()) co_return ErrorStep::next(std::move(error));
    const int status = *error.statusCode();
    const QString path = pathOf(options);
    const QString account = accountOf(options);
    const bool exempt = isInquiryApiPath(path) || options.extraFlag(RequestExtras::skipAuthLogout);
    // An answer for an account that is no longer active changes nothing here.
    const bool active = co_await isActive(account);
    if (!active) co_return ErrorStep::next(std::move(error));

    if (status == 401) {
        if (exempt) co_return ErrorStep::next(std::move(error));
        // Sent while no account was signed in and without a token: there is no session to end
        // (a page of the account just signed out reading once more), and the sign-in page
        // that may already stand is not opened again under the next user's typing.
        if (account.isEmpty() && options.header("Authorization").isEmpty()) co_return ErrorStep::next(std::move(error));
        if (isRefreshPath(path) || options.extraFlag(RequestExtras::authRetried)) {
            co_await forceLogoutAndRedirect(account);
            co_return ErrorStep::next(std::move(error));
        }
        // A token stored after this request left (another caller's refresh) is tried as it is.
        RefreshOutcome outcome = RefreshOutcome::ok;
        const QString stored = co_await accessToken(account);
        const bool newerStored = !stored.isEmpty() && !accessTokenExpiresSoon(stored) &&
                                 options.header("Authorization") != "Bearer " + stored.toUtf8();
        if (!newerStored) outcome = co_await ensureTokenFresh(account, stored);
        const bool stillActive = co_await isActive(account);
        if (!stillActive) co_return ErrorStep::next(std::move(error));
        switch (outcome) {
        case RefreshOutcome::ok: co_return co_await repeat(std::move(error), std::move(options), account);
        case RefreshOutcome::authRejected: co_await forceLogoutAndRedirect(account); break;
        case RefreshOutcome::transient:
            // The session was not refused: the token could not be renewed, which the user
            // reads as a connection to check, not as a sign-in to make.
            error.withCause(std::make_shared<AppException>(ErrorTexts::connection()));
            break;
        }
        co_return ErrorStep::next(std::move(error));
    }
    if (status == 403 && !exempt && reportsBlocked(error)) co_await forceLogoutAndRedirect(account);
    co_return ErrorStep::next(std::move(error));
}

QCoro::Task<ErrorStep> AuthInterceptor::repeat(NetworkError first, RequestOptions options, QString account) {
    const QString token = co_await accessToken(account);
    // Never repeated for an account that is no longer active (the retry client's own token
    // stage checks it too; the refresh client has none).
    const bool active = co_await isActive(account);
    if (!active) co_return ErrorStep::next(std::move(first));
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
    if (!failure) co_return ErrorStep::next(std::move(first));
    // The caller hears how the repetition ended, not the refusal that led to it: a
    // repetition whose answer was lost may have been carried out.
    if (!failure->hasResponse()) co_return ErrorStep::next(std::move(*failure));
    // The retry client may run this interceptor too: then the repeated request's own refusal
    // has already signed out (no token is left), and the user is sent to sign in only once.
    if (failure->statusCode() == 401 || (failure->statusCode() == 403 && reportsBlocked(*failure))) {
        const QString left = co_await accessToken(account);
        if (!left.isEmpty()) co_await forceLogoutAndRedirect(account);
    }
    co_return ErrorStep::next(std::move(*failure));
}

QCoro::Task<void> AuthInterceptor::forceLogoutAndRedirect(QString account) {
    // Only the account still active is signed out: another one's session is not touched.
    const bool active = co_await isActive(account);
    if (!active) co_return;
    // Every step is tried even when an earlier one fails: the user must end up signed out.
    // Nothing of the account can be sent any more: what it had not sent is named on the
    // sign-in page as its database is emptied.
    try {
        if (!account.isEmpty()) co_await AccountManager::instance().signOut(account);
    } catch (...) {
    }
    const QStringList keys{singleSessionAccessKey, singleSessionRefreshKey};
    for (const QString &key : keys) {
        try {
            co_await storage().remove(key);
        } catch (...) {
        }
    }
    if (loginNavigator()) loginNavigator()(QStringLiteral("/login"));
}
