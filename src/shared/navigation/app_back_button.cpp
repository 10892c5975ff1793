/*
 * Gives pages a back button that shows itself only when there is somewhere to go back to, and
 * works out where that is. shouldShow and goBack ask the same questions in the same order: can the
 * router pop, is there a sign-in step before this path, is it a settings page. Keep the two in
 * step, or a visible button may lead somewhere unexpected. A shown button listens to its router
 * and runs refresh on each location change, which switches its size, focus and enabled state
 * together.
 */
#include "shared/navigation/app_back_button.h"

#include "shared/navigation/app_back_dispatcher.h"
#include "shared/navigation/nav_texts.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/shared_pieces.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kButtonSize = 48;

// False when the widget's page, or a page that holds it (a shell's page), is covered by
// another page on its navigator.
bool pageIsCurrent(const QWidget *widget) {
    // The walk goes up to the window, since a page on top of its own stack may sit in a shell page
    // that is itself covered. Pages whose parent is no PageStackView are passed over.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        auto *page = qobject_cast<const RoutePage *>(w);
        if (!page) continue;
        auto *stack = qobject_cast<const PageStackView *>(page->parentWidget());
        if (stack && stack->top() != page) return false;
    }
    return true;
}

} // namespace

AppBackButton::AppBackButton(Options options, QWidget *parent)
    : TapButton(parent), m_onPressed(std::move(options.onPressed)),
      m_icon(new QivBackIcon(options.color.value_or(QColor()), this)) {
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(NavTexts::back);
    setAccessibleName(NavTexts::back);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
        else
            goBack(this);
    });
}

bool AppBackButton::shouldShow(const QWidget *context) {
    // Checked before the router, because canPop is also true for the page underneath, whose button
    // would otherwise show.
    if (!pageIsCurrent(context)) return false;
    Router *router = Router::of(context);
    if (router && router->canPop()) return true;
    const QString path = router ? locations::pathOf(router->currentLocation()) : QString();
    // The sign-in pages step back to the one before them.
    if (AppBackDispatcher::signInStepBack(path)) return true;
    return path.startsWith(QLatin1String("/settings/"));
}

void AppBackButton::goBack(const QWidget *context) {
    Router *router = Router::of(context);
    if (!router) return;
    // A real pop comes first; the steps below replace the location when there is no page to return
    // to.
    if (router->canPop()) {
        router->pop();
        return;
    }
    const QString location = router->currentLocation();
    const QString path = locations::pathOf(location);
    if (const std::optional<QString> step = AppBackDispatcher::signInStepBack(path)) {
        router->go(*step);
        return;
    }
    if (path.startsWith(QLatin1String("/settings/"))) {
        // The area the settings page belongs to: the location itself, or the routes it
        // was matched through.
        const QStringList chain = router->table().match(location).chainLocations;
        const auto anyStartsWith = [&chain](const QString &prefix) {
            return std::any_of(chain.begin(), chain.end(),
                               [&prefix](const QString &l) { return l.startsWith(prefix); });
        };
        // Seller is tested before buyer and wins if both match. A settings page matched through
        // "/buyer/..." goes to "/buyer/settings"; with neither area it goes to "/settings".
        if (location.contains(QLatin1String("seller")) || anyStartsWith(QStringLiteral("/seller"))) {
            router->go(QStringLiteral("/seller/settings"));
        } else if (anyStartsWith(QStringLiteral("/buyer"))) {
            router->go(QStringLiteral("/buyer/settings"));
        } else {
            router->go(QStringLiteral("/settings"));
        }
        return;
    }
    // shouldShow is false for locations that get this far, so these homes serve direct calls to
    // goBack.
    if (path.startsWith(QLatin1String("/seller")))
        router->go(QStringLiteral("/seller/home"));
    else if (path.startsWith(QLatin1String("/buyer")))
        router->go(QStringLiteral("/buyer/home"));
    else
        router->go(QStringLiteral("/"));
}

void AppBackButton::installAsAppBarLeading() {
    GlassAppBar::setAutomaticLeadingFactory([](GlassAppBar *bar, const QColor &foreground) -> QWidget * {
        if (!shouldShow(bar)) return nullptr;
        return new AppBackButton(Options{.color = foreground, .onPressed = {}});
    });
}

void AppBackButton::refresh() {
    const bool show = shouldShow(this);
    if (show == m_shown) return;
    m_shown = show;
    // Hidden, the button is an empty box that takes no room and no focus.
    setFocusPolicy(show ? Qt::StrongFocus : Qt::NoFocus);
    m_icon->setVisible(show);
    setEnabled(show);
    updateGeometry();
    update();
}

void AppBackButton::showEvent(QShowEvent *event) {
    TapButton::showEvent(event);
    // The router is looked up on show, when the button has its place in the widget tree; the kept
    // connection stops later shows from connecting twice.
    if (!m_routerConnection) {
        if (Router *router = Router::of(this)) {
            m_routerConnection = connect(router, &Router::locationChanged, this, &AppBackButton::refresh);
        }
    }
    refresh();
}

QSize AppBackButton::sizeHint() const { return m_shown ? QSize(kButtonSize, kButtonSize) : QSize(0, 0); }

void AppBackButton::resizeEvent(QResizeEvent *event) {
    const QSize icon = m_icon->sizeHint();
    m_icon->setGeometry(QRect(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon));
    TapButton::resizeEvent(event);
}

void AppBackButton::paintEvent(QPaintEvent *) {
    if (!m_shown || !(isDown() || isHovered() || hasFocus())) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
    // The 4 px inset makes a 40 px circle in the 48 px button; pressed outranks hover and focus.
    p.fillPath(circle, withOpacity(m_icon->color(), isDown() ? 0.12 : 0.08));
}
