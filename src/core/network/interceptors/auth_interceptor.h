#pragma once

#include "core/account/account_manager.h"
#include "core/async/shared_result.h"
#include "core/network/http_interceptor.h"
#include "core/storage/app_secret_storage.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// Token stage. On the way out it puts the active account's access token on every request
// to the API origin, refreshing it first when it expires within 90 s; on the way back it
// answers a 401 by refreshing once and repeating the request, and signs the active account
// out (and opens the sign-in page) when the server rejects the refresh or the repetition,
// or reports the account blocked. Paid inquiry paths and requests marked
// "skip_auth_logout" are never refreshed, repeated or signed out for. Without an active
// account the single-session keys hold the tokens.
//
// One refresh runs at a time; every caller that needs one meanwhile shares its outcome.
// A refresh succeeds only with a fresh access token stored.
class AuthInterceptor : public HttpInterceptor, public std::enable_shared_from_this<AuthInterceptor> {
public:
    enum class RefreshOutcome { ok, authRejected, transient };
    using Navigate = std::function<void(const QString &location)>;

    // The account store's single-session keys (one definition for both).
    static inline const QString &singleSessionAccessKey = AccountManager::singleSessionAccessKey;
    static inline const QString &singleSessionRefreshKey = AccountManager::singleSessionRefreshKey;
    static inline const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
    static constexpr std::chrono::seconds expiryWindow{90};

    // `refreshClient` is used only for the refresh call. Without a storage, the
    // application-wide secure storage of the moment holds the single-session keys.
    explicit AuthInterceptor(std::shared_ptr<HttpClient> refreshClient,
                             std::optional<AppSecretStorage> storage = std::nullopt);

    const std::shared_ptr<HttpClient> &refreshClient() const { return m_refreshClient; }
    // The client repetitions go through (the shared client); while none is set or it is
    // gone, they go through the refresh client.
    std::shared_ptr<HttpClient> retryClient() const { return m_retryClient.lock(); }
    void setRetryClient(const std::shared_ptr<HttpClient> &client) { m_retryClient = client; }

    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;
    QCoro::Task<ErrorStep> onError(NetworkError error, RequestOptions options) override;

    // Whether the token's "exp" lies before now + 90 s; false for a token whose payload or
    // "exp" cannot be read.
    static bool accessTokenExpiresSoon(const QString &token);

    // Where a forced sign-out sends the user (the application's router); process-wide.
    static void setLoginNavigator(Navigate navigate);

private:
    QCoro::Task<std::optional<QString>> activeHashId() const;
    // The active account's token, or the single-session one without an active account;
    // empty when none is stored.
    QCoro::Task<QString> storedToken(bool refresh) const;
    QCoro::Task<QString> currentAccessToken() const;
    QCoro::Task<QString> currentRefreshToken() const;
    QCoro::Task<RefreshOutcome> ensureTokenFresh();
    QCoro::Task<ErrorStep> repeat(NetworkError first, RequestOptions options);
    QCoro::Task<void> forceLogoutAndRedirect();
    const AppSecretStorage &storage() const;

    static QCoro::Task<RefreshOutcome> refreshGuarded(std::shared_ptr<AuthInterceptor> self);
    static QCoro::Task<RefreshOutcome> refreshAccessToken(std::shared_ptr<AuthInterceptor> self);

    std::shared_ptr<HttpClient> m_refreshClient;
    std::optional<AppSecretStorage> m_storage;
    std::weak_ptr<HttpClient> m_retryClient;
    SharedResult<RefreshOutcome> m_pendingRefresh;
    std::optional<QString> m_lastSentRefreshToken;
};
