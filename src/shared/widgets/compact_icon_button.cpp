/*
 * Paints an icon button by hand in layers: background circle, hover or press tint, focus ring,
 * icon, then badge. The setters store a value and ask for a repaint; only the box metrics also
 * change the size. Clicks run the callback given to the constructor.
 */
#include "shared/widgets/compact_icon_button.h"

#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"

#include <QPainter>

CompactIconButton::CompactIconButton(const AppIcon &icon, const QString &tooltip, qreal iconSize, const QColor &color,
                                     std::function<void()> onPressed, QWidget *parent)
    : TapButton(parent), m_icon(icon), m_iconSize(iconSize), m_color(color), m_onPressed(std::move(onPressed)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) {
            // Runs a copy, so the function object stays alive even if the callback destroys this
            // button.
            auto callback = m_onPressed;
            callback();
        }
    });
}

void CompactIconButton::setColor(const QColor &color) {
    m_color = color;
    update();
}

void CompactIconButton::setIcon(const AppIcon &icon) {
    m_icon = icon;
    update();
}

void CompactIconButton::setShowBadge(bool show) {
    m_showBadge = show;
    update();
}

void CompactIconButton::setBadgeColor(const QColor &color) {
    m_badgeColor = color;
    update();
}

void CompactIconButton::setMirrorInRightToLeft(bool mirror) {
    m_mirror = mirror;
    update();
}

void CompactIconButton::setBackground(const QColor &background) {
    m_background = background;
    update();
}

void CompactIconButton::setBoxMetrics(int padding, int minimumSide) {
    m_padding = padding;
    m_minimumSide = minimumSide;
    // The size hint depends on both values, so the surrounding layout has to ask for it again.
    updateGeometry();
    update();
}

QSize CompactIconButton::sizeHint() const {
    // The larger of the two wins: a 20-point icon with padding 8 needs 36, so a minimum side of 48
    // gives a 48 × 48 button.
    const int side = qMax(m_minimumSide, qCeil(m_iconSize) + 2 * m_padding);
    return QSize(side, side);
}

void CompactIconButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_background.isValid()) {
        // The circle hugs the icon and its padding, inside a larger touch box.
        const qreal d = qMin<qreal>(qMin(box.width(), box.height()), m_iconSize + 2 * m_padding);
        p.setPen(Qt::NoPen);
        p.setBrush(m_background);
        p.drawEllipse(box.center(), d / 2, d / 2);
    }
    if (isEnabled() && (isDown() || isHovered())) {
        p.setPen(Qt::NoPen);
        // An invalid colour has nothing to tint with, so black stands in for it. A press shows
        // stronger than a hover.
        p.setBrush(withOpacity(m_color.isValid() ? m_color : QColor(Qt::black), isDown() ? 0.12 : 0.08));
        p.drawEllipse(box.center(), box.width() / 2, box.height() / 2);
    }
    if (hasFocus()) KitAccessibility::paintFocusRing(p, box, box.width() / 2);
    const QColor color = isEnabled() ? m_color : withOpacity(m_color.isValid() ? m_color : QColor(Qt::black), 0.38);
    // The real direction is passed on only when mirroring is switched on; otherwise the icon is
    // drawn as in left-to-right text.
    paintIcon(p, box, m_icon, m_iconSize, color, m_mirror ? layoutDirection() : Qt::LeftToRight);
    if (m_showBadge) {
        // On the icon's top end corner (the left in right-to-left text).
        const QRectF icon(box.center().x() - m_iconSize / 2, box.center().y() - m_iconSize / 2, m_iconSize, m_iconSize);
        // The badge is 8 wide and stays inside the icon's square: for a 24-point icon centred in a
        // 48 box, which spans 12 to 36, it starts at 28, or at 12 in right-to-left text.
        const qreal x = layoutDirection() == Qt::RightToLeft ? icon.left() : icon.right() - 8;
        p.setPen(Qt::NoPen);
        p.setBrush(m_badgeColor);
        p.drawEllipse(QRectF(x, icon.top(), 8, 8));
    }
}
