#pragma once

#include "shared/theme/material_icons.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/styled_text.h"

#include <QColor>

// The small pieces the quick record views share: their colours, texts and icons.
namespace QuickViewKit {

inline constexpr QRgb credit = 0xFF22C55E;
inline constexpr QRgb debit = 0xFFE74C3C;
inline constexpr QRgb amber = 0xFFF59E0B;
inline constexpr QRgb blue = 0xFF0047AB;

inline QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// A text of `lines` lines at most (0: as many as it needs); one line is cut with an ellipsis.
inline StyledText *text(const QString &value, qreal size, const QColor &color, int weight = 400, int lines = 1) {
    auto *t = new StyledText(value, kitTextStyle(size, weight, color));
    t->setMaxLines(lines);
    if (lines == 1) t->setElide(true);
    return t;
}

// An icon that only decorates.
inline IconView *icon(const QString &name, qreal size, const QColor &color) {
    auto *v = new IconView(AppIcon::named(name), size, color);
    KitAccessibility::setDecorative(v);
    return v;
}

} // namespace QuickViewKit
