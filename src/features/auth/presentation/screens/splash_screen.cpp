/*
 * Paints the start-up page and meanwhile decides which route to open. The first show starts a
 * short timer, after which bootstrap() resolves the destination, falls back to a simpler lookup if
 * that is slow or fails, syncs for a home route, waits for the version check and navigates. The
 * coroutines are static and test a QPointer to the page after their waits, before touching it. The
 * container is a raw pointer and has to outlive them.
 */
#include "features/auth/presentation/screens/splash_screen.h"

#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/async/outcome.h"
#include "core/async/with_timeout.h"
#include "core/auth/auth_session.h"
#include "core/auth/session_checker.h"
#include "core/errors/error_texts.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/storage/app_secret_storage.h"
#include "core/sync/page_sync.h"
#include "core/sync/sync_coordinator.h"
#include "core/version/app_version_info.h"
#include "core/version/app_version_service.h"
#include "core/version/upgrade_url.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/screens/auth_page_frame.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {

bool isHome(AppLaunchDestination d) {
    return d == AppLaunchDestination::sellerHome || d == AppLaunchDestination::buyerHome;
}

QColor splashWhiteAt(qreal alpha) {
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

QPixmap appIcon() {
    // The page draws the icon at 128 px: the small copy spares decoding the 512 px one.
    QPixmap pm(QStringLiteral(":/icon/splash_icon_128.png"));
    // The second picture is a fallback if the small one cannot be loaded. The result may still be
    // null, which the constructor checks before scaling.
    if (pm.isNull()) pm = QPixmap(QStringLiteral(":/icon/desktop_app_icon.png"));
    return pm;
}

} // namespace

