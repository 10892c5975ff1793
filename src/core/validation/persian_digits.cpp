/*
 * Maps two Unicode digit ranges onto ASCII digits, one UTF-16 unit for one, so length and
 * positions stay the same until asciiDigitsOnly drops the other characters.
 */
#include "core/validation/persian_digits.h"

namespace {

int digitValue(char16_t c) {
    if (c >= 0x06F0 && c <= 0x06F9) return c - 0x06F0;
    if (c >= 0x0660 && c <= 0x0669) return c - 0x0660;
    // ASCII digits land here too, as they need no replacement.
    return -1;
}

} // namespace

QString normalisePersianDigits(const QString &text) {
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (digitValue(text.at(i).unicode()) >= 0) {
            first = i;
            break;
        }
    }
    if (first < 0) return text;
    QString out = text;
    // Units before the first hit are known to need no change; the copy detaches from text at the
    // first write.
    for (qsizetype i = first; i < out.size(); ++i) {
        const int v = digitValue(out.at(i).unicode());
        if (v >= 0) out[i] = QChar(char16_t(u'0' + v));
    }
    return out;
}

QString asciiDigitsOnly(const QString &text) {
    const QString normalised = normalisePersianDigits(text);
    QString out;
    out.reserve(normalised.size());
    for (const QChar c : normalised) {
        if (c.unicode() >= u'0' && c.unicode() <= u'9') out.append(c);
    }
    return out;
}

bool validateNationalId(const QString &text) { return !normalisePersianDigits(text.trimmed()).isEmpty(); }
