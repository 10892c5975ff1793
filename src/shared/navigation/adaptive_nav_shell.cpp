#include "shared/navigation/adaptive_nav_shell.h"

#include "shared/navigation/nav_texts.h"
#include "shared/responsive/breakpoints.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/glass_perf.h"
#include "shared/widgets/kit_accessibility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "shared/theme/material_icons.h"

namespace {

const QColor kSidebar(0xFF082858);
const QColor kSelectedItem(0xFF2158AC);
const QColor kPaleText(0xFFBBCFEA);
const QColor kSidebarDivider(0xFF294774);
const QColor kPrimary(0xFF0047AB);
const QColor kUnselected(0xFF6B7280);

void drawIcon(QPainter &p, const QRectF &box, const QString &name, qreal size, const QColor &color,
              Qt::LayoutDirection dir) {
    const AppIcon icon = AppIcon::named(name);
    if (!icon.isNull()) {
        paintIcon(p, box, icon, size, color, dir);
        return;
    }
    // Without the icon font: a rounded square mark of the same size.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2));
    p.setBrush(Qt::NoBrush);
    const QRectF r(box.center().x() - size * 0.35, box.center().y() - size * 0.35, size * 0.7, size * 0.7);
    p.drawRoundedRect(r, 3, 3);
    p.restore();
}

// One item of the desktop sidebar.
class SidebarItem : public QAbstractButton {
public:
    SidebarItem(const AppNavDestination &d, int index, bool selected, bool expanded, QWidget *parent)
        : QAbstractButton(parent), m_dest(d), m_expanded(expanded) {
        setCheckable(true);
        setChecked(selected);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setToolTip(NavTexts::shortcutTooltip(d.label, index + 1));
        setAccessibleName(d.label);
        KitAccessibility::setSelectable(this);
        setObjectName(QStringLiteral("sidebarItem%1").arg(index));
        setFixedHeight(22 + 30);
    }

    QSize sizeHint() const override { return {m_expanded ? 200 : 52, 52}; }

protected:
    // A tap only reports the index; the look follows the caller's current index.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        QColor bg = Qt::transparent;
        if (selected) bg = kSelectedItem;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, bg);
        if (!selected && hasFocus())
            p.fillPath(path, QColor(255, 255, 255, int(0.18 * 255)));
        else if (!selected && underMouse())
            p.fillPath(path, QColor(255, 255, 255, int(0.08 * 255)));
        const QColor color = selected ? QColor(Qt::white) : kPaleText;
        const QRect content = rect().adjusted(14, 15, -14, -15);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QString icon = selected ? m_dest.selectedIcon : m_dest.icon;
        if (m_expanded) {
            const QRectF iconBox = rtl ? QRectF(content.right() - 22 + 1, content.top(), 22, 22)
                                       : QRectF(content.left(), content.top(), 22, 22);
            drawIcon(p, iconBox, icon, 22, color, layoutDirection());
            QFont f = font();
            f.setPixelSize(13);
            f.setWeight(selected ? QFont::Bold : QFont::Medium);
            p.setFont(f);
            p.setPen(color);
            const QRect textRect = rtl ? QRect(content.left(), content.top(), content.width() - 22 - 12, 22)
                                       : QRect(content.left() + 22 + 12, content.top(), content.width() - 34, 22);
            const QString text = QFontMetrics(f).elidedText(m_dest.label, Qt::ElideRight, textRect.width());
            p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);
        } else {
            drawIcon(p, QRectF(rect()), icon, 22, color, layoutDirection());
        }
    }

private:
    AppNavDestination m_dest;
    bool m_expanded;
};

// One item of the bottom bar.
class GlassNavItem : public QAbstractButton {
public:
    GlassNavItem(const AppNavDestination &d, int index, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_dest(d) {
        setCheckable(true);
        setChecked(selected);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(d.label);
        setAccessibleName(d.label);
        KitAccessibility::setSelectable(this);
        setObjectName(QStringLiteral("bottomItem%1").arg(index));
        setMinimumHeight(7 + 24 + 3 + 14 + 7);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setHighlight(selected ? 1.0 : 0.0);
        connect(this, &QAbstractButton::toggled, this, [this](bool on) { animateHighlight(on ? 1.0 : 0.0); });
    }

    QSize sizeHint() const override { return {64, 7 + 24 + 3 + 14 + 7}; }

protected:
    // A tap only reports the index; the look follows the caller's current index.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const QColor color = selected ? kPrimary : kUnselected;
        if (m_highlight > 0) {
            // The selected background fades in and out with the highlight.
            QColor bg = kPrimary;
            bg.setAlphaF(0.08 * m_highlight);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 14, 14);
            p.fillPath(path, bg);
        }
        const QRect content = rect().adjusted(4, 7, -4, -7);
        drawIcon(p, QRectF(content.left(), content.top(), content.width(), 24),
                 selected ? m_dest.selectedIcon : m_dest.icon, 24, color, layoutDirection());
        QFont f = font();
        f.setPointSizeF(10);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
        f.setWeight(selected ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(color);
        const QRect textRect(content.left(), content.top() + 27, content.width(), content.height() - 27);
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(f).elidedText(m_dest.label, Qt::ElideRight, textRect.width()));
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 14);
    }

