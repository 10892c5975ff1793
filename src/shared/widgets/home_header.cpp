/*
 * Builds the top bar of the home pages in one of three forms, and the pinned strip that holds the
 * bar and draws a line once content scrolls under it. HomeHeaderBar gives WidthSwitchView one
 * function that picks a form and one that builds it. A build creates new widgets, so what must
 * outlast a form, the primary action and the update flag, is kept in the bar itself. The version
 * provider sets that flag, which is pushed into existing buttons and read again by later builds.
 * The update and mobile app handlers are shared by the whole process and looked up at each click,
 * so they may be installed after a bar exists.
 */
#include "shared/widgets/home_header.h"

#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/version/app_version_info.h"
#include "shared/navigation/router.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/width_switch.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/account_switcher.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {

// Created on the first call, so it does not depend on the start-up order of other sources. Both
// handlers are replaced together: installing a set with only one filled in clears the other.
HomeHeaderBar::Actions &installedActions() {
    static HomeHeaderBar::Actions actions;
    return actions;
}

// A filled button in the theme's elevated-button colours: icon and label, at least 44 high.
class FilledIconButton : public TapButton {
public:
    explicit FilledIconButton(const HomeHeaderPrimaryAction &action) : m_icon(action.icon) {
        setText(action.label);
        setAccessibleName(action.label);
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The connection keeps its own copy, because the action is only a reference that may be
        // gone by the time of a click. An empty callback leaves a button that does nothing.
        auto onPressed = action.onPressed;
        connect(this, &QAbstractButton::clicked, this, [onPressed] {
            if (onPressed) onPressed();
        });
    }

    // The width is the label rounded up, plus the icon, the gap and 16 of padding on each side: a
    // label 60.3 wide gives 61 + 18 + 8 + 32 = 119. The fixed size policy makes this the real
    // width.
    QSize sizeHint() const override {
        const TextStyle style = labelStyle();
        const QFontMetricsF fm(style.font());
        return QSize(qCeil(fm.horizontalAdvance(text())) + 18 + 8 + 2 * 16, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ButtonStyle &theme = AppTheme::current().elevatedButton;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), theme.radius, theme.radius);
        p.fillPath(path, theme.background);
        // The state tint lies over the fill and under the content; pressed wins over hovered.
        if (isDown())
            p.fillPath(path, withOpacity(theme.foreground, 0.12));
        else if (isHovered())
            p.fillPath(path, withOpacity(theme.foreground, 0.08));
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), theme.radius);
        const TextStyle style = labelStyle();
        const QFontMetricsF fm(style.font());
        const qreal contentWidth = 18 + 8 + fm.horizontalAdvance(text());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Icon, gap and label are centred as one block. At width 119 with a 60.3 label the block
        // is 86.3 wide and x is 16.35: left to right, the icon starts at 16.35 and the text at
        // 42.35; right to left, the text starts at 16.35 and the icon at 84.65.
        qreal x = (width() - contentWidth) / 2;
        // The icon comes first in the reading direction.
        const QRectF iconBox(rtl ? x + contentWidth - 18 : x, (height() - 18) / 2.0, 18, 18);
        paintIcon(p, iconBox, m_icon, 18, theme.foreground, layoutDirection());
        // The offset 26 is the icon plus the gap. The spare pixel of width keeps rounding from
        // wrapping the label, since QTextOption wraps at words by default.
        const QRectF textBox(rtl ? x : x + 26, 0, fm.horizontalAdvance(text()) + 1, height());
        p.setFont(style.font());
        p.setPen(theme.foreground);
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(layoutDirection());
        p.drawText(textBox, text(), option);
    }

private:
    // Both the size hint and the painting take the style from here, so the measured and the drawn
    // text agree.
    TextStyle labelStyle() const {
        TextStyle style = AppTheme::current().elevatedButton.textStyle;
        return style;
    }
    AppIcon m_icon;
};

int headerForm(const QWidget *self) {
    // Desktop space is tested first and wins even where the side navigation is also in use.
    if (DesktopWorkspaceContext::hasDesktopSpace(self)) return HomeHeaderBar::desktop;
    return BuildContextBreakpoints::useSideNav(self) ? HomeHeaderBar::narrowWithSideNav : HomeHeaderBar::narrow;
}

} // namespace

