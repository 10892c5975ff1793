/*
 * Turns numbers into Persian digit texts and words, and reads such texts back. Amounts are first
 * written as ASCII digits, then grouped and mapped to Persian digits in one helper. Tolan texts
 * round to hundredths, format the whole part as an amount and add the fraction themselves. Words
 * come from a recursion that splits off billions, millions and thousands until table entries
 * remain. The parsers reduce the text to ASCII digits before Qt converts it.
 */
#include "core/utils/number_format.h"

#include "core/validation/persian_digits.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace {

constexpr char16_t kPersianZero = 0x06F0;
constexpr char16_t kThousandsSeparator = 0x066C;

const QString &tolanSuffix() {
    static const QString suffix = QStringLiteral(" تولان");
    return suffix;
}

} // namespace

namespace number_format_detail {

QString formatIntegerDigits(const QString &asciiDigits, bool negative) {
    QString out;
    // Room for the digits, their separators and a sign: 7 digits reserve 7 + 2 + 1 places.
    out.reserve(asciiDigits.size() + asciiDigits.size() / 3 + 1);
    if (negative) out.append(QLatin1Char('-'));
    const qsizetype n = asciiDigits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes in where the digits still to come are a multiple of three: with 7
        // digits, before index 1 (6 left) and index 4 (3 left). The i > 0 test keeps one from
        // leading a 6-digit number.
        if (i > 0 && (n - i) % 3 == 0) out.append(QChar(kThousandsSeparator));
        // The input must hold ASCII digits only, sign excluded, since each character is shifted by
        // its distance from '0' without a check.
        out.append(QChar(char16_t(kPersianZero + (asciiDigits.at(i).unicode() - u'0'))));
    }
    return out;
}

} // namespace number_format_detail

QString toPersianNumeral(const QString &text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        if (c >= u'0' && c <= u'9') out[i] = QChar(char16_t(kPersianZero + (c - u'0')));
    }
    return out;
}

QString toAsciiNumeral(const QString &text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        if (c >= kPersianZero && c <= kPersianZero + 9) out[i] = QChar(char16_t(u'0' + (c - kPersianZero)));
    }
    return out;
}

QString formatAmount(double value) {
    if (!std::isfinite(value)) return number_format_detail::formatIntegerDigits(QStringLiteral("0"), false);
    const double whole = std::trunc(value);
    // 'f' with no decimals writes every digit of the integral part exactly, however large.
    QString digits = QString::number(std::fabs(whole), 'f', 0);
    // The sign is taken after truncation, so -0.4 shows as a plain zero without "-".
    return number_format_detail::formatIntegerDigits(digits, whole < 0);
}

QString formatPersianInt(qint64 value) { return toPersianNumeral(QString::number(value)); }

double tomanToCoins(double toman) { return toman / 1000.0; }

QString formatCoins(double value) {
    if (!std::isfinite(value)) return formatAmount(0);
    // Rounds to hundredths before the sign is read, so -0.004 becomes zero and gets no "-".
    const double a = std::round(value * 100.0) / 100.0;
    // Beyond about 1e306 the cents no longer fit a double; such amounts have no fraction.
    if (!std::isfinite(a)) return formatAmount(value);
    const bool negative = a < 0;
    const double cents = std::round(std::fabs(a) * 100.0);
    if (!std::isfinite(cents)) return formatAmount(0);
    // Working in whole cents keeps the split exact: 2.05 gives cents 205, fraction 5 and whole 2.
    const double fraction = std::fmod(cents, 100.0);
    const double whole = (cents - fraction) / 100.0;
    QString text = formatAmount(whole);
    const int fractionDigits = static_cast<int>(fraction); // 0..99, exact
    if (fractionDigits != 0) {
        text.append(QChar(0x066B)); // the Persian decimal sign
        // A trailing zero is dropped, so 50 cents append one digit, 5. Otherwise the fraction is
        // padded to two digits: 5 cents must read "05", or 2.05 would look like 2.5.
        if (fractionDigits % 10 == 0)
            text.append(toPersianNumeral(QString::number(fractionDigits / 10)));
        else
            text.append(toPersianNumeral(QStringLiteral("%1").arg(fractionDigits, 2, 10, QLatin1Char('0'))));
    }
    // The sign is added last because the whole part was formatted from the magnitude; for -0.5
    // that part is 0 and could not carry a sign.
    if (negative) text.prepend(QLatin1Char('-'));
    return text;
}

