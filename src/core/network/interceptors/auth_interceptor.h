#pragma once

#include "core/account/account_manager.h"
#include "core/async/shared_result.h"
#include "core/network/http_interceptor.h"
#include "core/storage/app_secret_storage.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// Token stage. A request to the API origin belongs to the account active when it is made
// (accountExtra; when the account store is not open yet, the one active when the request
// enters this stage). On the way out it carries that account's access
// token, refreshed first when it expires within 90 s; on the way back a 401 is answered by
// refreshing once and repeating the request (the caller gets the repetition's own outcome: a
// lost answer to it is an unknown outcome), and the account is signed out (and the sign-in
// page opened) when the server rejects the refresh or the repetition, or reports the
// account blocked. Once another account is active, a request of the earlier one is not sent
// (it fails without a response), repeated or signed out for. Paid inquiry paths and
// requests marked "skip_auth_logout" are never refreshed, repeated or signed out for.
// Without an active account the single-session keys hold the tokens.
//
// One refresh runs at a time per account; every caller that needs one meanwhile shares its
// outcome. A refresh succeeds only with a fresh access token stored, always under the
// account whose refresh token was sent; an account signed out or removed meanwhile gets
// nothing. A refresh is always a request: it counts as done without one only when another
// caller's refresh has already stored a token other than the one found stale.
class AuthInterceptor : public HttpInterceptor, public std::enable_shared_from_this<AuthInterceptor> {
public:
    enum class RefreshOutcome { ok, authRejected, transient };
    using Navigate = std::function<void(const QString &location)>;

    // The account store's single-session keys (one definition for both).
    static inline const QString &singleSessionAccessKey = AccountManager::singleSessionAccessKey;
    static inline const QString &singleSessionRefreshKey = AccountManager::singleSessionRefreshKey;
    static inline const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
    // The request extra that binds a request to its account: the hash id, empty for the
    // single-session keys. Set when the request is made unless the caller set it.
    static inline const QString accountExtra = QStringLiteral("auth_account");
    static constexpr std::chrono::seconds expiryWindow{90};

    // `refreshClient` is used only for the refresh call. Without a storage, the
    // application-wide secure storage of the moment holds the single-session keys.
    explicit AuthInterceptor(std::shared_ptr<HttpClient> refreshClient,
                             std::optional<AppSecretStorage> storage = std::nullopt);

    // The client repetitions go through (the shared client); while none is set or it is
    // gone, they go through the refresh client. Neither is handed out: repeatsThrough() only
    // tells whether repetitions go through `client`.
    void setRetryClient(const std::shared_ptr<HttpClient> &client) { m_retryClient = client; }
    bool repeatsThrough(const HttpClient *client) const { return client && m_retryClient.lock().get() == client; }

    void onCreate(RequestOptions &options) override;
    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;
    QCoro::Task<ErrorStep> onError(NetworkError error, RequestOptions options) override;

    // Whether the token's "exp" lies before now + 90 s; false for a token whose payload or
    // "exp" cannot be read.
    static bool accessTokenExpiresSoon(const QString &token);

    // Where a forced sign-out sends the user (the application's router); process-wide.
    static void setLoginNavigator(Navigate navigate);

    // The refresh path for what authenticates outside the request chain (the session checks,
    // the WebSockets): renews the account's access token (empty account: the single-session
    // keys) when it expires within the window, or when it is still `refused` (the token the
    // server just refused). ok when the token needed no renewal (or none is stored: there is
    // nothing to renew) or was renewed; authRejected only when the server (or the stored
    // state) refused the refresh; transient when the renewal could not be done. Never signs
    // out.
    QCoro::Task<RefreshOutcome> renewAccessToken(QString account, QString refused = QString());
    // The account's stored access token (empty account: the single-session one); empty when
    // none is stored.
    QCoro::Task<QString> accessToken(QString account) const;

private:
    // The active account's hash id; empty without an active account.
    static QCoro::Task<QString> activeAccount();
    // Whether `account` (empty: the single-session keys) is still the active one.
    static QCoro::Task<bool> isActive(QString account);
    // The account's token, or the single-session one for the empty account; empty when
    // none is stored.
    QCoro::Task<QString> storedToken(QString account, bool refresh) const;
    // A refresh for `account`, shared with every caller meanwhile. `stale` is the access
    // token the caller found unusable: when another token is stored by then (a refresh that
    // ended meanwhile) and it does not expire soon, that one stands without a request.
    QCoro::Task<RefreshOutcome> ensureTokenFresh(QString account, QString stale);
    QCoro::Task<ErrorStep> repeat(NetworkError first, RequestOptions options, QString account);
    QCoro::Task<void> forceLogoutAndRedirect(QString account);
    const AppSecretStorage &storage() const;

    static QCoro::Task<RefreshOutcome> refreshGuarded(std::shared_ptr<AuthInterceptor> self, QString account,
                                                      QString stale);
    static QCoro::Task<RefreshOutcome> refreshAccessToken(std::shared_ptr<AuthInterceptor> self, QString account,
                                                          QString stale);
    // Stores a refresh's answer under the account that asked; false when that account is
    // no longer signed in here.
    QCoro::Task<bool> storeRefreshed(QString account, QString access, QString refresh) const;

    std::shared_ptr<HttpClient> m_refreshClient;
    std::optional<AppSecretStorage> m_storage;
    std::weak_ptr<HttpClient> m_retryClient;
    QHash<QString, SharedResult<RefreshOutcome>> m_pendingRefresh; // by account
};
