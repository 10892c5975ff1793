#pragma once

#include "core/account/account_manager.h"

#include <QCoro/QCoroTask>
#include <QString>

class ProviderContainer;

#include <exception>
#include <optional>

// Whether somebody is signed in on this device, where he belongs, and clearing every trace
// of a session. Reads the application-wide secure storage.
class AuthSession {
public:
    static inline const QString &legacyAccessTokenKey = AccountManager::singleSessionAccessKey;
    static inline const QString userRoleKey = QStringLiteral("user_role");
    static inline const QString nidCompleteKey = QStringLiteral("nid_complete");

    // The access token of the active signed-in account, else the single-session token;
    // none when neither holds more than blanks.
    static QCoro::Task<std::optional<QString>> accessToken();
    // Before a connection that authenticates with the active account's access token (a
    // WebSocket): an expiring token is renewed through the registry's token stage (its one
    // refresh path, shared with the requests), and the registry's copy of the token
    // (chatAccessTokenProvider) is dropped when it changed. False when it could not be
    // renewed: connecting with a token the server refuses would only wait for the next try.
    static QCoro::Task<bool> renewAccessToken(ProviderContainer *container);
    static QCoro::Task<bool> hasValidSession();
    static QCoro::Task<bool> isFullyAuthenticated();
    // "/seller/home" or "/buyer/home" by the active account's role (else the single-session
    // role), in any case of letters. Without a token or with any other role the session
    // state is cleared and none is given.
    static QCoro::Task<std::optional<QString>> homeRouteIfLoggedIn();
    // Removes the pending sign-up, the single-session keys and every local account with
    // its tokens and local data. The single-session refresh key stays.
    static QCoro::Task<void> clearIncompleteSignup();
    // The server proved the session over (the launch decision, the router's session check):
    // everything is cleared as clearIncompleteSignup does; what the local accounts had not
    // sent is named on the sign-in pages (UnsentWorkLoss), as nothing of it can be sent any more.
    static QCoro::Task<void> endRejectedSession();

    // The sign-in page's start outside a second account's sign-up, where the user is present:
    // clearIncompleteSignup, once the unsent-work guard let every account go (the active
    // one's sales pushed first; what is left, of any account, put to the user). Refused while
    // work holds the active account. `container` is the registry whose sync service pushes.
    struct SignOutEveryAccount {
        bool cleared = false;
        // Why nothing was cleared when work holds the account; none when the user kept it.
        std::optional<QString> refusal;
        bool operator==(const SignOutEveryAccount &) const = default;
    };
    static QCoro::Task<SignOutEveryAccount> signOutEveryAccount(ProviderContainer *container);

    // An HTTP error of the shared client that asks the token stage to renew or end the
    // session: a 401, or a 403 whose body says "blocked"; never for a paid inquiry request.
    // Not a verdict for a screen: a 401 also reaches the caller when the token could not be
    // renewed for a network reason, and only the token stage ends a session.
    static bool isAuthError(const std::exception &error);
    // The error's response body is a JSON object whose "blocked" is true.
    static bool shouldForceLogoutOn403(const std::exception &error);
};
