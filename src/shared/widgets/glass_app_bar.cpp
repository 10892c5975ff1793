/*
 * Lays out a fixed-height bar as a column: a toolbar row with a hidden leading slot, the title and
 * the actions, then an optional bottom widget. The constructor settles all of this except an
 * implied leading view. That one waits for the first show event, where a factory shared by all
 * bars may supply it. Painting reads the current theme and the scrolled-under flag each time, so a
 * change of that flag needs only a repaint.
 */
#include "shared/widgets/glass_app_bar.h"

#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>

namespace {
// The function-local static is built on first use, so installing a factory does not depend on
// static initialisation order. Until then it is empty, which showEvent() tests before calling it.
GlassAppBar::LeadingFactory &leadingFactory() {
    static GlassAppBar::LeadingFactory factory;
    return factory;
}
} // namespace

void GlassAppBar::setAutomaticLeadingFactory(LeadingFactory factory) { leadingFactory() = std::move(factory); }

StyledText *GlassAppBar::titleText(const QString &text, const QColor &foreground) {
    TextStyle style = AppTheme::current().appBar.titleStyle;
    style.color = foreground;
    auto *title = new StyledText(text, style);
    title->setMaxLines(1);
    return title;
}

GlassAppBar::GlassAppBar(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QWidget;
    toolbar->setFixedHeight(kToolbarHeight);
    m_toolbar = new QHBoxLayout(toolbar);
    m_toolbar->setContentsMargins(0, 0, 0, 0);
    m_toolbar->setSpacing(0);

    m_leadingSlot = new QWidget;
    auto *leadingLayout = new QHBoxLayout(m_leadingSlot);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    // While hidden, the slot takes no room in the row, so the title starts at 24. Once a leading
    // view shows it, the title starts at 56 + 24 = 80.
    m_leadingSlot->setFixedWidth(kLeadingWidth);
    m_leadingSlot->hide();
    m_toolbar->addWidget(m_leadingSlot);
    m_toolbar->addSpacing(kTitleSpacing);
    if (m_options.title) {
        m_options.title->setSizePolicy(QSizePolicy::Expanding, m_options.title->sizePolicy().verticalPolicy());
        m_toolbar->addWidget(m_options.title, 1, Qt::AlignVCenter);
    } else {
        m_toolbar->addStretch(1);
    }
    m_toolbar->addSpacing(kTitleSpacing);
    // Actions get 24 px icons in the foreground colour; the iconSize and iconColor options reach
    // the leading view only.
    const QColor fg = foregroundColor();
    for (QWidget *action : std::as_const(m_options.actions)) {
        applyIconTheme(action, 24, fg);
        m_toolbar->addWidget(action, 0, Qt::AlignVCenter);
    }
    column->addWidget(toolbar);
    if (m_options.bottom) {
        m_options.bottom->setFixedHeight(m_options.bottomHeight);
        column->addWidget(m_options.bottom);
    }
    // An explicit leading view wins over the automatic one. Both branches mark the question as
    // resolved, so showEvent() then never asks the factory.
    if (m_options.leading) {
        setLeading(m_options.leading, true);
        m_leadingResolved = true;
    } else if (!m_options.automaticallyImplyLeading) {
        m_leadingResolved = true;
    }
    setFixedHeight(preferredHeight());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor GlassAppBar::foregroundColor() const {
    return m_options.foregroundColor.value_or(QColor::fromRgba(AppPalette::text));
}

QColor GlassAppBar::backgroundColor() const {
    return m_options.backgroundColor.value_or(QColor::fromRgba(AppPalette::white));
}

// A null view leaves the slot hidden. The factory's view comes with iconTheme false, because the
// factory was already handed the foreground colour.
void GlassAppBar::setLeading(QWidget *leading, bool iconTheme) {
    m_leading = leading;
    if (!leading) return;
    if (iconTheme) {
        applyIconTheme(leading, m_options.iconSize.value_or(24), m_options.iconColor.value_or(foregroundColor()));
    }
    m_leadingSlot->layout()->addWidget(leading);
    m_leadingSlot->show();
}

void GlassAppBar::applyIconTheme(QWidget *root, qreal size, const QColor &color) {
    QList<IconView *> icons = root->findChildren<IconView *>();
    // findChildren() returns descendants only, so a root that is itself an icon is added by hand.
    if (auto *self = qobject_cast<IconView *>(root)) icons.prepend(self);
    for (IconView *icon : std::as_const(icons)) {
        if (icon->hasOwnColor()) continue;
        icon->setIconSize(size);
        icon->setColor(color);
    }
}

void GlassAppBar::showEvent(QShowEvent *event) {
    // The automatic back button is decided when the bar is shown: only then is the page
    // in its place on the navigation stack.
    if (!m_leadingResolved) {
        // Set before the factory runs, so it is asked once per bar even if it returns null; later
        // shows skip this block.
        m_leadingResolved = true;
        if (leadingFactory()) setLeading(leadingFactory()(this, foregroundColor()), false);
    }
    QWidget::showEvent(event);
}

void GlassAppBar::setScrolledUnder(bool scrolledUnder) {
    if (m_scrolledUnder == scrolledUnder) return;
    m_scrolledUnder = scrolledUnder;
    update();
}

QSize GlassAppBar::sizeHint() const { return QSize(QWidget::sizeHint().width(), preferredHeight()); }

void GlassAppBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColor());
    // The desktop tuning gives the bar a 1-px bottom border.
    if (const auto border = AppTheme::current().appBar.bottomBorder) {
        p.fillRect(QRect(0, height() - 1, width(), 1), *border);
    }
    // This falls on the same pixel row as the border and is painted after it; with alpha 0x12 (18
    // of 255) it tints the border instead of hiding it.
    if (elevation() > 0) {
        // A soft line of the bar's shadow colour under the border.
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(0x120A2A6B));
    }
}
