/*
 * Filters what is entered into text fields and converts between a value with ASCII digits and the
 * text shown for it. A formatter hands back newValue itself when the filter changes nothing, which
 * preserves the cursor; a refused keystroke gives oldValue, and a changed text puts the cursor at
 * its end. In DigitPresentation the conversions record for each character whether it has a
 * counterpart on the other side, and mapped turns that record into the new selection. Both
 * directions need the same DigitDisplay to undo each other.
 */
#include "core/validation/text_input_formatters.h"

#include "core/validation/app_text_limits.h"
#include "core/validation/iran_mobile.h"
#include "core/validation/persian_digits.h"

#include <cstdlib>

TextEditingValue TextEditingValue::collapsedAtEnd(const QString &text) {
    const int end = static_cast<int>(text.size());
    return TextEditingValue{text, end, end};
}

TextEditingValue PersianDigitInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                              const TextEditingValue &newValue) const {
    QString digits = asciiDigitsOnly(newValue.text);
    if (m_maxLength && digits.size() > *m_maxLength) {
        const qsizetype oldDigits = asciiDigitsOnly(oldValue.text).size();
        const qsizetype lengthChange = newValue.text.size() - oldValue.text.size();
        // At limit 4, typing 5 after 1234 gives five digits against four and a length change of
        // one, so the old value stays. Pasting 123456 into an empty field fails the digit test and
        // goes on to the cut, which leaves 1234.
        if (digits.size() <= oldDigits + 1 && std::llabs(lengthChange) <= 1) return oldValue;
        // left() returns the whole text for a negative count, so a negative limit is raised to 0.
        digits = digits.left(std::max(0, *m_maxLength));
    }
    if (digits == newValue.text) return newValue;
    return TextEditingValue::collapsedAtEnd(digits);
}

TextEditingValue IranMobileLocalFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                            const TextEditingValue &newValue) const {
    const QString local = localDigitsFromIranMobile(newValue.text);
    // A number typed with its 0 also passes: 0912345678 stays as it is, and the next digit makes
    // 09123456789 valid, so the field then holds 9123456789.
    if (local.size() <= kLocalDigits) {
        if (local == newValue.text) return newValue;
        return TextEditingValue::collapsedAtEnd(local);
    }
    // One character more or less is a keystroke: a full field refuses it. Anything else
    // is a paste, which keeps its last ten local digits.
    if (std::llabs(newValue.text.size() - oldValue.text.size()) <= 1) return oldValue;
    return TextEditingValue::collapsedAtEnd(local.right(kLocalDigits));
}

TextEditingValue PersianDigitAllowFormatter::formatEditUpdate(const TextEditingValue &,
                                                              const TextEditingValue &newValue) const {
    const QString normalised = normalisePersianDigits(newValue.text);
    QString kept;
    kept.reserve(normalised.size());
    for (const QChar c : normalised) {
        const QString unit(c);
        // Each unit is matched alone, so a pattern that needs two characters keeps nothing, while
        // one that can match the empty string keeps everything.
        if (m_allowed.match(unit).hasMatch()) kept.append(c);
    }
    if (kept == newValue.text) return newValue;
    return TextEditingValue::collapsedAtEnd(kept);
}

TextEditingValue RuneLengthFormatter::formatEditUpdate(const TextEditingValue &,
                                                       const TextEditingValue &newValue) const {
    const QString capped = AppTextLimits::trimRunes(newValue.text, m_maxRunes);
    // trimRunes cuts only at the end, so equal length means equal text.
    if (capped.size() == newValue.text.size()) return newValue;
    return TextEditingValue::collapsedAtEnd(capped);
}

namespace DigitPresentation {

namespace {

constexpr char16_t kPersianZeroDigit = 0x06F0;
constexpr char16_t kArabicIndicZeroDigit = 0x0660;
constexpr char16_t kPersianGroupSeparator = 0x066C;
constexpr char16_t kPersianDecimalSign = 0x066B;

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The ASCII digit for a digit of any of the three systems, else the character itself.
QChar asciiDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= kPersianZeroDigit && u <= kPersianZeroDigit + 9) return QChar(char16_t(u'0' + (u - kPersianZeroDigit)));
    if (u >= kArabicIndicZeroDigit && u <= kArabicIndicZeroDigit + 9)
        return QChar(char16_t(u'0' + (u - kArabicIndicZeroDigit)));
    return c;
}

