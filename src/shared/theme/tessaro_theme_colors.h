#pragma once

#include <QColor>

// The eleven extra colours that views read through the theme. Only the light instance
// exists; lerp is its only operation beyond construction.
struct TessaroThemeColors {
    QColor surface;
    QColor border;
    QColor divider;
    QColor shadow;
    QColor textSecondary;
    QColor textMuted;
    QColor accent;
    QColor accentStrong;
    QColor overlay;
    QColor warningFill;
    QColor warningBorder;

    static TessaroThemeColors light();

    // Every slot interpolated towards `other`'s at `t`; without another instance of this
    // extension (nullptr: none, or an extension of another type) this instance unchanged.
    TessaroThemeColors lerp(const TessaroThemeColors *other, qreal t) const;

    bool operator==(const TessaroThemeColors &) const = default;
};