// ---- HomeHeaderPrimaryButton ----

HomeHeaderPrimaryButton::HomeHeaderPrimaryButton(HomeHeaderPrimaryAction action, QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Spacers rather than contents margins, because they swap sides in a right-to-left layout.
    row->addSpacing(4);
    m_button = new FilledIconButton(action);
    m_button->setObjectName(QStringLiteral("homeHeaderPrimary"));
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- HomeHeaderBar ----

void HomeHeaderBar::setActions(Actions actions) { installedActions() = std::move(actions); }

const HomeHeaderBar::Actions &HomeHeaderBar::actions() { return installedActions(); }

HomeHeaderBar::HomeHeaderBar(std::optional<HomeHeaderPrimaryAction> primaryButton, ProviderContainer *container,
                             QWidget *parent)
    : WidthSwitchView(parent), m_primary(std::move(primaryButton)),
      m_container(container ? container : AppContainer::instance().container) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The width passed in is ignored; headerForm asks the widget itself.
    install([](qreal, const QWidget *self) { return headerForm(self); }, [this](int form) { return build(form); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_container) {
        m_container->listen(
            appVersionInfoProvider, this,
            [this](const std::optional<AppVersionInfo> &info) {
                // No version information counts as no update, so the dot is cleared again. The
                // flag is stored before the loop because the form shown may have no update button,
                // and a later build then reads it.
                m_updateBadge = info && (info->forceUpdate || info->softUpdate);
                for (auto *button : findChildren<CompactIconButton *>(QStringLiteral("updateButton")))
                    button->setShowBadge(m_updateBadge);
            },
            true);
    }
}

CompactIconButton *HomeHeaderBar::iconButton(const QString &tooltip, const char *icon, std::function<void()> onPressed,
                                             bool badge, const char *key) {
    auto *button = new CompactIconButton(AppIcon::named(QString::fromLatin1(icon)), tooltip, 24,
                                         AppTheme::current().colorScheme.onSurface, std::move(onPressed));
    button->setShowBadge(badge);
    // The key becomes the object name by which find() and the version listener look the button up,
    // so the strings must stay the same in all three places.
    button->setObjectName(QString::fromLatin1(key));
    return button;
}

QWidget *HomeHeaderBar::build(int form) {
    // The click handlers hold a guarded pointer, which turns null if the bar is destroyed, instead
    // of a bare one.
    QPointer<HomeHeaderBar> self(this);
    auto update = [self] {
        if (self && installedActions().checkForAppUpdate) installedActions().checkForAppUpdate(self, self->m_container);
    };
    auto mobile = [self] {
        if (self && installedActions().showMobileAppDownloadSheet)
            installedActions().showMobileAppDownloadSheet(self, self->m_container);
    };
    auto notifications = [self] {
        if (!self) return;
        // Without a router above the bar the tap does nothing.
        if (Router *router = Router::of(self)) router->push(QStringLiteral("/settings/notifications"));
    };
    // Each icon button keeps 2 px on either side.
    auto withMargin = [](QWidget *button) {
        auto *box = new QWidget;
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(2, 0, 2, 0);
        l->addWidget(button);
        return box;
    };

    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setSpacing(0);
    auto *switcher = new AccountSwitcherWidget(m_container);
    switcher->setObjectName(QStringLiteral("accountSwitcher"));
    if (form == desktop) {
        bar->setFixedHeight(64);
        row->setContentsMargins(0, 0, 0, 0);
        row->addSpacing(24);
        row->addWidget(switcher, 0, Qt::AlignLeading | Qt::AlignVCenter);
        row->addStretch(1);
        // The action is copied, not moved, so that the next build can use it again.
        if (m_primary) row->addWidget(new HomeHeaderPrimaryButton(*m_primary), 0, Qt::AlignVCenter);
        row->addWidget(withMargin(
            iconButton(S::checkForUpdate, "system_update_alt_rounded", update, m_updateBadge, "updateButton")));
        row->addWidget(withMargin(
            iconButton(S::notifications, "notifications_none_rounded", notifications, false, "notificationsButton")));
        row->addSpacing(16);
        return bar;
    }
    const bool sideNav = form == narrowWithSideNav;
    bar->setFixedHeight(56);
    // Padding 8 at the start and 4 at the end beside the side navigation, else 4 and 0;
    // spacings follow the reading direction.
    row->setContentsMargins(0, 0, 0, 0);
    // The start gap is 8 + 8 = 16 beside the side navigation and 4 + 8 = 12 without it.
    row->addSpacing((sideNav ? 8 : 4) + 8);
    row->addWidget(switcher, 0, Qt::AlignLeading | Qt::AlignVCenter);
    row->addStretch(1);
    // Without the side navigation only the switcher and the notifications button remain, so the
    // accessors of the other buttons return null.
    if (sideNav) {
        if (m_primary) {
            row->addWidget(new HomeHeaderPrimaryButton(*m_primary), 0, Qt::AlignVCenter);
            // With the 8 after the button and the 2 px icon margin this makes a gap of 16.
            row->addSpacing(6);
        }
        row->addWidget(withMargin(iconButton(S::mobileApp, "smartphone_rounded", mobile, false, "mobileAppButton")));
        row->addWidget(withMargin(
            iconButton(S::checkForUpdate, "system_update_alt_rounded", update, m_updateBadge, "updateButton")));
    }
    row->addWidget(withMargin(
        iconButton(S::notifications, "notifications_none_rounded", notifications, false, "notificationsButton")));
    if (sideNav) row->addSpacing(4);
    return bar;
}

template<typename T>
T *HomeHeaderBar::find(const char *key) const {
    QWidget *view = currentView();
    return view ? view->findChild<T *>(QString::fromLatin1(key)) : nullptr;
}

CompactIconButton *HomeHeaderBar::updateButton() const { return find<CompactIconButton>("updateButton"); }

CompactIconButton *HomeHeaderBar::notificationsButton() const { return find<CompactIconButton>("notificationsButton"); }

CompactIconButton *HomeHeaderBar::mobileAppButton() const { return find<CompactIconButton>("mobileAppButton"); }

HomeHeaderPrimaryButton *HomeHeaderBar::primaryButton() const {
    // Looked up by type, since a form holds at most one and the object name sits on the inner
    // button.
    QWidget *view = currentView();
    return view ? view->findChild<HomeHeaderPrimaryButton *>() : nullptr;
}

AccountSwitcherWidget *HomeHeaderBar::accountSwitcher() const { return find<AccountSwitcherWidget>("accountSwitcher"); }

// ---- HomeDashboardSliverAppBar ----

HomeDashboardSliverAppBar::HomeDashboardSliverAppBar(qreal toolbarHeight,
                                                     std::optional<HomeHeaderPrimaryAction> primaryButton,
                                                     ProviderContainer *container, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new HomeHeaderBar(std::move(primaryButton), container);
    layout->addWidget(m_bar, 0, Qt::AlignVCenter);
    setFixedHeight(qRound(toolbarHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HomeDashboardSliverAppBar::setScrolledUnder(bool scrolledUnder) {
    // The scroll bar reports each step, but a repaint is needed only when the state flips.
    if (scrolledUnder == m_scrolledUnder) return;
    m_scrolledUnder = scrolledUnder;
    update();
}

void HomeDashboardSliverAppBar::attachScrollArea(QAbstractScrollArea *area) {
    if (!area) return;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { setScrolledUnder(value > 0); });
    // valueChanged reports later changes only, so an area that is already scrolled has to be read
    // once here.
    setScrolledUnder(area->verticalScrollBar()->value() > 0);
}

void HomeDashboardSliverAppBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const AppColorScheme &scheme = AppTheme::current().colorScheme;
    p.fillRect(rect(), scheme.surface);
    if (m_scrolledUnder) {
        // Elevation 0.5: a hairline of the theme's shadow colour under the bar.
        p.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(AppTheme::current().appBar.shadow, 0.35));
    }
}
