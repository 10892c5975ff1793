/*
 * Draws the landing page and the page for a launch without a connection. The landing page's two
 * buttons push the login route, with or without the sign-up flag. The other page's retry runs the
 * launch decision in a detached coroutine that either leads to the route of the destination found
 * or leaves the page in place with a message. Because that coroutine can outlast its page, it
 * works through a QPointer and checks it after the wait. The busy flag is set before the coroutine
 * starts and cleared when it resumes, so retries don't overlap.
 */
#include "features/auth/presentation/screens/landing_screen.h"

#include "core/async/detached.h"
#include "core/async/with_timeout.h"
#include "core/auth/app_launch.h"
#include "core/errors/error_texts.h"
#include "core/storage/app_secret_storage.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/screens/auth_page_frame.h"
#include "features/auth/presentation/screens/splash_screen.h"
#include "features/auth/presentation/widgets/auth_legal_notice.h"
#include "shared/navigation/router.h"
#include "shared/responsive/breakpoints.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

StyledText *centred(const QString &text, qreal size, int weight, const QColor &color) {
    TextStyle style;
    style.fontSize = size;
    style.weight = weight;
    style.color = color;
    auto *t = new StyledText(text, style);
    t->setAlignment(Qt::AlignHCenter);
    t->setMaxLines(0);
    return t;
}

// The landing page's own button: filled white with blue text, or outlined in white.
QPushButton *landingButton(const QString &label, bool filled, std::function<void()> action) {
    auto *button = new QPushButton(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(52);
    button->setStyleSheet(filled ? QStringLiteral("QPushButton { background: white; color: #0047AB; border: none; "
                                                  "border-radius: 16px; font-size: 16px; font-weight: 700; }"
                                                  "QPushButton:focus { border: 2px solid #90CAF9; }")
                                 : QStringLiteral("QPushButton { background: transparent; color: white; "
                                                  "border: 1px solid rgba(255,255,255,0.7); border-radius: 16px; "
                                                  "font-size: 16px; font-weight: 700; }"
                                                  "QPushButton:focus { border: 2px solid white; }"));
    // The action is copied into the connection and called unchecked, so it must not be an empty
    // std::function, which would throw when pressed. With the button as context, the connection
    // ends when the button is destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
    return button;
}

} // namespace

LandingScreen::LandingScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LandingScreen"));
    auto *outer = new QVBoxLayout(this);
    // The two stretches share the spare height 2 to 3: with 500 spare pixels, 200 go above the
    // logo and 300 between the tagline and the buttons.
    outer->addStretch(2);
    auto *logo = new AppLogo(120);
    logo->setAccessibleName(QStringLiteral("Tessaro"));
    outer->addWidget(logo, 0, Qt::AlignHCenter);
    outer->addSpacing(18);
    outer->addWidget(centred(QStringLiteral("Tessaro"), 34, 700, Qt::white));
    outer->addSpacing(4);
    outer->addWidget(centred(AuthTexts::appNamePersian, 18, 400, QColor(255, 255, 255, 217)));
    outer->addSpacing(6);
    outer->addWidget(centred(AuthTexts::tagline, 15, 400, QColor(255, 255, 255, 184)));
    outer->addStretch(3);

    auto *column = new QWidget;
    // An aligned widget gets its preferred width instead of the full row, so this minimum keeps
    // the buttons from shrinking to the width of their labels.
    column->setMinimumWidth(360);
    column->setMaximumWidth(int(maxContentWidth(PageWidth::narrow)));
    auto *buttons = new QVBoxLayout(column);
    buttons->setContentsMargins(24, 0, 24, 32);
    buttons->setSpacing(12);
    // The button callbacks hold a QPointer, which turns null with the screen. The router is looked
    // up at the press, so the screen may be built before it is placed under one; without a router
    // a press does nothing.
    QPointer<LandingScreen> self(this);
    auto *signUp = landingButton(AuthTexts::signUp, true, [self] {
        if (Router *router = self ? Router::of(self) : nullptr) router->push(QStringLiteral("/login?signup=1"));
    });
    signUp->setObjectName(QStringLiteral("landingSignUp"));
    auto *signIn = landingButton(AuthTexts::signIn, false, [self] {
        if (Router *router = self ? Router::of(self) : nullptr) router->push(QStringLiteral("/login"));
    });
    signIn->setObjectName(QStringLiteral("landingSignIn"));
    buttons->addWidget(signUp);
    buttons->addWidget(signIn);
    buttons->addWidget(new AuthLegalNotice(false, true, true));
    outer->addWidget(column, 0, Qt::AlignHCenter);
}

void LandingScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The gradient runs in widget pixels from the top edge to the current height, so it is rebuilt
    // at each paint to follow a resize.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(AppPalette::navy));
    g.setColorAt(1, QColor(AppPalette::primary));
    p.fillRect(rect(), g);
}

NetworkRequiredScreen::NetworkRequiredScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container) {
    setObjectName(QStringLiteral("NetworkRequiredScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    auto *column = new QWidget;
    column->setMaximumWidth(int(maxContentWidth(PageWidth::narrow)));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);
    layout->addWidget(new IconView(AppIcon::named(QStringLiteral("wifi_off")), 72, QColor(0xFFFFA000)), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(18);
    layout->addWidget(centred(AuthTexts::networkTitle, 20, 800, QColor(0xFF1F2937)));
    layout->addSpacing(10);
    layout->addWidget(centred(AuthTexts::networkBody, 14, 400, QColor(0xFF6B7280)));
    layout->addSpacing(24);
    QPointer<NetworkRequiredScreen> self(this);
    // Kept in a member because retry() and runRetry() switch its loading state; the back button
    // below needs no such access.
    m_retry = authButton(
        AuthTexts::retry,
        [self] {
            if (self) self->retry();
        },
        AppButtonVariant::primary, AppIcon::named(QStringLiteral("refresh")));
    m_retry->setObjectName(QStringLiteral("retryButton"));
    layout->addWidget(m_retry);
    layout->addSpacing(8);
    auto *back = authButton(
        AuthTexts::backToLogin,
        [self] {
            if (Router *router = self ? Router::of(self) : nullptr) router->go(QStringLiteral("/landing"));
        },
        AppButtonVariant::text);
    back->setObjectName(QStringLiteral("backToLandingButton"));
    layout->addWidget(back);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch();
}

// Starts one launch decision at a time: a call made while m_busy is set returns at once. The flag
// is set before the coroutine is created, because its body may run up to the first wait, or even
// to its end, before this method returns.
void NetworkRequiredScreen::retry() {
    if (m_busy) return;
    m_busy = true;
    m_retry->setLoading(true);
    runDetached(runRetry(QPointer<NetworkRequiredScreen>(this), m_container), QStringLiteral("network retry"));
}

// Static, with the page passed as a QPointer, so that nothing after the wait depends on a `this`
// that may be gone. The container is a raw pointer and has to stay alive while the launch decision
// uses it.
QCoro::Task<void> NetworkRequiredScreen::runRetry(QPointer<NetworkRequiredScreen> self, ProviderContainer *container) {
    // As long as the splash waits for the launch decision; a decision that fails or does
    // not answer in time counts as still offline.
    AppLaunchDestination destination = AppLaunchDestination::networkRequired;
    // Carries the kind of failure past the try block, where the message is chosen once the page is
    // known to be alive.
    bool secureStorageFailed = false;
    try {
        const std::optional<AppLaunchDestination> found = co_await withTimeout(resolveAppLaunch(container), 12s);
        // An empty result leaves the preset networkRequired in place, and so does an exception,
        // since it skips this assignment.
        if (found) destination = *found;
    } catch (const SecureStorageError &) {
        // This handler has to stand before the catch-all, which would otherwise take the storage
        // error and show the message about a missing connection.
        secureStorageFailed = true;
    } catch (...) {
    }
    // The page may have been destroyed during the wait, so this check has to come before any use
    // of its members.
    if (!self) co_return;
    // Reached after a result, an empty result or an exception alike, because both handlers swallow
    // what they catch. The button therefore can't stay in its loading state while the page lives.
    self->m_busy = false;
    self->m_retry->setLoading(false);
    // A storage failure ends up here too, as its destination is still networkRequired; the page
    // stays open and can be retried.
    if (destination == AppLaunchDestination::networkRequired) {
        showSnackBar(self, secureStorageFailed ? ErrorTexts::secureStorageUnavailable() : AuthTexts::noInternet);
        co_return;
    }
    // Any other destination is turned into a location by the splash screen's own mapping, which
    // keeps both ways of launching on the same routes.
    if (Router *router = Router::of(self)) router->go(SplashScreen::routeOf(destination));
}
