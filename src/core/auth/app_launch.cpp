#include "core/auth/app_launch.h"

#include "core/account/account_manager.h"
#include "core/async/detached.h"
#include "core/auth/auth_session.h"
#include "core/connectivity/connectivity_service.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/network_error.h"
#include "core/network/request_options.h"
#include "core/network/unbound_http_client.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/storage/app_secret_storage.h"

#include <QJsonObject>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

ChatKeyRegistration &chatKeyRegistration() {
    static ChatKeyRegistration registration;
    return registration;
}

// One answer of a probe: the status with its decoded body, or no response (status 0).
struct ProbeAnswer {
    int status = 0;
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
};

// A probe request: a 401 or 403 never refreshes, repeats or signs out, and it has 15 s to
// send and 15 s to receive whatever the client's own limits. HTTP errors become answers (a
// transport failure an answer without status); anything else propagates.
QCoro::Task<ProbeAnswer> probeGet(std::shared_ptr<HttpClient> client, QString path) {
    RequestOptions request;
    request.path = std::move(path);
    request.extra.insert(RequestExtras::skipAuthLogout, true);
    request.sendTimeout = 15s;
    request.receiveTimeout = 15s;
    try {
        const HttpResponse response = co_await client->fetch(std::move(request));
        co_return ProbeAnswer{response.statusCode, response.data};
    } catch (const NetworkError &error) {
        if (!error.hasResponse()) co_return ProbeAnswer{};
        co_return ProbeAnswer{*error.statusCode(), error.responseData()};
    }
}

bool saysBlocked(const QJsonValue &data) {
    return data.isObject() && data.toObject().value(QStringLiteral("blocked")) == QJsonValue(true);
}

// Reads a field that must be a text when present.
QString textField(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isString()) throw std::runtime_error("the profile's \"" + key.toStdString() + "\" is not a text");
    return value.toString();
}

SessionValidity readProfile(const QJsonValue &data) {
    if (!data.isObject()) return SessionValidity::valid;
    const QJsonObject profile = data.toObject();
    const QString hashId = textField(profile, QStringLiteral("hash_id")).trimmed();
    const QString status = textField(profile, QStringLiteral("status")).toLower();
    if (hashId.isEmpty() || status == QLatin1String("blocked") || status == QLatin1String("deleted") ||
        status == QLatin1String("inactive"))
        return SessionValidity::invalid;
    return SessionValidity::valid;
}

// What the probes say: the session's own verdict, or the token refused on both probes
// (which says only that this access token is not taken).
struct ProbeVerdict {
    SessionValidity validity = SessionValidity::offline;
    bool tokenRefused = false;
};

// Asked when the profile is missing or refused: only a refused token says more; an answer
// leaves the session unconfirmed.
QCoro::Task<ProbeVerdict> authTokenStillValid(std::shared_ptr<HttpClient> client) {
    const ProbeAnswer answer = co_await probeGet(client, QStringLiteral("/api/v1/auth/linked-accounts"));
    if (answer.status == 401) co_return ProbeVerdict{SessionValidity::invalid, true};
    co_return ProbeVerdict{SessionValidity::offline, false};
}

QCoro::Task<ProbeVerdict> probeSession(std::shared_ptr<HttpClient> client) {
    const ProbeAnswer answer = co_await probeGet(client, QStringLiteral("/api/v1/users/profile"));
    if (answer.status == 401 || answer.status == 404) co_return co_await authTokenStillValid(client);
    if (answer.status == 403 && saysBlocked(answer.data)) co_return ProbeVerdict{SessionValidity::invalid, false};
    if (answer.status >= 200 && answer.status <= 299) co_return ProbeVerdict{readProfile(answer.data), false};
    co_return ProbeVerdict{SessionValidity::offline, false};
}

SessionValidity afterRenewal(AuthInterceptor::RefreshOutcome renewal) {
    return renewal == AuthInterceptor::RefreshOutcome::authRejected ? SessionValidity::invalid
                                                                    : SessionValidity::offline;
}

