#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// The value of a text field: its text and selection (UTF-16 positions). A formatter gets the
// field's old value and the proposed new one and returns the value the field takes; the
// view layer applies it on every edit.
struct TextEditingValue {
    QString text;
    int selectionBase = 0;
    int selectionExtent = 0;

    // The text with the cursor collapsed at its end.
    static TextEditingValue collapsedAtEnd(const QString &text);
    bool operator==(const TextEditingValue &) const = default;
};

class TextInputFormatter {
public:
    virtual ~TextInputFormatter() = default;
    virtual TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                              const TextEditingValue &newValue) const = 0;
};

// Keeps ASCII digits only (Persian and Arabic-Indic digits are turned into them). With a
// maximum length, one more digit typed into a full field is refused, while a longer paste
// is cut to the first maxLength digits.
class PersianDigitInputFormatter : public TextInputFormatter {
public:
    explicit PersianDigitInputFormatter(std::optional<int> maxLength = std::nullopt) : m_maxLength(maxLength) {}
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) const override;

private:
    std::optional<int> m_maxLength;
};

// Normalises digits, then keeps only the UTF-16 units the pattern matches (for example
// digits and "/" for typed dates, digits and "." for rates).
class PersianDigitAllowFormatter : public TextInputFormatter {
public:
    explicit PersianDigitAllowFormatter(QRegularExpression allowed) : m_allowed(std::move(allowed)) {}
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) const override;

private:
    QRegularExpression m_allowed;
};

// Keeps a mobile number in its ten local digits (the digits after "+98") while it is typed:
// a pasted +98…, 0098… or 09… number becomes its local digits, one more digit typed into
// ten is refused, and a longer paste keeps the last ten of its local digits.
class IranMobileLocalFormatter : public TextInputFormatter {
public:
    static constexpr int kLocalDigits = 10;
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) const override;
};

// Caps the text at maxRunes Unicode code points, never splitting a surrogate pair.
class RuneLengthFormatter : public TextInputFormatter {
public:
    explicit RuneLengthFormatter(int maxRunes) : m_maxRunes(maxRunes) {}
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) const override;

private:
    int m_maxRunes;
};

// How a field shows the digits of its value. The value itself (what the formatters see, what
// the screen reads and stores) keeps ASCII digits; the field shows them in Persian digits and,
// for an amount, with "٬" between groups of three. Text typed or pasted in either digit system
// becomes the same value.
enum class DigitDisplay {
    asTyped,        // the value as it is
    persian,        // Persian digits
    persianGrouped, // Persian digits, the leading run of digits grouped in threes
    persianDecimal, // Persian digits, and the decimal point shown as the Persian decimal sign "٫"
};

namespace DigitPresentation {

// The shown text and selection for a value; a cursor stays after the same character of the
// value.
TextEditingValue shown(const TextEditingValue &value, DigitDisplay display);
QString shown(const QString &value, DigitDisplay display);

// The value behind a shown (or typed) text and selection: Persian and Arabic-Indic digits
// become ASCII ones and the group separators go; a cursor stays after the same character.
TextEditingValue value(const TextEditingValue &shownValue, DigitDisplay display);
QString value(const QString &shownText, DigitDisplay display);

} // namespace DigitPresentation