QString formatCoinsFromToman(double toman) { return formatCoins(toman / 1000.0) + tolanSuffix(); }

// Ten rials make a Toman and 1,000 Toman a Tolan, hence 10,000: 25,000 rials show as 2.5 Tolan.
QString formatCoinsFromRials(double rials) { return formatCoins(rials / 10000.0) + tolanSuffix(); }

namespace {

// In the ones, tens and hundreds tables the index is the digit itself, with an empty entry for 0.
// The teens are indexed by n - 10.
const std::array<const char16_t *, 10> kOnes = {u"",    u"یک", u"دو",  u"سه",  u"چهار",
                                                u"پنج", u"شش", u"هفت", u"هشت", u"نه"};
const std::array<const char16_t *, 10> kTeens = {u"ده",     u"یازده",  u"دوازده", u"سیزده", u"چهارده",
                                                 u"پانزده", u"شانزده", u"هفده",   u"هجده",  u"نوزده"};
const std::array<const char16_t *, 10> kTens = {u"",      u"ده",  u"بیست",  u"سی",    u"چهل",
                                                u"پنجاه", u"شصت", u"هفتاد", u"هشتاد", u"نود"};
const std::array<const char16_t *, 10> kHundreds = {u"",      u"صد",   u"دویست", u"سیصد",  u"چهارصد",
                                                    u"پانصد", u"ششصد", u"هفتصد", u"هشتصد", u"نهصد"};

QString word(const char16_t *w) { return QString::fromUtf16(w); }

// Declared ahead because scaled and wordsOf call each other.
QString wordsOf(quint64 n);

// Spells n as a count of `unit` plus the rest. A count of 1 uses `one`, since a thousand is said
// without "one" but a million with it. 2,500 splits into q = 2 and r = 500, joined by "و".
QString scaled(quint64 n, quint64 unit, const QString &one, const QString &suffix) {
    const quint64 q = n / unit;
    const quint64 r = n % unit;
    QString out = q == 1 ? one : wordsOf(q) + suffix;
    if (r != 0) out += QStringLiteral(" و ") + wordsOf(r);
    return out;
}

QString wordsOf(quint64 n) {
    // Zero gives an empty text so that callers can leave out the joining "و"; amountToWords spells
    // a zero amount itself.
    if (n == 0) return {};
    if (n < 10) return word(kOnes[n]);
    if (n < 20) return word(kTeens[n - 10]);
    if (n < 100) {
        QString out = word(kTens[n / 10]);
        if (n % 10 != 0) out += QStringLiteral(" و ") + word(kOnes[n % 10]);
        return out;
    }
    if (n < 1000) {
        QString out = word(kHundreds[n / 100]);
        const QString rest = wordsOf(n % 100);
        if (!rest.isEmpty()) out += QStringLiteral(" و ") + rest;
        return out;
    }
    if (n < 1000000ULL) return scaled(n, 1000ULL, QStringLiteral("هزار"), QStringLiteral(" هزار"));
    if (n < 1000000000ULL) return scaled(n, 1000000ULL, QStringLiteral("یک میلیون"), QStringLiteral(" میلیون"));
    // The billion is the largest unit, so a larger count is spelled in full: 2,000,000,000,000
    // reads as two thousand billion.
    return scaled(n, 1000000000ULL, QStringLiteral("یک میلیارد"), QStringLiteral(" میلیارد"));
}

} // namespace

QString amountToWords(qint64 toman) {
    if (toman == 0) return QStringLiteral("صفر تومان");
    if (toman < 0) {
        // Subtracting in unsigned arithmetic also works for the smallest qint64, whose magnitude
        // 2^63 has no signed counterpart.
        const quint64 magnitude = quint64(0) - static_cast<quint64>(toman);
        return QStringLiteral("منفی ") + wordsOf(magnitude) + QStringLiteral(" تومان");
    }
    return wordsOf(static_cast<quint64>(toman)) + QStringLiteral(" تومان");
}

std::optional<qint64> parsePersianInt(const QString &text) {
    const QString digits = asciiDigitsOnly(text);
    if (digits.isEmpty()) return std::nullopt;
    bool ok = false;
    // Digits beyond 9223372036854775807 clear ok, so the result is nothing and not a cut-off
    // number.
    const qint64 value = digits.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<double> parsePersianDouble(const QString &text) {
    QString cleaned = text;
    cleaned.remove(QChar(kThousandsSeparator)).remove(QLatin1Char(','));
    const QString digits = asciiDigitsOnly(cleaned);
    if (digits.isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}
