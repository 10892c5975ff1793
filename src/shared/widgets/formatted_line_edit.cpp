#include "shared/widgets/formatted_line_edit.h"

#include <QMouseEvent>
#include <QValidator>

namespace {

// A keystroke that took away only a group separator: Backspace after it or Delete before it
// means the digit beyond it. Gives the value with that digit removed, or nothing.
std::optional<TextEditingValue> separatorKeystroke(const TextEditingValue &before, const TextEditingValue &beforeShown,
                                                   const QString &input, DigitDisplay display) {
    if (display != DigitDisplay::persianGrouped || input.size() + 1 != beforeShown.text.size()) return std::nullopt;
    if (beforeShown.selectionBase != beforeShown.selectionExtent) return std::nullopt;
    qsizetype at = 0;
    while (at < input.size() && input.at(at) == beforeShown.text.at(at)) ++at;
    if (QStringView(beforeShown.text).mid(at + 1) != QStringView(input).mid(at)) return std::nullopt;
    if (DigitPresentation::value(beforeShown.text.mid(at, 1), display).size() != 0) return std::nullopt;
    // The value's position of the removed separator.
    const int valueAt = int(DigitPresentation::value(beforeShown.text.left(at), display).size());
    const int cursor = beforeShown.selectionExtent;
    int removed = -1;
    if (cursor == at + 1 && valueAt > 0) removed = valueAt - 1;          // Backspace
    if (cursor == at && valueAt < before.text.size()) removed = valueAt; // Delete
    if (removed < 0) return std::nullopt;
    QString text = before.text;
    text.remove(removed, 1);
    return TextEditingValue{text, removed, removed};
}

} // namespace

// Runs the formatters where the editor validates a change: a change of the text reaches
// the signals only as the formatters leave it. The formatters see the value; the editor
// gets it back as it is shown.
class FormattedLineEdit::FormatterGate : public QValidator {
public:
    explicit FormatterGate(FormattedLineEdit *edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString &input, int &pos) const override {
        const DigitDisplay display = m_edit->m_display;
        const TextEditingValue &before = m_edit->m_last;
        TextEditingValue proposed = DigitPresentation::value(TextEditingValue{input, pos, pos}, display);
        if (proposed.text == before.text) {
            if (auto keystroke = separatorKeystroke(before, m_edit->m_lastShown, input, display)) proposed = *keystroke;
        }
        for (const Formatter &formatter : std::as_const(m_edit->m_formatters)) {
            if (formatter) proposed = formatter->formatEditUpdate(before, proposed);
        }
        const TextEditingValue shown = DigitPresentation::shown(proposed, display);
        if (shown.text != input || shown.selectionExtent != pos) {
            input = shown.text;
            pos = qBound(0, shown.selectionExtent, int(input.size()));
        }
        return Acceptable;
    }

private:
    FormattedLineEdit *m_edit;
};

FormattedLineEdit::FormattedLineEdit(QWidget *parent) : QLineEdit(parent) {
    setValidator(new FormatterGate(this));
    connect(this, &QLineEdit::textEdited, this, [this](const QString &shown) {
        // A refused edit puts the old text back, which is no change.
        const QString now = DigitPresentation::value(shown, m_display);
        if (now == m_last.text) return;
        remember(); // reported here, not again as a change of the text
        Q_EMIT edited(now);
    });
    // A change that is neither typed nor the program's own: the accessibility interface
    // sets the text of the line edit directly.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &shown) {
        if (m_programmatic > 0) return;
        const QString now = DigitPresentation::value(shown, m_display);
        if (now == m_last.text) return;
        remember();
        Q_EMIT edited(now);
    });
    // The value a change starts from: whatever the text and selection last were.
    connect(this, &QLineEdit::textChanged, this, &FormattedLineEdit::remember);
    connect(this, &QLineEdit::cursorPositionChanged, this, &FormattedLineEdit::remember);
    connect(this, &QLineEdit::selectionChanged, this, &FormattedLineEdit::remember);
}

void FormattedLineEdit::setFormatters(QList<Formatter> formatters) { m_formatters = std::move(formatters); }

void FormattedLineEdit::setDigitDisplay(DigitDisplay display) {
    if (display == m_display) return;
    const TextEditingValue now = value();
    m_display = display;
    setValue(now);
}

QString FormattedLineEdit::text() const { return DigitPresentation::value(QLineEdit::text(), m_display); }

TextEditingValue FormattedLineEdit::shownValue() const {
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int end = selectionEnd();
        // The base is where the selection began; the extent is where the cursor stands.
        const bool cursorAtStart = cursorPosition() == start;
        return TextEditingValue{QLineEdit::text(), cursorAtStart ? end : start, cursorAtStart ? start : end};
    }
    return TextEditingValue{QLineEdit::text(), cursorPosition(), cursorPosition()};
}

TextEditingValue FormattedLineEdit::value() const { return DigitPresentation::value(shownValue(), m_display); }

void FormattedLineEdit::setText(const QString &text) {
    ++m_programmatic;
    QLineEdit::setText(DigitPresentation::shown(DigitPresentation::value(text, m_display), m_display));
    --m_programmatic;
    remember();
}

void FormattedLineEdit::clear() { setText(QString()); }

void FormattedLineEdit::setValue(const TextEditingValue &value) {
    const TextEditingValue plain = DigitPresentation::value(value, m_display);
    const TextEditingValue shown = DigitPresentation::shown(plain, m_display);
    ++m_programmatic;
    if (QLineEdit::text() != shown.text) QLineEdit::setText(shown.text);
    const int size = int(QLineEdit::text().size());
    const int base = qBound(0, shown.selectionBase, size);
    const int extent = qBound(0, shown.selectionExtent, size);
    if (base == extent)
        setCursorPosition(extent);
    else
        setSelection(base, extent - base);
    --m_programmatic;
    remember();
}

void FormattedLineEdit::remember() {
    m_lastShown = shownValue();
    m_last = DigitPresentation::value(m_lastShown, m_display);
}

void FormattedLineEdit::mouseReleaseEvent(QMouseEvent *event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}
