#pragma once

#include "core/validation/text_input_formatters.h"

#include <QPlainTextEdit>

#include <memory>

// A multi-line editor for the kit's input decoration whose edits pass through a formatter,
// as the one-line fields' do. It is `lines` lines high, scrolls beyond that and leaves the
// Tab key to focus changes.
class FormattedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit FormattedTextEdit(std::shared_ptr<const TextInputFormatter> formatter, int lines = 2,
                               QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

private:
    void format();

    std::shared_ptr<const TextInputFormatter> m_formatter;
    TextEditingValue m_last;
    int m_lines;
};

// Makes `edit` (whose lines wrap at its width) an editor of Persian text: every paragraph laid
// out right to left from the editor's right edge, whatever the direction of the page around
// it (a plain text editor lays a paragraph out from the left edge unless its document says
// otherwise), and never shifted sideways.
void setRightToLeftText(QPlainTextEdit *edit);
