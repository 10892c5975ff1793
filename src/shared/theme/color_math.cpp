/*
 * Derives colours by changing opacity, compositing, interpolating and measuring luminance; the
 * functions share no state and leave their arguments unchanged.
 */
#include "shared/theme/color_math.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

QColor withOpacity(const QColor &color, qreal opacity) {
    QColor c = color;
    // Out-of-range opacities are clamped first; 0.35 gives 89.25, stored as 89.
    c.setAlpha(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)));
    return c;
}

namespace {
// Integer division rounded to the nearest (both operands non-negative).
int divRound(int numerator, int denominator) { return (numerator + denominator / 2) / denominator; }
} // namespace

QColor alphaBlend(const QColor &foreground, const QColor &background) {
    const int alpha = foreground.alpha();
    if (alpha == 0) return background;
    const int invAlpha = 0xFF - alpha;
    int backAlpha = background.alpha();
    if (backAlpha == 0xFF) {
        return QColor(divRound(alpha * foreground.red() + invAlpha * background.red(), 0xFF),
                      divRound(alpha * foreground.green() + invAlpha * background.green(), 0xFF),
                      divRound(alpha * foreground.blue() + invAlpha * background.blue(), 0xFF), 0xFF);
    }
    // The background counts only as far as the foreground lets it through. With both alphas 128,
    // its share is 128 * 127 / 255, rounded to 64, and the result has alpha 192. The channels are
    // then averaged with weights 128 and 64.
    backAlpha = divRound(backAlpha * invAlpha, 0xFF);
    const int outAlpha = alpha + backAlpha;
    if (outAlpha == 0) return QColor(0, 0, 0, 0);
    return QColor(divRound(foreground.red() * alpha + background.red() * backAlpha, outAlpha),
                  divRound(foreground.green() * alpha + background.green() * backAlpha, outAlpha),
                  divRound(foreground.blue() * alpha + background.blue() * backAlpha, outAlpha), outAlpha);
}

QColor opaque(const QColor &color) {
    QColor c = color;
    c.setAlpha(0xFF);
    return c;
}

namespace {
qreal linearChannel(int value) {
    const qreal c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// Halfway from 0 to 255 is 127.5, rounded to 128. The clamp keeps the channel valid when t lies
// outside 0..1.
int lerpChannel(int a, int b, qreal t) { return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255); }
} // namespace

// Ignores alpha, so a translucent colour should be blended onto its background first.
qreal relativeLuminance(const QColor &color) {
    return 0.2126 * linearChannel(color.red()) + 0.7152 * linearChannel(color.green()) +
           0.0722 * linearChannel(color.blue());
}

QColor lerpColor(const QColor &a, const QColor &b, qreal t) {
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}