private:
    // The strength of the selected background, 0 to 1; tests read it as "highlight".
    void setHighlight(qreal value) {
        m_highlight = value;
        setProperty("highlight", value);
        update();
    }

    // Moves the highlight over the navigation animation time with an ease-out curve; at
    // once when motion is reduced for the performance tier.
    void animateHighlight(qreal target) {
        if (m_animation) m_animation->stop();
        const auto duration = GlassPerf::navAnimationDuration();
        if (duration.count() <= 0) {
            setHighlight(target);
            return;
        }
        auto *animation = new QVariantAnimation(this);
        QEasingCurve easeOut(QEasingCurve::BezierSpline);
        easeOut.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        animation->setEasingCurve(easeOut);
        animation->setStartValue(m_highlight);
        animation->setEndValue(target);
        animation->setDuration(int(duration.count()));
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { setHighlight(v.toReal()); });
        m_animation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

    AppNavDestination m_dest;
    qreal m_highlight = 0;
    QPointer<QVariantAnimation> m_animation;
};

// The white bar of the narrow form.
class BottomBar : public QWidget {
public:
    BottomBar(const QList<AppNavDestination> &destinations, int current, NavTapCallback onTap, QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("bottomBar"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 8, 6, 6);
        row->setSpacing(0);
        for (int i = 0; i < destinations.size(); ++i) {
            auto *item = new GlassNavItem(destinations[i], i, i == current, this);
            row->addWidget(item, 1);
            m_items.append(item);
            QObject::connect(item, &QAbstractButton::clicked, this, [onTap, i] {
                if (onTap) onTap(i);
            });
        }
    }

    void setCurrent(int index) {
        for (int i = 0; i < m_items.size(); ++i) m_items[i]->setChecked(i == index);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Shadow above the bar, then the white surface with its top border.
        for (int i = 0; i < 6; ++i) {
            QColor c(0, 0, 0, int(0.06 * 255 * (6 - i) / 6.0 / 2));
            p.fillRect(QRect(0, i, width(), 1), c);
        }
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, 0, width(), 1), QColor(0xFFE8EEF6));
    }

private:
    QList<QAbstractButton *> m_items;
};

class SidebarSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kSidebar); }
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) {
        setFixedHeight(1);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect().adjusted(20, 0, -20, 0), kSidebarDivider);
    }
};

QLabel *paleLabel(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(11);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, kPaleText);
    l->setPalette(pal);
    return l;
}

// Adds `label` to `column` with room around it. The room is the layout's: a label's own
// contents margins are dropped by a style change that reaches it before its first layout
// (the theme is applied again when its mode is read), and its text would then touch the
// window's edge.
void addWithRoom(QVBoxLayout *column, QLabel *label, const QMargins &room) {
    auto *box = new QHBoxLayout;
    box->setContentsMargins(room);
    box->setSpacing(0);
    box->addWidget(label);
    column->addLayout(box);
}

} // namespace

// ---- DesktopNavShell ----

DesktopNavShell::DesktopNavShell(QList<AppNavDestination> destinations, int currentIndex, NavTapCallback onTap,
                                 QWidget *shell, QWidget *parent)
    : QWidget(parent), m_destinations(std::move(destinations)), m_current(currentIndex), m_onTap(std::move(onTap)),
      m_shell(shell) {
    setObjectName(QStringLiteral("desktopNavShell"));
    // It holds focus for its shortcuts, but is no Tab stop of its own.
    setFocusPolicy(Qt::ClickFocus);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_expanded = width() >= NavShellBreakpoints::expanded;
    rebuildSidebar();
    if (m_shell) m_row->addWidget(m_shell, 1);
    qApp->installEventFilter(this);
}

DesktopNavShell::~DesktopNavShell() { qApp->removeEventFilter(this); }

QWidget *DesktopNavShell::takeShell() {
    QWidget *s = m_shell;
    if (s) {
        m_row->removeWidget(s);
        s->setParent(nullptr);
    }
    m_shell = nullptr;
    return s;
}

