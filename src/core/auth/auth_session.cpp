/*
 * Finds the stored session's token, picks the home it opens, and renews or ends it. The active
 * account's token comes first and the single-session key is the fallback; homeRouteIfLoggedIn
 * builds on that lookup and then maps the role to a route. Both ways of ending a session go
 * through clearIncompleteSignup, but only signing out of every account first checks the hold and
 * asks about unsent work.
 */
#include "core/auth/auth_session.h"

#include "core/account/account_hold.h"
#include "core/account/account_providers.h"
#include "core/account/unsent_work_guard.h"
#include "core/auth/registration_session.h"
#include "core/network/inquiry_request.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/network_error.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/storage/app_secret_storage.h"

#include <QJsonObject>
#include <QPointer>

// A token of blanks only counts as missing, so the search moves on to the next place. The token
// found is returned as stored, not trimmed.
QCoro::Task<std::optional<QString>> AuthSession::accessToken() {
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    const auto active = accounts.activeAccount();
    if (active && active->isLoggedIn) {
        const auto token = co_await accounts.accessToken(active->hashId);
        if (token && !token->trimmed().isEmpty()) co_return token;
    }
    const auto legacy = co_await kAppSecureStorage().read(legacyAccessTokenKey);
    if (legacy && !legacy->trimmed().isEmpty()) co_return legacy;
    co_return std::nullopt;
}

QCoro::Task<bool> AuthSession::renewAccessToken(ProviderContainer *container) {
    // The container may be destroyed while this coroutine is suspended, so it is tested again
    // after an await before it is used.
    const QPointer<ProviderContainer> alive(container);
    if (!alive) co_return false;
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    if (!alive) co_return false;
    const QString account = accounts.activeAccountId().value_or(QString());
    // The shared pointer keeps the interceptor usable for the awaits below even if the container
    // goes away.
    const std::shared_ptr<AuthInterceptor> auth = alive->read(authInterceptorProvider);
    const QString before = co_await auth->accessToken(account);
    const AuthInterceptor::RefreshOutcome renewal = co_await auth->renewAccessToken(account);
    const QString after = co_await auth->accessToken(account);
    // The tokens are compared instead of trusting the outcome: an unchanged token leaves the
    // chat's provider alone, and a changed one invalidates it whatever the renewal returned.
    if (alive && after != before) alive->invalidate(chatAccessTokenProvider);
    co_return renewal == AuthInterceptor::RefreshOutcome::ok;
}

QCoro::Task<bool> AuthSession::hasValidSession() {
    const auto token = co_await accessToken();
    co_return token.has_value();
}

QCoro::Task<bool> AuthSession::isFullyAuthenticated() { co_return co_await hasValidSession(); }

// Asking has a side effect: without a token, or with a role other than seller or buyer, the stored
// session and account data are cleared. A role of "Seller" is lowered and gives "/seller/home"; an
// empty one falls through to the clearing.
QCoro::Task<std::optional<QString>> AuthSession::homeRouteIfLoggedIn() {
    if (co_await isFullyAuthenticated()) {
        // No co_await inside a conditional expression: GCC 12 destroys its temporaries twice.
        QString role;
        // Relies on accessToken, reached through isFullyAuthenticated, having initialised the
        // account manager. The stored role is read only when there is no active account.
        if (const auto account = AccountManager::instance().activeAccount()) {
            role = account->role;
        } else {
            const auto stored = co_await kAppSecureStorage().read(userRoleKey);
            role = stored.value_or(QString());
        }
        role = role.toLower();
        if (role == QLatin1String("seller")) co_return QStringLiteral("/seller/home");
        if (role == QLatin1String("buyer")) co_return QStringLiteral("/buyer/home");
    }
    co_await clearIncompleteSignup();
    co_return std::nullopt;
}

// Goes further than an unfinished sign-up: the account manager's data is cleared too, so callers
// must be ready to lose every local account.
QCoro::Task<void> AuthSession::clearIncompleteSignup() {
    const AppSecretStorage storage = kAppSecureStorage();
    co_await RegistrationSession::clearAll(storage);
    co_await storage.remove(legacyAccessTokenKey);
    co_await storage.remove(userRoleKey);
    co_await storage.remove(nidCompleteKey);
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    co_await accounts.clearAllData();
}

QCoro::Task<void> AuthSession::endRejectedSession() {
    // Nothing can be sent or asked any more: what the accounts had not sent is named on the
    // sign-in pages as their databases are emptied (UnsentWorkGuard::beforeWipe).
    co_await clearIncompleteSignup();
}

// The result tells three cases apart: a refusal text when a hold forbids leaving, a default result
// when mayLeave says no, and true once everything is cleared.
QCoro::Task<AuthSession::SignOutEveryAccount> AuthSession::signOutEveryAccount(ProviderContainer *container) {
    if (const std::optional<QString> refusal = AccountHold::refusal()) co_return SignOutEveryAccount{false, refusal};
    QCoro::Task<bool> asking = UnsentWorkGuard::instance().mayLeave(container, AccountLeaving::signOutAll);
    const bool mayClear = co_await std::move(asking);
    if (!mayClear) co_return SignOutEveryAccount{};
    // A restore may have begun while the user was asked.
    if (const std::optional<QString> refusal = AccountHold::refusal()) co_return SignOutEveryAccount{false, refusal};
    // Nothing is awaited between the second hold check and this call, so the check still stands
    // when the clearing starts.
    co_await clearIncompleteSignup();
    co_return SignOutEveryAccount{true, std::nullopt};
}

bool AuthSession::isAuthError(const std::exception &error) {
    const auto *http = dynamic_cast<const NetworkError *>(&error);
    if (!http || isInquiryDioError(*http)) return false;
    // A failure without a status equals neither 401 nor 403 and so ends as false, which keeps a
    // lost connection from counting as an authentication error.
    if (http->statusCode() == 401) return true;
    if (http->statusCode() == 403) return shouldForceLogoutOn403(error);
    return false;
}

// Looks at the body alone, so the caller must have checked for 403. Only the JSON boolean true
// matches: "blocked": "true", "blocked": 1 or a missing key gives false.
bool AuthSession::shouldForceLogoutOn403(const std::exception &error) {
    const auto *http = dynamic_cast<const NetworkError *>(&error);
    return http && http->responseData().isObject() &&
           http->responseData().toObject().value(QStringLiteral("blocked")) == QJsonValue(true);
}
