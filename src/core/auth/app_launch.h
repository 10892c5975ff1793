#pragma once

#include <QMetaType>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class AuthInterceptor;
class HttpClient;
class ProviderContainer;
class QString;

// Where the application opens.
enum class AppLaunchDestination { landing, sellerHome, buyerHome, networkRequired };

// What the server says of a stored session.
enum class SessionValidity {
    valid,   // the server confirmed the session
    invalid, // the server proved it over
    offline, // not confirmed; the session passes
};

// The start-up decision: the landing page without a stored session (its traces are cleared),
// the network-required page on a device without a connection, otherwise the home of the
// stored role unless the server proves the session over (then what the accounts had not
// sent is noted for the user, the session is cleared and the landing page opens). An
// unreachable server, or a token that could not be renewed for any reason but the server's
// refusal, keeps the stored session. Sets no time limit of its own. Probes through the
// registry's shared client (checkSessionRenewing).
QCoro::Task<AppLaunchDestination> resolveAppLaunch(ProviderContainer *container);

// Asks the server whether the client's session holds: GET /api/v1/users/profile and, on 401
// or 404, GET /api/v1/auth/linked-accounts. Invalid only on proof: an empty hash id, a
// blocked, deleted or inactive status, a 403 saying "blocked", or 401 on both probes. A
// reachable linked-accounts probe after a missing profile leaves the session unconfirmed.
// Failures that are not HTTP errors (a profile whose "hash_id" or "status" is not text)
// reach the caller.
QCoro::Task<SessionValidity> checkSessionWithServer(std::shared_ptr<HttpClient> client);

// The client a session check probes with, for the access token it is to carry.
using SessionProbeClient = std::function<std::shared_ptr<HttpClient>(const QString &accessToken)>;

// checkSessionWithServer for a stored session, with the access token renewed through the
// token stage's one refresh path (`auth`, for `account`; empty: the single-session keys):
// first when it expires, and once more when both probes refuse it, then asked again with
// the renewed one. Invalid only on the server's word: the refresh refused, the account
// blocked or gone, or the renewed token refused too. A renewal that could not be done (no
// network, 5xx, a time-out) is offline: nothing is proven.
QCoro::Task<SessionValidity> checkSessionRenewing(std::shared_ptr<AuthInterceptor> auth, QString account,
                                                  SessionProbeClient probeClient);

// The chat's key registration (the chat sets it when it is linked in). It runs for the
// signed-in user at every launch that opens a home, the one that restores an account from
// the server's profile included, and after every sign-in, so that a counterparty can write
// to a user who has signed in once.
using ChatKeyRegistration = std::function<QCoro::Task<void>(ProviderContainer *)>;
void setChatKeyRegistration(ChatKeyRegistration registration);
// Starts the registration without waiting for it; nothing when none is set.
void startChatKeyRegistration(ProviderContainer *container);

// The process-wide connectivity reports a connection.
QCoro::Task<bool> isDeviceOnline();

Q_DECLARE_METATYPE(AppLaunchDestination)
Q_DECLARE_METATYPE(SessionValidity)