SplashScreen::SplashScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container), m_statusText(AuthTexts::splashLoading) {
    setObjectName(QStringLiteral("SplashScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(0);
    auto *icon = new QLabel(content);
    icon->setObjectName(QStringLiteral("splashIcon"));
    icon->setFixedSize(128, 128);
    const QPixmap pm = appIcon();
    if (!pm.isNull()) icon->setPixmap(pm.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    KitAccessibility::setRole(icon, QAccessible::Graphic);
    icon->setAccessibleName(QStringLiteral("Tessaro"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    TextStyle nameStyle;
    nameStyle.fontSize = 28;
    nameStyle.weight = 800;
    nameStyle.color = Qt::white;
    auto *name = new StyledText(AuthTexts::appNamePersian, nameStyle, content);
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    column->addSpacing(6);
    TextStyle taglineStyle;
    taglineStyle.fontSize = 14;
    taglineStyle.color = splashWhiteAt(0.78);
    auto *tagline = new StyledText(AuthTexts::tagline, taglineStyle, content);
    tagline->setAlignment(Qt::AlignHCenter);
    column->addWidget(tagline);
    column->addSpacing(28);
    column->addWidget(new ProgressRing(splashWhiteAt(0.85), 22, content), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    TextStyle statusStyle;
    statusStyle.fontSize = 13;
    statusStyle.color = splashWhiteAt(0.72);
    m_status = new StyledText(m_statusText, statusStyle, content);
    m_status->setObjectName(QStringLiteral("splashStatus"));
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->setMaxLines(0);
    column->addWidget(m_status);
    outer->addWidget(content, 0, Qt::AlignHCenter);
    outer->addStretch();

    // The whole fades in over 900 ms.
    m_fade = new QGraphicsOpacityEffect(content);
    m_fade->setOpacity(0);
    // The effect is set on the content widget alone, so the gradient behind it shows at full
    // strength from the first frame. The widget takes ownership of the effect.
    content->setGraphicsEffect(m_fade);
    m_controller = new QVariantAnimation(this);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(900);
    m_controller->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_controller, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_fade->setOpacity(v.toReal()); });
    m_controller->start();
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Built anew from the current height on each paint, so the gradient spans the window after a
    // resize.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(AppPalette::navy));
    g.setColorAt(1, QColor(0xFF001A38));
    p.fillRect(rect(), g);
}

void SplashScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget can be shown more than once; the flag keeps a later show from starting a second
    // bootstrap().
    if (m_started) return;
    m_started = true;
    m_timer = Clock::instance().createTimer();
    m_timer->setSingleShot(true);
    QPointer<SplashScreen> self(this);
    ProviderContainer *container = m_container;
    // With the page as context, the connection ends when the page is destroyed, so a page closed
    // within the 500 ms starts nothing.
    connect(m_timer.get(), &ClockTimer::timeout, this,
            [self, container] { runDetached(bootstrap(self, container), QStringLiteral("splash")); });
    m_timer->start(500ms);
}

void SplashScreen::setStatus(const QString &text) {
    // An unchanged text returns early, so statusTextChanged stands for a real change.
    if (m_statusText == text) return;
    m_statusText = text;
    m_status->setText(text);
    Q_EMIT statusTextChanged(text);
}

QString SplashScreen::routeOf(AppLaunchDestination destination) {
    switch (destination) {
    case AppLaunchDestination::landing: return QStringLiteral("/landing");
    case AppLaunchDestination::sellerHome: return QStringLiteral("/seller/home");
    case AppLaunchDestination::buyerHome: return QStringLiteral("/buyer/home");
    case AppLaunchDestination::networkRequired: return QStringLiteral("/network-required");
    }
    // Reached only by a value outside the enumerators, since the switch handles each of the four.
    return QStringLiteral("/landing");
}

// The simpler lookup for when the full launch decision gave no answer. It goes by the stored login
// and the network state: no login gives the landing page, a login without network gives the
// network page, and otherwise the home route decides. A route containing "seller" opens the
// seller's home, any other the buyer's.
QCoro::Task<AppLaunchDestination> SplashScreen::destinationOnTimeout() {
    // A secure store that already kept start-up waiting is not asked again.
    if (isAppSecureStorageSilent()) co_return AppLaunchDestination::landing;
    const std::optional<QString> home = co_await AuthSession::homeRouteIfLoggedIn();
    if (!home) co_return AppLaunchDestination::landing;
    const bool online = co_await isDeviceOnline();
    if (!online) co_return AppLaunchDestination::networkRequired;
    co_return home->contains(QStringLiteral("seller")) ? AppLaunchDestination::sellerHome
                                                       : AppLaunchDestination::buyerHome;
}

// Runs detached after the timer. Slow or failed steps change the status text but do not stop the
// launch; what keeps the user on this page is a forced update.
QCoro::Task<void> SplashScreen::bootstrap(QPointer<SplashScreen> self, ProviderContainer *container) {
    if (!self) co_return;
    self->setStatus(AuthTexts::splashCheckingSignIn);

    AppLaunchDestination destination = AppLaunchDestination::landing;
    // Set only when resolveAppLaunch() itself answered. A destination from the fallback leaves it
    // false, so the session is not marked valid on the strength of the stored login alone.
    bool resolved = false;
    // C++ does not allow co_await inside a catch handler, so the handlers set this flag and the
    // fallback is awaited after the try block.
    bool fallBack = false;
    if (isAppSecureStorageSilent()) {
        // The store did not answer within start-up's limit: waiting on it again would cost
        // another 12 s for the same answer.
        fallBack = true;
    } else {
        try {
            // An empty result means that the 12 s ran out, as distinct from an exception, which
            // means that the decision failed.
            const std::optional<AppLaunchDestination> found = co_await withTimeout(resolveAppLaunch(container), 12s);
            if (found) {
                destination = *found;
                resolved = true;
            } else {
                if (self) self->setStatus(AuthTexts::splashSlowConnection);
                fallBack = true;
            }
        } catch (const SecureStorageError &) {
            if (self) self->setStatus(ErrorTexts::secureStorageUnavailable());
            fallBack = true;
        } catch (...) {
            if (self) self->setStatus(AuthTexts::splashLaunchFailed);
            fallBack = true;
        }
    }
    if (fallBack) {
        try {
            destination = co_await destinationOnTimeout();
        } catch (...) {
            // If the fallback fails too, the landing page is used, which needs no login.
            destination = AppLaunchDestination::landing;
        }
    }
    if (!self) co_return;

    if (resolved && isHome(destination)) runDetached(SessionChecker::markValid(), QStringLiteral("splash session"));

    // The version check runs beside the first sync and is awaited after it.
    auto versionOutcome = std::make_shared<async_detail::Outcome<bool>>();
    // The outcome is held by a shared pointer, so the check can still finish and store its result
    // after bootstrap() has returned.
    runDetached(async_detail::driveInto<bool>(checkForceUpdate(self, container), versionOutcome),
                QStringLiteral("splash version check"));

    if (isHome(destination)) {
        const bool online = co_await isDeviceOnline();
        if (online && self) {
            self->setStatus(AuthTexts::splashSyncing);
            bool slow = false;
            bool failed = false;
            // Two levels of optional: the outer one is empty when the 25 s ran out, the inner one
            // when the sync ended in time but had no result to give.
            std::optional<std::optional<SyncResult>> result;
            try {
                result = co_await withTimeout(runConnectivitySync(container, true), 25s);
                slow = !result;
            } catch (...) {
                failed = true;
            }
            if (!self) co_return;
            if (result && *result) {
                const SyncResult &r = **result;
                // The generation goes up by one only if the sync changed something: counts of 0, 0
                // and 3 raise it, while 0, 0 and 0 leave it alone.
                if (r.contactsProcessed > 0 || r.contactsScored > 0 || r.ledgerChanges > 0)
                    syncGenerationProvider.update(*container, [](int n) { return n + 1; });
            }
            // At most one of the two is set, because an exception skips the assignment to slow. In
            // both cases the launch goes on to the home page.
            if (slow) self->setStatus(AuthTexts::splashSyncSlow);
            if (failed) self->setStatus(AuthTexts::splashSyncFailed);
        }
    }
    if (!self) co_return;

    // Every request reads the session's token from the secure store: while the store is
    // silent the check cannot end, so it is not waited on (its later answer still reaches
    // the update overlay through the stored result).
    bool mayNavigate = true;
    if (!isAppSecureStorageSilent() || versionOutcome->done) {
        // The check includes showing the soft-update dialog, so waiting here also holds back
        // navigation until the user has closed it.
        co_await async_detail::waitUntilDone<bool>(versionOutcome);
        try {
            // An exception from the check comes out of take(), not out of the wait above.
            mayNavigate = versionOutcome->take();
        } catch (...) {
            mayNavigate = true; // a failed check counts as no update
        }
    }
    if (!self) co_return;
    if (!mayNavigate) {
        // With a forced update the coroutine ends without navigating and the splash stays on
        // screen.
        self->setStatus(AuthTexts::splashCheckingVersion);
        co_return;
    }
    if (Router *router = Router::of(self)) router->go(routeOf(destination));
}

// The result says whether the launch may go on, not whether an update is forced: false is returned
// for a forced update alone, true for no answer, no update or a soft update.
QCoro::Task<bool> SplashScreen::checkForceUpdate(QPointer<SplashScreen> self, ProviderContainer *container) {
    AppVersionService service(AccountWork::ofActive().client(*container));
    const std::optional<AppVersionInfo> info = co_await service.check();
    if (!info) co_return true;
    // Stored before any decision, so the version info is available to others even if the page has
    // gone or the launch is stopped.
    appVersionInfoProvider.set(*container, info);
    if (info->forceUpdate) co_return false;
    if (info->softUpdate && self) co_await showSoftUpdate(self, info->latestVersion, info->upgradeUrl);
    co_return true;
}

// The strings are taken by value because the coroutine still needs the address after the dialog
// has closed.
QCoro::Task<void> SplashScreen::showSoftUpdate(QPointer<SplashScreen> self, QString latestVersion, QString upgradeUrl) {
    QList<QWidget *> actions;
    auto *later = authButton(AuthTexts::later, {}, AppButtonVariant::text);
    later->setObjectName(QStringLiteral("laterButton"));
    // The action is set after the button exists, because it needs the button's pointer to find the
    // dialog route it sits in.
    later->setOnPressed([later] {
        if (GlassModalRoute *route = GlassModalRoute::of(later)) route->close(false);
    });
    actions << later;
    // Without an address there is nothing to open, so the dialog offers just the button for later.
    if (!upgradeUrl.isEmpty()) {
        auto *update = authButton(AuthTexts::update, {});
        update->setObjectName(QStringLiteral("updateButton"));
        update->setOnPressed([update] {
            if (GlassModalRoute *route = GlassModalRoute::of(update)) route->close(true);
        });
        actions << update;
    }
    auto *dialog =
        new GlassAlertDialog(AuthTexts::softUpdateTitle, AuthTexts::softUpdateContent(latestVersion), actions);
    dialog->setObjectName(QStringLiteral("softUpdateDialog"));
    GlassDialogOptions options;
    options.barrierDismissible = true;
    options.maxWidth = 320;
    const std::optional<bool> accepted = co_await showGlassDialog<bool>(self, dialog, options);
    // A dialog closed without an answer, for instance by a tap outside it, gives an empty result
    // and counts as later. The address is opened only after the update button closed the dialog
    // with true.
    if (accepted.value_or(false)) co_await openUpgradeUrl(upgradeUrl);
}
