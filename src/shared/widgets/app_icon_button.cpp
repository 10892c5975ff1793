/*
 * Draws an icon button whose clickable square can be larger than its visible circle. The size hint
 * comes from the options, and painting centres everything in whatever size the widget gets. The
 * colour is looked up on each call, so a repaint uses the theme current at that time.
 */
#include "shared/widgets/app_icon_button.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"

#include <QPainter>

AppIconButton::AppIconButton(Options options, QWidget *parent) : TapButton(parent), m_options(std::move(options)) {
    setToolTip(m_options.tooltip);
    setAccessibleName(m_options.tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_options.onPressed) m_options.onPressed();
    });
}

QColor AppIconButton::iconColor() const {
    return m_options.color.isValid() ? m_options.color : AppTheme::current().colorScheme.primary;
}

QSize AppIconButton::sizeHint() const {
    // The defaults give max(40, 24 + 2 × 8) = 40; an icon of 30 gives 46.
    const int side = qMax(m_options.minimumSize, qCeil(m_options.iconSize) + 2 * m_options.padding);
    return QSize(side, side);
}

void AppIconButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // The background, tint and focus ring use this smaller circle: icon 18 with padding 4 gives 26
    // inside a 40 square.
    const qreal visual = qMin<qreal>(side, m_options.iconSize + 2 * m_options.padding);
    const QRectF filled(circle.center().x() - visual / 2, circle.center().y() - visual / 2, visual, visual);
    p.setPen(Qt::NoPen);
    if (m_options.background.isValid()) {
        p.setBrush(m_options.background);
        p.drawEllipse(filled);
    }
    // Disabled, the icon ignores its configured colour and takes the theme's onSurface at 38 %.
    const QColor color = isEnabled() ? iconColor() : withOpacity(AppTheme::current().colorScheme.onSurface, 0.38);
    if (isEnabled() && (isDown() || isHovered() || hasFocus())) {
        p.setBrush(withOpacity(color, isDown() ? 0.16 : 0.10));
        p.drawEllipse(filled);
    }
    paintIcon(p, circle, m_options.icon, m_options.iconSize, color, layoutDirection());
    if (hasFocus()) KitAccessibility::paintFocusRing(p, filled, visual / 2);
}
