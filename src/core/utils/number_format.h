#pragma once

#include <QString>
#include <QtGlobal>

#include <concepts>
#include <optional>

// Persian number texts: Persian digits (U+06F0..U+06F9), U+066C every three digits, and the
// wallet's unit, the Tolan (1 Tolan = 1,000 Toman; 1 Toman = 10 rials).

namespace number_format_detail {
QString formatIntegerDigits(const QString &asciiDigits, bool negative);
}

// Every ASCII digit replaced by its Persian digit; everything else unchanged.
QString toPersianNumeral(const QString &text);
// Every Persian digit replaced by its ASCII digit; Arabic-Indic digits and everything else
// unchanged.
QString toAsciiNumeral(const QString &text);

// The amount truncated toward zero, in Persian digits with "٬" between groups of three and
// an ASCII "-" in front of a negative amount. A value that is not a number (NaN or an
// infinity) shows as ۰.
QString formatAmount(double value);
template<std::integral Int>
QString formatAmount(Int value) {
    const bool negative = value < 0;
    // Work on the magnitude in an unsigned type: the smallest signed value has no
    // positive counterpart.
    const auto magnitude = negative ? static_cast<unsigned long long>(0) - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    return number_format_detail::formatIntegerDigits(QString::number(magnitude), negative);
}

// The plain decimal text of the integer (no separators, "-" in front when negative) in
// Persian digits.
QString formatPersianInt(qint64 value);

// Toman to Tolan.
double tomanToCoins(double toman);
// A Tolan amount with at most two decimals, in Persian digits with the Persian decimal sign
// (U+066B); 2.5 shows ۲٫۵, 2.05 ۲٫۰۵.
QString formatCoins(double value);
// formatCoins(toman / 1000) followed by " تولان".
QString formatCoinsFromToman(double toman);
// formatCoins(rials / 10000) followed by " تولان".
QString formatCoinsFromRials(double rials);

// Persian words of a whole number of Toman, ending in " تومان".
QString amountToWords(qint64 toman);
// Amounts held as doubles must be made whole first (see core/utils/safe_numeric.h).
template<std::floating_point F>
QString amountToWords(F) = delete;

// The digits of the text (Persian and Arabic-Indic digits included) as a decimal integer;
// nothing when no digit remains or the digits do not fit 64 bits. Signs and separators are
// dropped with every other non-digit.
std::optional<qint64> parsePersianInt(const QString &text);
// The same for a number held as a double; "٬" and "," are removed, and a decimal point is
// dropped like any other non-digit.
std::optional<double> parsePersianDouble(const QString &text);