// Whether the active account holds the stored session (listed, signed in, with a token).
QCoro::Task<bool> activeAccountHoldsSession() {
    AccountManager &accounts = AccountManager::instance();
    co_await accounts.init();
    const std::optional<LocalAccount> active = accounts.activeAccount();
    if (!active || !active->isLoggedIn) co_return false;
    const std::optional<QString> token = co_await accounts.accessToken(active->hashId);
    co_return token && !token->trimmed().isEmpty();
}

// A session kept in the keyring whose account entry is gone (the account list was lost) is
// given its account back from the server's profile: hash id, role (the stored one when the
// profile names none), display name and the kept tokens. `notRestored` when the server's
// answer cannot say whose session it is, or the server refused the session; `unknown` when
// the server said nothing of it (no network, a time-out, 408, 429 or a 5xx, a page that is
// not the API's, a renewal that could not be done): the kept session stays for the next
// start. Nothing is stored in either case.
enum class ProfileRestore { restored, notRestored, unknown };

ProfileRestore afterRestoreRenewal(AuthInterceptor::RefreshOutcome renewal) {
    return renewal == AuthInterceptor::RefreshOutcome::authRejected ? ProfileRestore::notRestored
                                                                    : ProfileRestore::unknown;
}

// Whether an answer says nothing of the session: none came, the server failed or was busy,
// or what came is not the API's (a proxy's or a portal's page: no JSON body).
bool saysNothingOfTheSession(const ProbeAnswer &answer) {
    if (answer.status == 0 || answer.status == 408 || answer.status == 429 || answer.status >= 500) return true;
    return answer.status != 401 && !answer.data.isObject() && !answer.data.isArray();
}

// The profile is asked with the kept access token (the single-session keys), renewed first
// through the token stage's refresh path when it expires, and once more when the server
// refuses it; only a refused refresh or a refusal of the renewed token refuses the session.
QCoro::Task<ProfileRestore> restoreAccountFromProfile(std::shared_ptr<HttpClient> client,
                                                      std::shared_ptr<AuthInterceptor> auth) {
    const QString profilePath = QStringLiteral("/api/v1/users/profile");
    AuthInterceptor::RefreshOutcome renewal = co_await auth->renewAccessToken(QString());
    if (renewal != AuthInterceptor::RefreshOutcome::ok) co_return afterRestoreRenewal(renewal);
    ProbeAnswer answer = co_await probeGet(client, profilePath);
    if (answer.status == 401) {
        const QString refused = co_await auth->accessToken(QString());
        renewal = co_await auth->renewAccessToken(QString(), refused);
        if (renewal != AuthInterceptor::RefreshOutcome::ok) co_return afterRestoreRenewal(renewal);
        answer = co_await probeGet(client, profilePath);
    }
    if (saysNothingOfTheSession(answer)) co_return ProfileRestore::unknown;
    if (answer.status < 200 || answer.status > 299 || !answer.data.isObject()) co_return ProfileRestore::notRestored;
    const QJsonObject profile = answer.data.toObject();
    QString hashId;
    QString role;
    QString name;
    try {
        if (readProfile(answer.data) != SessionValidity::valid) co_return ProfileRestore::notRestored;
        hashId = textField(profile, QStringLiteral("hash_id")).trimmed();
        role = textField(profile, QStringLiteral("role")).trimmed().toLower();
        name = textField(profile, QStringLiteral("display_name")).trimmed();
    } catch (const std::exception &) {
        co_return ProfileRestore::notRestored;
    }
    const AppSecretStorage storage = kAppSecureStorage();
    if (role.isEmpty()) {
        const std::optional<QString> stored = co_await storage.read(AuthSession::userRoleKey);
        role = stored.value_or(QString()).trimmed().toLower();
    }
    if (role != QLatin1String("seller") && role != QLatin1String("buyer")) co_return ProfileRestore::notRestored;
    const std::optional<QString> access = co_await storage.read(AuthSession::legacyAccessTokenKey);
    const std::optional<QString> refresh = co_await storage.read(AccountManager::singleSessionRefreshKey);
    if (!access || access->trimmed().isEmpty()) co_return ProfileRestore::notRestored;

    AccountManager &accounts = AccountManager::instance();
    co_await accounts.init();
    co_await accounts.saveTokens(hashId, *access, refresh.value_or(QString()));
    // Named first: GCC 12 destroys a temporary inside a co_await expression twice.
    const QString shownName = isPlaceholderDisplayName(name) ? QString() : name;
    co_await accounts.addAccount(shownName, hashId, QString(), role);
    co_await storage.write(AuthSession::userRoleKey, role);
    co_return ProfileRestore::restored;
}

} // namespace

