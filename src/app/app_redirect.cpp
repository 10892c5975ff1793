/*
 * Decides whether a navigation may go on (an empty result) or which path it goes to instead. The
 * sign-up pages are judged first, by the pending registration kept in secure storage; then public
 * paths pass, and the rest need a local session followed by the server's check. A pass is kept in
 * one process-wide pair of area and account. The public-path branch and a failed check clear that
 * pair, so the next guarded page is checked from scratch.
 */
#include "app/app_redirect.h"

#include "core/account/account_manager.h"
#include "core/auth/auth_session.h"
#include "core/auth/registration_session.h"
#include "core/auth/session_checker.h"
#include "core/settings/runtime_settings.h"
#include "core/storage/app_secret_storage.h"

namespace {

const QStringList kPublicPaths = {
    QStringLiteral("/"),
    QStringLiteral("/landing"),
    QStringLiteral("/network-required"),
    QStringLiteral("/login"),
    QStringLiteral("/signup"),
    QStringLiteral("/otp"),
    QStringLiteral("/role-selection"),
    QStringLiteral("/profile-setup"),
    QStringLiteral("/settings/terms"),
    QStringLiteral("/settings/privacy"),
    QStringLiteral("/wallet/charge-result"),
    QStringLiteral("/charge-result"),
    QStringLiteral("/fa/wallet/charge-result"),
};

struct CheckCache {
    QString area;
    QString accountId;
};

CheckCache &checkCache() {
    static CheckCache c;
    return c;
}

std::function<QUrl()> &baseUrlSource() {
    static std::function<QUrl()> source;
    return source;
}

QString currentAccountId() { return AccountManager::instance().activeAccountId().value_or(QString()); }

} // namespace

QString AppRedirect::areaOf(const QString &path) {
    // The slash in the prefix keeps a path such as "/sellers" out of the seller area, while
    // "/seller/contacts/add" still falls into it.
    if (path == QStringLiteral("/seller") || path.startsWith(QStringLiteral("/seller/")))
        return QStringLiteral("/seller");
    if (path == QStringLiteral("/buyer") || path.startsWith(QStringLiteral("/buyer/"))) return QStringLiteral("/buyer");
    return path;
}

bool AppRedirect::isPublicPath(const QString &path) {
    for (const auto &p : kPublicPaths) {
        if (path == p) return true;
        // "/" itself is public only as the exact path, else every path would be.
        if (p != QStringLiteral("/") && path.startsWith(p + QLatin1Char('/'))) return true;
    }
    return false;
}

void AppRedirect::resetCache() { checkCache() = CheckCache{}; }
QString AppRedirect::lastCheckedArea() { return checkCache().area; }
QString AppRedirect::lastCheckedAccountId() { return checkCache().accountId; }

void AppRedirect::setApiBaseUrlSource(std::function<QUrl()> source) { baseUrlSource() = std::move(source); }

QUrl AppRedirect::apiBaseUrl() {
    // The source is called on every request for the URL, so a replacement may give a different
    // server from one check to the next.
    if (baseUrlSource()) return baseUrlSource()();
    return QUrl(runtime_settings::apiBaseUrl());
}

QCoro::Task<std::optional<QString>> AppRedirect::redirect(RouterState state) {
    const QString path = state.path;
    const AppSecretStorage storage = kAppSecureStorage();

    if (path == QStringLiteral("/login")) co_return std::nullopt;

    if (path == QStringLiteral("/role-selection")) {
        if (co_await RegistrationSession::hasValidPendingToken(storage)) co_return std::nullopt;
        co_return QStringLiteral("/landing");
    }

    if (path.startsWith(QStringLiteral("/profile-setup"))) {
        bool allowed = co_await RegistrationSession::hasValidPendingToken(storage);
        if (!allowed) {
            // A second account is set up only from a signed-in session.
            const auto role = co_await RegistrationSession::pendingSecondAccountRole(storage);
            if (role && !role->isEmpty()) allowed = co_await AuthSession::isFullyAuthenticated();
        }
        // A pending phone leads back to the code page with the number in the query, where
        // otpArguments reads it; without one the sign-up starts over at the landing page.
        if (!allowed) {
            const auto phone = co_await RegistrationSession::pendingPhone(storage);
            if (phone && !phone->isEmpty())
                co_return locations::withQuery(QStringLiteral("/otp"), {{QStringLiteral("phone"), *phone}});
            co_return QStringLiteral("/landing");
        }
    }

    if (isPublicPath(path)) {
        resetCache();
        co_return std::nullopt;
    }

    const QString area = areaOf(path);
    // After "/seller/home" passed for an account, "/seller/reports" passes here at once for the
    // same account; "/buyer/home" or a switched account goes on to the checks below.
    if (area == checkCache().area && currentAccountId() == checkCache().accountId) co_return std::nullopt;

    if (!co_await AuthSession::isFullyAuthenticated()) {
        resetCache();
        co_return QStringLiteral("/landing");
    }

    // Read before the await, because the active account can change while the server is being
    // asked.
    const QString checkedAccount = currentAccountId();
    if (!co_await SessionChecker::isSessionValid(apiBaseUrl())) {
        // Cleared before the session is ended: that call may suspend, and a navigation running
        // meanwhile must not find the old pass.
        resetCache();
        co_await AuthSession::endRejectedSession();
        co_return QStringLiteral("/landing");
    }

    // The check vouches only for the account it was made for: when another account became
    // active while it ran, nothing is remembered and the next page checks again.
    if (currentAccountId() == checkedAccount) checkCache() = CheckCache{area, checkedAccount};
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> appRedirect(RouterState state) { return AppRedirect::redirect(std::move(state)); }
