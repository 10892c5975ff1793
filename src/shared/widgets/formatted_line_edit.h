#pragma once

#include "core/validation/text_input_formatters.h"

#include <QLineEdit>

#include <functional>
#include <memory>

// A one-line editor whose every change of text passes through text-input formatters, in
// order, before the editor shows it. Each formatter sees the value before the change and
// the value the change proposes and returns the value the field takes; refusing an edit
// means returning the old value. The formatters run inside the editor's own validation
// step, so the text signals report only the formatted text.
//
// A field for numbers shows its digits in Persian (and an amount grouped in threes) while
// its value keeps ASCII digits: text(), value(), setText() and `edited` speak of the value,
// QLineEdit's own text() and text signals of what is shown. Typing either digit system gives
// the same value; the cursor stays after the character it followed.
class FormattedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using Formatter = std::shared_ptr<const TextInputFormatter>;

    explicit FormattedLineEdit(QWidget *parent = nullptr);

    void setFormatters(QList<Formatter> formatters);
    const QList<Formatter> &formatters() const { return m_formatters; }

    // How the digits of the value are shown; the value stays as it is.
    void setDigitDisplay(DigitDisplay display);
    DigitDisplay digitDisplay() const { return m_display; }

    // The value: the shown text with ASCII digits and without group separators.
    QString text() const;

    // The text and selection as a formatter sees them.
    TextEditingValue value() const;
    // Sets text and selection as a program would (no `edited`).
    void setValue(const TextEditingValue &value);
    // The program's own changes of the text (no `edited`). Any other change of the text
    // counts as the user's: typing, pasting, and text set through the accessibility
    // interface (a screen reader or an input tool), which reaches QLineEdit::setText.
    void setText(const QString &text);
    void clear();

    // Called on a tap inside the field (also when it is read-only).
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

Q_SIGNALS:
    // A user edit changed the text (typed, pasted or set through the accessibility
    // interface); `text` is the formatted text now shown.
    void edited(const QString &text);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class FormatterGate;
    void remember();

    // The shown text and selection as QLineEdit holds them.
    TextEditingValue shownValue() const;

    QList<Formatter> m_formatters;
    DigitDisplay m_display = DigitDisplay::asTyped;
    TextEditingValue m_last;      // the value
    TextEditingValue m_lastShown; // and as it was shown
    std::function<void()> m_onTap;
    int m_programmatic = 0; // inside one of the program's own changes
};