bool isSeparator(QChar c, DigitDisplay display) {
    // Only the grouped display drops separators; in the others a comma is part of the value.
    return display == DigitDisplay::persianGrouped && (c.unicode() == kPersianGroupSeparator || c == QLatin1Char(','));
}

// Where a position of `from` lands in `to`, given for each character of `from` whether it
// has a counterpart in `to` (counterparts in order, `to` adding characters of its own only
// in front of counterparts).
int mapped(int position, const QList<bool> &kept, bool keptAreInFrom) {
    // Going to the value, the result is the number of kept characters before the position. In
    // ۱٬۲۳۴ the positions on both sides of the separator therefore give 1.
    if (keptAreInFrom) {
        int out = 0;
        for (int i = 0; i < position && i < kept.size(); ++i)
            if (kept[i]) ++out;
        return out;
    }
    // `kept` describes `to`: stand after the position-th counterpart.
    if (position <= 0) return 0;
    // For 1234 shown as ۱٬۲۳۴, position 1 lands at 1, in front of the separator, and position 2
    // lands at 3.
    int seen = 0;
    for (int i = 0; i < kept.size(); ++i)
        if (kept[i] && ++seen == position) return i + 1;
    // A position beyond the last counterpart is held at the end of the text.
    return int(kept.size());
}

// The shown text of a value, and for each shown character whether it stands for one of the
// value.
QString shownText(const QString &value, DigitDisplay display, QList<bool> *kept) {
    QString out;
    // Only digits at the very start form the run: 1234567.8901 is grouped before the point and not
    // after it, and a value that starts with a minus sign is not grouped at all.
    qsizetype run = 0;
    while (run < value.size() && isAsciiDigit(value.at(run))) ++run;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A run of 7 gets separators before indexes 1 and 4; i > 0 keeps one off the front when
        // the run is a multiple of three.
        if (display == DigitDisplay::persianGrouped && i > 0 && i < run && (run - i) % 3 == 0) {
            out.append(QChar(kPersianGroupSeparator));
            if (kept) kept->append(false);
        }
        if (isAsciiDigit(c))
            out.append(QChar(char16_t(kPersianZeroDigit + (c.unicode() - u'0'))));
        else if (display == DigitDisplay::persianDecimal && c == QLatin1Char('.'))
            out.append(QChar(kPersianDecimalSign));
        else
            out.append(c);
        if (kept) kept->append(true);
    }
    return out;
}

// Reverses shownText and also accepts typed text: kept has one flag per shown character, false for
// a dropped separator.
QString valueText(const QString &shown, DigitDisplay display, QList<bool> *kept) {
    QString out;
    for (const QChar c : shown) {
        const bool keep = !isSeparator(c, display);
        if (keep)
            out.append(display == DigitDisplay::persianDecimal && c.unicode() == kPersianDecimalSign ? QLatin1Char('.')
                                                                                                     : asciiDigit(c));
        if (kept) kept->append(keep);
    }
    return out;
}

} // namespace

QString shown(const QString &value, DigitDisplay display) {
    if (display == DigitDisplay::asTyped) return value;
    return shownText(value, display, nullptr);
}

TextEditingValue shown(const TextEditingValue &value, DigitDisplay display) {
    if (display == DigitDisplay::asTyped) return value;
    QList<bool> kept;
    const QString text = shownText(value.text, display, &kept);
    // The flags describe the target text here, hence false; value() passes true because its flags
    // describe the source.
    return TextEditingValue{text, mapped(value.selectionBase, kept, false), mapped(value.selectionExtent, kept, false)};
}

QString value(const QString &shownText, DigitDisplay display) {
    if (display == DigitDisplay::asTyped) return shownText;
    return valueText(shownText, display, nullptr);
}

TextEditingValue value(const TextEditingValue &shownValue, DigitDisplay display) {
    if (display == DigitDisplay::asTyped) return shownValue;
    QList<bool> kept;
    const QString text = valueText(shownValue.text, display, &kept);
    return TextEditingValue{text, mapped(shownValue.selectionBase, kept, true),
                            mapped(shownValue.selectionExtent, kept, true)};
}

} // namespace DigitPresentation