void DesktopNavShell::setShell(QWidget *shell) {
    m_shell = shell;
    if (shell) m_row->addWidget(shell, 1);
}

void DesktopNavShell::setCurrentIndex(int index) {
    if (m_current == index) return;
    m_current = index;
    rebuildSidebar();
}

void DesktopNavShell::rebuildSidebar() {
    QWidget *old = m_sidebar;
    auto *sidebar = new SidebarSurface(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(m_expanded ? NavShellBreakpoints::sidebarExpandedWidth
                                      : NavShellBreakpoints::sidebarCollapsedWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: logo and, when expanded, the brand.
    auto *header = new QWidget(sidebar);
    auto *headerRow = new QHBoxLayout(header);
    const int side = m_expanded ? 22 : 14;
    headerRow->setContentsMargins(side, 24, side, 24);
    headerRow->setSpacing(12);
    headerRow->addStretch();
    auto *logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("sidebarLogo"));
    logo->setAccessibleName(NavTexts::brandLatin);
    logo->setFixedSize(40, 40);
    // Read as an image, not a pixmap: a pixmap read from a file stays in the pixmap cache at
    // its full 512 px.
    const QImage pm(QStringLiteral(":/icon/desktop_app_icon.png"));
    if (!pm.isNull()) {
        QPixmap rounded(80, 80);
        rounded.fill(Qt::transparent);
        QPainter rp(&rounded);
        rp.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 80, 80), 20, 20);
        rp.setClipPath(clip);
        rp.drawImage(rounded.rect(), pm.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        rp.end();
        rounded.setDevicePixelRatio(2);
        logo->setPixmap(rounded);
    } else {
        // Without the image: the outlined wallet icon in white.
        QPixmap icon(64, 64);
        icon.fill(Qt::transparent);
        icon.setDevicePixelRatio(2);
        QPainter ip(&icon);
        drawIcon(ip, QRectF(0, 0, 32, 32), QStringLiteral("account_balance_wallet_outlined"), 32, Qt::white,
                 layoutDirection());
        ip.end();
        logo->setPixmap(icon);
        logo->setAlignment(Qt::AlignCenter);
        logo->setProperty("fallbackIcon", true);
    }
    headerRow->addWidget(logo);
    if (m_expanded) {
        auto *brand = new QWidget(header);
        auto *brandCol = new QVBoxLayout(brand);
        brandCol->setContentsMargins(0, 0, 0, 0);
        brandCol->setSpacing(3);
        auto *title = new QLabel(NavTexts::brandLatin, brand);
        QFont tf = title->font();
        tf.setPixelSize(21);
        tf.setBold(true);
        title->setFont(tf);
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        title->setPalette(pal);
        brandCol->addWidget(title);
        brandCol->addWidget(paleLabel(NavTexts::brandSubtitle, brand));
        headerRow->addWidget(brand);
    }
    headerRow->addStretch();
    column->addWidget(header);
    column->addWidget(new Divider(sidebar));

    if (m_expanded) {
        auto *caption = paleLabel(NavTexts::workspaceCaption, sidebar);
        caption->setObjectName(QStringLiteral("workspaceCaption"));
        caption->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        addWithRoom(column, caption, QMargins(24, 24, 24, 10));
    }

    auto *scroll = new QScrollArea(sidebar);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    auto *list = new QWidget();
    list->setAutoFillBackground(false);
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *items = new QVBoxLayout(list);
    items->setContentsMargins(12, 12, 12, 12);
    items->setSpacing(8);
    for (int i = 0; i < m_destinations.size(); ++i) {
        auto *item = new SidebarItem(m_destinations[i], i, i == m_current, m_expanded, list);
        items->addWidget(item);
        connect(item, &QAbstractButton::clicked, this, [this, i] {
            if (m_onTap) m_onTap(i);
        });
    }
    items->addStretch();
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    if (m_expanded) {
        auto *footer = paleLabel(NavTexts::sidebarFooter, sidebar);
        footer->setObjectName(QStringLiteral("sidebarFooter"));
        addWithRoom(column, footer, QMargins(20, 20, 20, 20));
    }

    // Keyboard focus on an item moves to the same item of the new sidebar.
    QWidget *focus = old ? QApplication::focusWidget() : nullptr;
    const QString focusedItem = focus && old->isAncestorOf(focus) ? focus->objectName() : QString();
    m_row->insertWidget(0, sidebar);
    m_sidebar = sidebar;
    if (old) {
        m_row->removeWidget(old);
        old->deleteLater();
    }
    if (auto *item = focusedItem.isEmpty() ? nullptr : sidebar->findChild<QWidget *>(focusedItem)) {
        old->hide();
        sidebar->show();
        item->setFocus(Qt::OtherFocusReason);
    }
}

