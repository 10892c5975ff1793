#include "core/auth/session_checker.h"

#include "core/account/account_manager.h"
#include "core/async/clock.h"
#include "core/auth/auth_session.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"

#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

struct SessionCache {
    bool filled = false;
    std::optional<QString> accountId;
    QDateTime at;
};

SessionCache &cache() {
    static SessionCache c;
    return c;
}

void remember(std::optional<QString> accountId) {
    cache() = SessionCache{true, std::move(accountId), Clock::instance().now()};
}

// The probe's own client: the bearer token and none of the shared client's stages. Its
// requests bring their own send and receive limits, so 5 s to connect is what stays of these.
std::shared_ptr<HttpClient> probeClient(const QUrl &baseUrl, const QString &token) {
    HttpClient::Options options;
    options.baseUrl = baseUrl;
    options.connectTimeout = 5s;
    options.receiveTimeout = 8s;
    options.sendTimeout = 5s;
    options.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
    return std::make_shared<HttpClient>(options);
}

// The token stage whose refresh path renews the session's token: the application registry's,
// so that the check shares its refresh with every request; without a registry (a check run
// on its own) one on `baseUrl` with the same refresh client.
std::shared_ptr<AuthInterceptor> tokenStage(const QUrl &baseUrl) {
    if (ProviderContainer *container = AppContainer::instance().container)
        return container->read(authInterceptorProvider);
    const QString base = baseUrl.toString();
    return std::make_shared<AuthInterceptor>(std::make_shared<HttpClient>(DioClient::jsonOptions(base, 10s, 15s, 15s)));
}

} // namespace

QCoro::Task<bool> SessionChecker::isSessionValid(QUrl baseUrl) {
    const auto token = co_await AuthSession::accessToken();
    if (!token) co_return false;
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    const auto activeId = accounts.activeAccountId();
    const SessionCache &c = cache();
    if (c.filled && c.accountId == activeId && c.at.msecsTo(Clock::instance().now()) < cacheSeconds * 1000)
        co_return true;
    const std::shared_ptr<AuthInterceptor> auth = tokenStage(baseUrl);
    const SessionProbeClient probe = [baseUrl](const QString &accessToken) {
        return probeClient(baseUrl, accessToken);
    };
    const SessionValidity validity = co_await checkSessionRenewing(auth, activeId.value_or(QString()), probe);
    switch (validity) {
    case SessionValidity::valid: remember(activeId); co_return true;
    case SessionValidity::invalid: reset(); co_return false;
    case SessionValidity::offline: co_return true;
    }
    co_return true;
}

QCoro::Task<void> SessionChecker::markValid() {
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    remember(accounts.activeAccountId());
}

void SessionChecker::markValidAfterLogin(const QString &hashId) { remember(hashId); }

void SessionChecker::reset() { cache() = SessionCache{}; }
