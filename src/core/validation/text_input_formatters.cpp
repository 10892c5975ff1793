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
        if (digits.size() <= oldDigits + 1 && std::llabs(lengthChange) <= 1) return oldValue;
        digits = digits.left(std::max(0, *m_maxLength));
    }
    if (digits == newValue.text) return newValue;
    return TextEditingValue::collapsedAtEnd(digits);
}

TextEditingValue IranMobileLocalFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                            const TextEditingValue &newValue) const {
    const QString local = localDigitsFromIranMobile(newValue.text);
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
        if (m_allowed.match(unit).hasMatch()) kept.append(c);
    }
    if (kept == newValue.text) return newValue;
    return TextEditingValue::collapsedAtEnd(kept);
}

TextEditingValue RuneLengthFormatter::formatEditUpdate(const TextEditingValue &,
                                                       const TextEditingValue &newValue) const {
    const QString capped = AppTextLimits::trimRunes(newValue.text, m_maxRunes);
    if (capped.size() == newValue.text.size()) return newValue;
    return TextEditingValue::collapsedAtEnd(capped);
}
