#include "shared/widgets/formatted_line_edit.h"

#include <QMouseEvent>
#include <QValidator>

// Runs the formatters where the editor validates a change: a change of the text reaches
// the signals only as the formatters leave it.
class FormattedLineEdit::FormatterGate : public QValidator {
public:
    explicit FormatterGate(FormattedLineEdit *edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString &input, int &pos) const override {
        const TextEditingValue &before = m_edit->m_last;
        TextEditingValue proposed{input, pos, pos};
        for (const Formatter &formatter : std::as_const(m_edit->m_formatters)) {
            if (formatter) proposed = formatter->formatEditUpdate(before, proposed);
        }
        if (proposed.text != input) {
            input = proposed.text;
            pos = qBound(0, proposed.selectionExtent, int(input.size()));
        }
        return Acceptable;
    }

private:
    FormattedLineEdit *m_edit;
};

FormattedLineEdit::FormattedLineEdit(QWidget *parent) : QLineEdit(parent) {
    setValidator(new FormatterGate(this));
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        // A refused edit puts the old text back, which is no change.
        if (text == m_last.text) return;
        remember(); // reported here, not again as a change of the text
        Q_EMIT edited(text);
    });
    // A change that is neither typed nor the program's own: the accessibility interface
    // sets the text of the line edit directly.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_programmatic > 0 || text == m_last.text) return;
        remember();
        Q_EMIT edited(text);
    });
    // The value a change starts from: whatever the text and selection last were.
    connect(this, &QLineEdit::textChanged, this, &FormattedLineEdit::remember);
    connect(this, &QLineEdit::cursorPositionChanged, this, &FormattedLineEdit::remember);
    connect(this, &QLineEdit::selectionChanged, this, &FormattedLineEdit::remember);
}

void FormattedLineEdit::setFormatters(QList<Formatter> formatters) { m_formatters = std::move(formatters); }

TextEditingValue FormattedLineEdit::value() const {
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int end = selectionEnd();
        // The base is where the selection began; the extent is where the cursor stands.
        const bool cursorAtStart = cursorPosition() == start;
        return TextEditingValue{text(), cursorAtStart ? end : start, cursorAtStart ? start : end};
    }
    return TextEditingValue{text(), cursorPosition(), cursorPosition()};
}

void FormattedLineEdit::setText(const QString &text) {
    ++m_programmatic;
    QLineEdit::setText(text);
    --m_programmatic;
    remember();
}

void FormattedLineEdit::clear() { setText(QString()); }

void FormattedLineEdit::setValue(const TextEditingValue &value) {
    if (text() != value.text) setText(value.text);
    const int size = int(text().size());
    const int base = qBound(0, value.selectionBase, size);
    const int extent = qBound(0, value.selectionExtent, size);
    if (base == extent)
        setCursorPosition(extent);
    else
        setSelection(base, extent - base);
    remember();
}

void FormattedLineEdit::remember() { m_last = value(); }

void FormattedLineEdit::mouseReleaseEvent(QMouseEvent *event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}
