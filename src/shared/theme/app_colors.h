#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

// The named colours of the application's one light theme (0xAARRGGBB).
namespace AppPalette {
inline constexpr QRgb primary = 0xFF0047AB;
inline constexpr QRgb navy = 0xFF002B5B;
inline constexpr QRgb deepNavy = 0xFF0A2A6B;
inline constexpr QRgb glassBlue = 0xFF1E50C8;
inline constexpr QRgb secondary = 0xFF2E7DFF;
inline constexpr QRgb error = 0xFFE74C3C;
inline constexpr QRgb text = 0xFF0F1B33;
inline constexpr QRgb secondaryText = 0xFF6B7280;
inline constexpr QRgb mutedText = 0xFFADB5BD;
inline constexpr QRgb border = 0xFFE2E8F0;
inline constexpr QRgb fieldFill = 0xFFEEF2F8;
inline constexpr QRgb divider = 0xFFF1F5F9;
inline constexpr QRgb amber = 0xFFF59E0B;
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb black = 0xFF000000;

// The opaque page colour of the routed application (desktop tuning).
inline constexpr QRgb pageBackground = 0xFFF3F6FB;
// The flat backdrop drawn behind every routed page.
inline constexpr QRgb glassBackdrop = 0xFFF5F7FB;
// Hairline borders of the desktop-tuned app bar, cards and fields.
inline constexpr QRgb desktopBorder = 0xFFDFE7F1;
} // namespace AppPalette

// Colour and label of a credit grade such as "B1", by its first letter (case-sensitive,
// tried in the order A, B, C, D; anything else is the worst band).
class AppColors {
public:
    static QColor gradeColor(const QString &grade);
    static QString gradeLabel(const QString &grade);
};
