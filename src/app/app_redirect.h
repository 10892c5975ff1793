#pragma once

#include "shared/navigation/router_state.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>

// The global redirect run before every navigation: lets the sign-in pages, the legal texts
// and the charge-result pages through, guards the pages of an unfinished sign-up, and
// checks that a signed-in, server-valid session stands behind every other page (a session
// the server proved over is ended there: AuthSession::endRejectedSession). The last
// area that passed the check and the account it passed for are remembered, so moving
// inside one area costs no further check.
class AppRedirect {
public:
    static QCoro::Task<std::optional<QString>> redirect(RouterState state);

    // "/seller" or "/buyer" for their trees, else the path itself.
    static QString areaOf(const QString &path);
    static bool isPublicPath(const QString &path);

    // Forgets the last successful check (an account switch calls this).
    static void resetCache();
    static QString lastCheckedArea();
    static QString lastCheckedAccountId();

    // Where the session probe goes; the API server's base URL unless replaced.
    static void setApiBaseUrlSource(std::function<QUrl()> source);
    static QUrl apiBaseUrl();
};

// The redirect in the form the router takes.
QCoro::Task<std::optional<QString>> appRedirect(RouterState state);
