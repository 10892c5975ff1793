#include "app/splash_placeholder.h"

#include "core/account/account_manager.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/async/with_timeout.h"
#include "core/auth/auth_session.h"
#include "core/storage/app_secret_storage.h"
#include "shared/navigation/router.h"

using namespace std::chrono_literals;

SplashPlaceholder::SplashPlaceholder(QWidget *parent) : StartupSplash(parent) {
    setObjectName(QStringLiteral("SplashScreen"));
}

SplashPlaceholder::~SplashPlaceholder() = default;

void SplashPlaceholder::showEvent(QShowEvent *event) {
    StartupSplash::showEvent(event);
    if (m_started) return;
    m_started = true;
    m_timer = Clock::instance().createTimer();
    m_timer->setSingleShot(true);
    QPointer<SplashPlaceholder> self(this);
    connect(m_timer.get(), &ClockTimer::timeout, this,
            [self] { runDetached(leave(self), QStringLiteral("splash")); });
    m_timer->start(500ms);
}

QCoro::Task<QString> SplashPlaceholder::destination() {
    const bool signedIn = co_await AuthSession::isFullyAuthenticated();
    if (signedIn) {
        // No co_await inside a conditional expression: GCC 12 destroys its temporaries twice.
        QString role;
        if (const auto account = AccountManager::instance().activeAccount()) {
            role = account->role;
        } else {
            const auto stored = co_await kAppSecureStorage().read(AuthSession::userRoleKey);
            role = stored.value_or(QString());
        }
        role = role.toLower();
        if (role == QStringLiteral("seller")) co_return QStringLiteral("/seller/home");
        if (role == QStringLiteral("buyer")) co_return QStringLiteral("/buyer/home");
    }
    co_return QStringLiteral("/landing");
}

QCoro::Task<void> SplashPlaceholder::leave(QPointer<SplashPlaceholder> self) {
    // Like the launch decision, at most 12 s: a secure store that does not answer (a
    // keyring waiting for its password) leads to the landing page. A store that already
    // kept start-up waiting is not waited on again.
    QString target = QStringLiteral("/landing");
    if (!isAppSecureStorageSilent()) {
        try {
            if (const auto found = co_await withTimeout(destination(), 12s)) target = *found;
        } catch (...) {
        }
    }
    if (!self) co_return;
    if (Router *router = Router::of(self)) router->go(target);
}
