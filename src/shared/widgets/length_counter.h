#pragma once

#include "core/utils/number_format.h"

#include <QString>

// The "n/max" counter under a text field, in Persian digits; n counts the text's code points,
// the unit the length limits are written in.
inline QString lengthCounterText(const QString &text, int max) {
    return formatPersianInt(text.toUcs4().size()) + QLatin1Char('/') + formatPersianInt(max);
}
