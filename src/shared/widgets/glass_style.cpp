/*
 * Turns the inputs of a glass surface into a GlassDecoration and paints it. The resolve functions
 * only compute: they choose the gradient ends, border, radius and shadows from a look and a style,
 * and touch no widget. The result goes to paintGlassDecoration, which fills the rounded shape
 * first and strokes the border over it. Shadows travel in the same struct but are left to other
 * code.
 */
#include "shared/widgets/glass_style.h"

#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

LiquidGlassStyle LiquidGlassStyle::of(const ThemeData &theme) {
    Q_UNUSED(theme); // only the light values exist
    return LiquidGlassStyle{.fill = QColor::fromRgba(AppPalette::white),
                            .alternateFill = QColor::fromRgba(AppPalette::white),
                            .border = QColor::fromRgba(AppPalette::border),
                            .shadows = {}};
}

QColor GlassColors::navyGlassEnd() {
    return alphaBlend(QColor::fromRgba(0x22FFFFFF), QColor::fromRgba(AppPalette::glassBlue));
}

QColor GlassColors::dangerGlassEnd() {
    return alphaBlend(QColor::fromRgba(0x22FFFFFF), QColor::fromRgba(AppPalette::error));
}

BoxShadow GlassColors::navyShadow() {
    return BoxShadow{
        .color = QColor::fromRgba(0x330A2A6B), .offset = QPointF(0, 14), .blurRadius = 28, .spreadRadius = 0};
}

BoxShadow GlassColors::dangerShadow() {
    return BoxShadow{
        .color = QColor::fromRgba(0x24E74C3C), .offset = QPointF(0, 8), .blurRadius = 18, .spreadRadius = 0};
}

bool isDarkGlassTint(const QColor &tint) { return relativeLuminance(tint) < 0.35; }

GlassDecoration resolveLiquidGlass(const LiquidGlassLook &look, const LiquidGlassStyle &style) {
    // A radius of 0 counts as edge to edge even without the flag, so a square surface loses border
    // and shadows also when the look supplies them.
    const bool edgeToEdge = look.edgeToEdge || look.radius == 0;
    const QColor base = opaque(look.tint.value_or(style.fill));
    QColor start;
    // endTint colours the gradient's start and tint its end. Without an endTint the start is the
    // tint lightened with 12 % white; without either, both ends come from the style.
    if (look.endTint)
        start = *look.endTint;
    else if (look.tint)
        start = alphaBlend(withOpacity(Qt::white, 0.12), *look.tint);
    else
        start = style.alternateFill;
    start = opaque(start);

    const bool darkTint = look.tint.has_value() && isDarkGlassTint(*look.tint);
    GlassDecoration d;
    d.startColor = start;
    d.endColor = base;
    d.radius = look.radius;
    // A dark tint drops even an explicit borderColor; the style's border is the fallback for a
    // light or absent tint.
    if (!edgeToEdge && !darkTint) d.border = look.borderColor.value_or(style.border);
    if (look.shadow && !edgeToEdge && look.shadows) d.shadows = *look.shadows;
    return d;
}

GlassDecoration resolveGlassCard(const std::optional<QColor> &tint, qreal radius, const LiquidGlassStyle &style) {
    const QColor t = tint.value_or(QColor::fromRgba(AppPalette::white));
    GlassDecoration d;
    d.startColor = alphaBlend(withOpacity(Qt::white, 0.35), t);
    d.endColor = t;
    d.border = style.border;
    d.radius = radius;
    return d;
}

void paintGlassDecoration(QPainter &painter, const QRectF &rect, const GlassDecoration &d) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect.topLeft(), d.axis == GlassGradientAxis::vertical     ? rect.bottomLeft()
                                             : d.axis == GlassGradientAxis::horizontal ? rect.topRight()
                                                                                       : rect.bottomRight());
    gradient.setColorAt(0, d.startColor);
    gradient.setColorAt(1, d.endColor);
    QPainterPath path;
    path.addRoundedRect(rect, d.radius, d.radius);
    painter.fillPath(path, gradient);
    if (d.border && d.borderWidth > 0) {
        // The pen straddles its path, so the path is inset by half the width to keep the stroke
        // inside the rect: width 1 and radius 16 give an inset of 0.5 and a radius of 15.5.
        const qreal half = d.borderWidth / 2;
        QPainterPath inner;
        inner.addRoundedRect(rect.adjusted(half, half, -half, -half), qMax(0.0, d.radius - half),
                             qMax(0.0, d.radius - half));
        painter.setPen(QPen(*d.border, d.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(inner);
    }
    painter.restore();
}
