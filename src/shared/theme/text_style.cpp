/*
 * Turns a TextStyle into a QFont and a line distance.
 */
#include "shared/theme/text_style.h"

#include <QFontMetricsF>

QFont TextStyle::font() const {
    QFont f(family);
    // Qt takes whole positive pixel sizes: 13.5 becomes 14 and 0.3 becomes 1.
    f.setPixelSize(qMax(1, qRound(fontSize)));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    if (strikeThrough) f.setStrikeOut(true);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

qreal TextStyle::lineHeight() const {
    if (height > 0) return fontSize * height;
    return QFontMetricsF(font()).lineSpacing();
}
