/*
 * Paints a flat button whose icon and label are centred as one group over a hover, press or focus
 * wash. The label style and the icon constants feed both sizeHint() and paintEvent(), which must
 * add up the content width alike or the preferred size would stop matching what is drawn. Theme
 * colours are read at each paint and not stored.
 */
#include "shared/widgets/text_action_button.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

TextActionButton::TextActionButton(const QString &label, const std::optional<AppIcon> &icon, int height,
                                   QWidget *parent)
    : TapButton(parent), m_icon(icon), m_height(height) {
    setText(label);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
}

TextStyle TextActionButton::labelStyle() {
    TextStyle style;
    style.fontSize = 14;
    style.weight = 700;
    style.letterSpacing = 0.1;
    return style;
}

// The label is measured in the font it is painted in, plus 24 px for the sides. A label 60.3 wide
// gives 61 + 24 = 85, or with an icon 85 + 24 = 109.
QSize TextActionButton::sizeHint() const {
    const QFontMetricsF fm(labelStyle().font());
    const qreal content = fm.horizontalAdvance(text()) + (m_icon ? kIconSize + kGap : 0);
    return QSize(qCeil(content) + 24, m_height);
}

void TextActionButton::setForeground(const QColor &color) {
    m_foreground = color;
    update();
}

QColor TextActionButton::foreground() const { return m_foreground.value_or(AppTheme::current().colorScheme.primary); }

void TextActionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme &cs = AppTheme::current().colorScheme;
    // A colour from setForeground() gives way to faded onSurface while disabled; the wash below
    // uses the theme's primary regardless.
    const QColor color = isEnabled() ? foreground() : withOpacity(cs.onSurface, 0.38);
    const qreal radius = AppTheme::current().textButton.radius;
    if (isEnabled() && (isDown() || isHovered() || hasFocus())) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(path, withOpacity(cs.primary, isDown() ? 0.12 : 0.08));
    }
    if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), radius);
    const TextStyle style = labelStyle();
    const QFontMetricsF fm(style.font());
    const qreal labelWidth = fm.horizontalAdvance(text());
    const qreal contentWidth = labelWidth + (m_icon ? kIconSize + kGap : 0);
    // With width 200, a label of 60 and an icon, the content is 84 and x is 58: the icon goes to
    // 58 and the label to 82, or right to left the label to 58 and the icon to 124.
    const qreal x = (width() - contentWidth) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The icon comes first in reading order: on the right in right-to-left text.
    QRectF labelBox;
    if (m_icon) {
        QRectF iconBox;
        if (rtl) {
            iconBox = QRectF(x + labelWidth + kGap, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
            labelBox = QRectF(x, 0, labelWidth, height());
        } else {
            iconBox = QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
            labelBox = QRectF(x + kIconSize + kGap, 0, labelWidth, height());
        }
        paintIcon(p, iconBox, *m_icon, kIconSize, color, layoutDirection());
    } else {
        labelBox = QRectF(x, 0, labelWidth, height());
    }
    p.setFont(style.font());
    p.setPen(color);
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::NoWrap);
    // The 2 px added on each side give the text layout slack; centring keeps the label where it
    // was measured.
    p.drawText(labelBox.adjusted(-2, 0, 2, 0), text(), option);
}
