#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// A text style in logical pixels: the family, size, weight (100..900), line height as a
// multiple of the size (0 = the font's own line spacing), letter spacing and an optional
// colour (an invalid QColor means "no colour of its own"), optionally struck through.
struct TextStyle {
    static inline const QString defaultFamily = QStringLiteral("Vazirmatn");

    qreal fontSize = 14;
    int weight = 400;
    qreal height = 0;
    qreal letterSpacing = 0;
    QColor color;
    QString family = defaultFamily;
    bool strikeThrough = false;

    bool hasColor() const { return color.isValid(); }
    QFont font() const;
    // The distance between baselines of two lines of this style.
    qreal lineHeight() const;

    TextStyle withColor(const QColor &c) const {
        TextStyle s = *this;
        s.color = c;
        return s;
    }
    TextStyle withSize(qreal size) const {
        TextStyle s = *this;
        s.fontSize = size;
        return s;
    }
    TextStyle withWeight(int w) const {
        TextStyle s = *this;
        s.weight = w;
        return s;
    }
    TextStyle withHeight(qreal h) const {
        TextStyle s = *this;
        s.height = h;
        return s;
    }
    TextStyle withStrikeThrough(bool on) const {
        TextStyle s = *this;
        s.strikeThrough = on;
        return s;
    }

    bool operator==(const TextStyle &) const = default;
};

// The fourteen styles of the theme's text theme.
struct AppTextTheme {
    TextStyle displayLarge, displayMedium;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
};