void DesktopNavShell::updateExpanded() {
    const bool expanded = width() >= NavShellBreakpoints::expanded;
    if (expanded != m_expanded) {
        m_expanded = expanded;
        rebuildSidebar();
    }
}

void DesktopNavShell::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    updateExpanded();
}

void DesktopNavShell::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The shell takes focus when first shown, so its shortcuts work at once.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        // The window's focus, active or not: a page shown before the window was gets it.
        QWidget *focus = window()->focusWidget();
        if (!focus || !isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
    }
}

bool DesktopNavShell::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || (w != this && !isAncestorOf(w))) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    // Exactly Control or exactly Meta; keypad digits carry the keypad modifier and stay unbound.
    if (mods != Qt::ControlModifier && mods != Qt::MetaModifier) return false;
    const int digit = key->key() - Qt::Key_1;
    if (digit < 0 || digit > 8) return false;
    const int bound = int(std::min<qsizetype>(m_destinations.size(), 6));
    if (digit >= bound) return false;
    // An open dialog or sheet keeps the branch where it is.
    if (OverlayHost::of(this)->topRoute()) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // keep other shortcuts from taking the key
        return true;
    }
    if (m_onTap) m_onTap(digit);
    return true;
}

// ---- AdaptiveNavShell ----

AdaptiveNavShell::AdaptiveNavShell(QList<AppNavDestination> destinations, int currentIndex, NavTapCallback onTap,
                                   QWidget *shell, QWidget *parent)
    : QWidget(parent), m_destinations(std::move(destinations)), m_current(currentIndex), m_onTap(std::move(onTap)),
      m_shell(shell) {
    setObjectName(QStringLiteral("adaptiveNavShell"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    applyForm(Breakpoints::hasDesktopSpace(width()));
    nameContent();
}

// The branches' container is named after the destination shown: a page of it that takes the
// keyboard itself and has no title bar is heard by that name.
void AdaptiveNavShell::nameContent() {
    if (m_shell && m_current >= 0 && m_current < m_destinations.size())
        m_shell->setAccessibleName(m_destinations[m_current].label);
}

void AdaptiveNavShell::setCurrentIndex(int index) {
    m_current = index;
    nameContent();
    if (m_desktop) m_desktop->setCurrentIndex(index);
    if (m_bottomBar) static_cast<BottomBar *>(m_bottomBar)->setCurrent(index);
}

void AdaptiveNavShell::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyForm(Breakpoints::hasDesktopSpace(width()));
}

void AdaptiveNavShell::applyForm(bool desktop) {
    if (m_formSet && desktop == (m_desktop != nullptr)) return;
    m_formSet = true;
    // The keyboard is let go while the content moves (the toolkit would hand it to its next
    // pick, in the form on its way out) and comes back to its widget once the content stands
    // in the new form; a navigation item that went with the old form leaves it to the content.
    QPointer<QWidget> focus = window()->focusWidget();
    const bool focused = focus && isAncestorOf(focus);
    if (focused) focus->clearFocus();
    // Move the branch content out of the old form before it goes.
    QWidget *content = m_shell;
    if (m_desktop) {
        content = m_desktop->takeShell();
        m_layout->removeWidget(m_desktop);
        m_desktop->hide();
        m_desktop->deleteLater();
        m_desktop = nullptr;
    }
    if (m_bottomBar) {
        m_layout->removeWidget(m_bottomBar);
        m_bottomBar->hide();
        m_bottomBar->deleteLater();
        m_bottomBar = nullptr;
    }
    if (content) {
        m_layout->removeWidget(content);
        content->setParent(nullptr);
    }
    if (desktop) {
        m_desktop = new DesktopNavShell(m_destinations, m_current, m_onTap, content, this);
        m_desktop->resize(size());
        m_layout->addWidget(m_desktop, 1);
    } else {
        if (content) {
            content->setParent(this);
            m_layout->addWidget(content, 1);
            content->show();
        }
        m_bottomBar = new BottomBar(m_destinations, m_current, m_onTap, this);
        m_layout->addWidget(m_bottomBar);
    }
    // Back on its widget before the content shows: a part of the page that takes another form
    // as it shows at the new width hands it on to that form.
    if (focused && focus && content && content->isAncestorOf(focus) && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
    if (content) content->show();
    if (m_desktop && isVisible()) m_desktop->show();
    if (focused && content) {
        QWidget *now = window()->focusWidget();
        if (!now || !content->isAncestorOf(now) || !now->isVisible()) content->setFocus(Qt::OtherFocusReason);
    }
}
