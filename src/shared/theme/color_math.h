#pragma once

#include <QColor>
#include <QtGlobal>

// Colour helpers shared by the theme and the glass look. Colours are compared and
// composited in 8-bit ARGB, the way the palette is written (0xAARRGGBB).

// `color` with its opacity set to `opacity` (0..1); "a colour at N %" is withOpacity(c, N / 100).
QColor withOpacity(const QColor &color, qreal opacity);

// `foreground` composited over `background` (source-over, 8-bit channels rounded to the nearest).
QColor alphaBlend(const QColor &foreground, const QColor &background);

// `color` made fully opaque (alpha 0xFF, channels unchanged).
QColor opaque(const QColor &color);

// Relative luminance by the standard sRGB formula (0 for black, 1 for white).
qreal relativeLuminance(const QColor &color);

// Linear interpolation of every channel, alpha included, rounded to the nearest step.
QColor lerpColor(const QColor &a, const QColor &b, qreal t);

// Convenience for tests and tables: the colour as 0xAARRGGBB.
inline QRgb argb(const QColor &color) { return color.rgba(); }
// The colour a palette value (0xAARRGGBB) names.
inline QColor fromArgb(QRgb value) { return QColor::fromRgba(value); }