void setChatKeyRegistration(ChatKeyRegistration registration) { chatKeyRegistration() = std::move(registration); }

void startChatKeyRegistration(ProviderContainer *container) {
    if (!container) return;
    if (const ChatKeyRegistration &registration = chatKeyRegistration())
        runDetached(registration(container), QStringLiteral("chat key registration"));
}

QCoro::Task<SessionValidity> checkSessionWithServer(std::shared_ptr<HttpClient> client) {
    const ProbeVerdict verdict = co_await probeSession(std::move(client));
    co_return verdict.validity;
}

QCoro::Task<SessionValidity> checkSessionRenewing(std::shared_ptr<AuthInterceptor> auth, QString account,
                                                  SessionProbeClient probeClient) {
    const AuthInterceptor::RefreshOutcome renewal = co_await auth->renewAccessToken(account);
    if (renewal != AuthInterceptor::RefreshOutcome::ok) co_return afterRenewal(renewal);
    const QString token = co_await auth->accessToken(account);
    // Named first: GCC 12 destroys a call's result passed inside a co_await expression twice.
    std::shared_ptr<HttpClient> first = probeClient(token);
    const ProbeVerdict verdict = co_await probeSession(std::move(first));
    if (!verdict.tokenRefused) co_return verdict.validity;
    // A token the server refuses before its time (revoked, a clock set wrong) is renewed once
    // like any request's; only a refused refresh or a refusal of the renewed token ends it.
    const AuthInterceptor::RefreshOutcome again = co_await auth->renewAccessToken(account, token);
    if (again != AuthInterceptor::RefreshOutcome::ok) co_return afterRenewal(again);
    const QString renewed = co_await auth->accessToken(account);
    std::shared_ptr<HttpClient> second = probeClient(renewed);
    const ProbeVerdict last = co_await probeSession(std::move(second));
    co_return last.validity;
}

QCoro::Task<bool> isDeviceOnline() { co_return ConnectivityService::isConnected(); }

QCoro::Task<AppLaunchDestination> resolveAppLaunch(ProviderContainer *container) {
    const auto route = co_await AuthSession::homeRouteIfLoggedIn();
    if (!route) co_return AppLaunchDestination::landing;
    if (!co_await isDeviceOnline()) co_return AppLaunchDestination::networkRequired;
    const std::shared_ptr<HttpClient> client = container->read(dioProvider);
    const std::shared_ptr<AuthInterceptor> auth = container->read(authInterceptorProvider);
    // A session is opened with its account or not at all: a home without the account's
    // name, role and data would be only half signed in.
    const bool held = co_await activeAccountHoldsSession();
    if (!held) {
        const ProfileRestore restored = co_await restoreAccountFromProfile(client, auth);
        // A server that did not answer has refused nothing: the kept session waits for it.
        if (restored == ProfileRestore::unknown) co_return AppLaunchDestination::networkRequired;
        if (restored == ProfileRestore::notRestored) {
            co_await AuthSession::clearIncompleteSignup();
            co_return AppLaunchDestination::landing;
        }
        startChatKeyRegistration(container);
        const std::optional<LocalAccount> account = AccountManager::instance().activeAccount();
        co_return account && account->role == QLatin1String("seller") ? AppLaunchDestination::sellerHome
                                                                      : AppLaunchDestination::buyerHome;
    }
    // The probes go through the shared client (its token stage attaches the token), and
    // the token is renewed through that stage's refresh path before they decide.
    const QString account = AccountManager::instance().activeAccountId().value_or(QString());
    const SessionProbeClient shared = [client](const QString &) { return client; };
    const SessionValidity validity = co_await checkSessionRenewing(auth, account, shared);
    if (validity == SessionValidity::invalid) {
        co_await AuthSession::endRejectedSession();
        co_return AppLaunchDestination::landing;
    }
    startChatKeyRegistration(container);
    co_return route->contains(QLatin1String("seller")) ? AppLaunchDestination::sellerHome
                                                       : AppLaunchDestination::buyerHome;
}
