/*
 * Supplies the light palette from literal colours and blends two palettes slot by slot through
 * lerpColor.
 */
#include "shared/theme/tessaro_theme_colors.h"

#include "shared/theme/color_math.h"

TessaroThemeColors TessaroThemeColors::light() {
    // fromRgba reads 0xAARRGGBB and keeps the alpha, which the plain QRgb constructor of QColor
    // would drop. The shadow's 0x14 is 20 of 255, about 8 % opaque, and the overlay is fully
    // transparent. The initializers must stay in the order in which the struct declares its
    // fields.
    return TessaroThemeColors{
        .surface = QColor::fromRgba(0xFFFFFFFF),
        .border = QColor::fromRgba(0xFFE2E8F0),
        .divider = QColor::fromRgba(0xFFF1F5F9),
        .shadow = QColor::fromRgba(0x141A3C5E),
        .textSecondary = QColor::fromRgba(0xFF6B7280),
        .textMuted = QColor::fromRgba(0xFFADB5BD),
        .accent = QColor::fromRgba(0xFF0047AB),
        .accentStrong = QColor::fromRgba(0xFF0047AB),
        .overlay = QColor::fromRgba(0x00000000),
        .warningFill = QColor::fromRgba(0x14F39C12),
        .warningBorder = QColor::fromRgba(0x4DF39C12),
    };
}

TessaroThemeColors TessaroThemeColors::lerp(const TessaroThemeColors *other, qreal t) const {
    // Without a second palette t plays no part and the caller gets a copy.
    if (!other) return *this;
    return TessaroThemeColors{
        .surface = lerpColor(surface, other->surface, t),
        .border = lerpColor(border, other->border, t),
        .divider = lerpColor(divider, other->divider, t),
        .shadow = lerpColor(shadow, other->shadow, t),
        .textSecondary = lerpColor(textSecondary, other->textSecondary, t),
        .textMuted = lerpColor(textMuted, other->textMuted, t),
        .accent = lerpColor(accent, other->accent, t),
        .accentStrong = lerpColor(accentStrong, other->accentStrong, t),
        .overlay = lerpColor(overlay, other->overlay, t),
        .warningFill = lerpColor(warningFill, other->warningFill, t),
        .warningBorder = lerpColor(warningBorder, other->warningBorder, t),
    };
}
