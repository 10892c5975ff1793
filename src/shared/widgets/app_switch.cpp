/*
 * Paints a switch and reports taps to its owner. The checked state of the underlying button is the
 * value, and the thumb's place, size and colours follow from it on each paint, without animation.
 */
#include "shared/widgets/app_switch.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"

#include <QPainter>
#include <QPainterPath>

AppSwitch::AppSwitch(bool on, std::function<void(bool)> onChanged, const QString &name, QWidget *parent)
    : TapButton(parent), m_onChanged(std::move(onChanged)) {
    setAccessibleName(name);
    setCheckable(true);
    setChecked(on);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged) m_onChanged(!isOn());
    });
}

void AppSwitch::setOn(bool on) {
    // setChecked() does not emit clicked, so setting the value from code does not call
    // m_onChanged.
    setChecked(on);
    update();
}

void AppSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SwitchStyle &style = AppTheme::current().switchStyle;
    const qreal alpha = isEnabled() ? 1.0 : 0.38;
    // The style's colours may carry an opacity of their own: disabled fades them further.
    const auto faded = [alpha](QColor color) {
        // Multiplies instead of replacing: a colour at 50 % becomes 19 % when disabled.
        color.setAlphaF(color.alphaF() * alpha);
        return color;
    };
    const QRectF track = QRectF(0, 0, 52, 32).translated((width() - 52) / 2.0, (height() - 32) / 2.0);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 16, 16);
    p.fillPath(trackPath, faded(isOn() ? style.trackOn : style.trackOff));
    if (hasFocus() || isHovered()) p.fillPath(trackPath, withOpacity(style.thumbOn, 0.08));
    // The thumb stands at the end side when on: the left in right-to-left text.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // On and right-to-left cancel out: on stands right in left-to-right text and left in
    // right-to-left, off the reverse.
    const bool atRight = isOn() != rtl;
    const qreal d = isOn() ? 24 : 16;
    // For a track starting at 0 in left-to-right text, on centres the thumb at 36 and spans 24 to
    // 48; off centres it at 16 and spans 8 to 24.
    const qreal cx = atRight ? track.right() - 16 : track.left() + 16;
    const QRectF thumb(cx - d / 2, track.center().y() - d / 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(faded(isOn() ? style.thumbOn : style.thumbOff));
    p.drawEllipse(thumb);
    if (hasFocus()) KitAccessibility::paintFocusRing(p, track, 16);
}
