#pragma once

#include "shared/theme/app_theme.h"
#include "shared/widgets/box_shadow.h"

#include <QColor>
#include <QList>

#include <optional>

// The glass colours of the current brightness.
struct LiquidGlassStyle {
    QColor fill;
    QColor alternateFill;
    QColor border;
    QList<BoxShadow> shadows;

    static LiquidGlassStyle of(const ThemeData &theme = AppTheme::current());
};

// Colours and shadows that recur across the glass look.
namespace GlassColors {
// 0x22FFFFFF over glass blue: 0xFF3C67CF.
QColor navyGlassEnd();
// 0x22FFFFFF over the error red: 0xFFEA6456.
QColor dangerGlassEnd();
BoxShadow navyShadow();
BoxShadow dangerShadow();
} // namespace GlassColors

// The line along which a decoration's gradient runs: corner to corner (top left to bottom
// right), top to bottom, or left edge to right edge.
enum class GlassGradientAxis { diagonal, vertical, horizontal };

// What a glass surface draws: a linear gradient from `startColor` to `endColor` along its
// axis (top-left corner to bottom-right corner unless another is given), an optional 1-px
// border, the corner radius and the shadows below it.
struct GlassDecoration {
    QColor startColor;
    QColor endColor;
    GlassGradientAxis axis = GlassGradientAxis::diagonal;
    std::optional<QColor> border;
    qreal borderWidth = 1;
    qreal radius = 0;
    QList<BoxShadow> shadows;
};

// The inputs of a LiquidGlass that decide its look.
struct LiquidGlassLook {
    qreal radius = 0;
    bool edgeToEdge = false;
    bool shadow = false;
    std::optional<QColor> tint;
    std::optional<QColor> endTint;
    std::optional<QColor> borderColor;
    std::optional<QList<BoxShadow>> shadows;
};

// A tint is dark when its relative luminance is below 0.35.
bool isDarkGlassTint(const QColor &tint);

// The decoration of a LiquidGlass: edge to edge (flag or radius 0) gives neither border
// nor shadow; a dark tint gives no border; shadows only with the flag and a list.
GlassDecoration resolveLiquidGlass(const LiquidGlassLook &look, const LiquidGlassStyle &style = LiquidGlassStyle::of());

// The decoration of a GlassCard: white at 35 % over the tint (white by default) to the
// tint, with a 1-px border in the style's border colour.
GlassDecoration resolveGlassCard(const std::optional<QColor> &tint, qreal radius,
                                 const LiquidGlassStyle &style = LiquidGlassStyle::of());

class QPainter;
class QRectF;
// Paints the decoration's fill and border in `rect` (shadows are painted separately).
void paintGlassDecoration(QPainter &painter, const QRectF &rect, const GlassDecoration &decoration);
