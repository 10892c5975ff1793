#include "shared/widgets/formatted_text_edit.h"

#include "shared/widgets/kit_accessibility.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

FormattedTextEdit::FormattedTextEdit(std::shared_ptr<const TextInputFormatter> formatter, int lines, QWidget *parent)
    : QPlainTextEdit(parent), m_formatter(std::move(formatter)), m_lines(qMax(1, lines)) {
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setInputMethodHints(Qt::ImhMultiLine);
    document()->setDocumentMargin(0);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    viewport()->setAutoFillBackground(false);
    KitAccessibility::setDecorative(viewport());
    connect(this, &QPlainTextEdit::textChanged, this, &FormattedTextEdit::format);
}

QSize FormattedTextEdit::minimumSizeHint() const {
    return QSize(40, qCeil(m_lines * QFontMetricsF(font()).lineSpacing()) + 4);
}

void FormattedTextEdit::format() {
    if (!m_formatter) return;
    const QString text = toPlainText();
    const TextEditingValue proposed{text, textCursor().selectionStart(), textCursor().selectionEnd()};
    const TextEditingValue result = m_formatter->formatEditUpdate(m_last, proposed);
    m_last = result;
    if (result.text == text) return;
    const QSignalBlocker blocker(this);
    setPlainText(result.text);
    QTextCursor cursor = textCursor();
    cursor.setPosition(qMin<int>(result.selectionExtent, result.text.size()));
    setTextCursor(cursor);
    m_last = TextEditingValue{toPlainText(), cursor.position(), cursor.position()};
    Q_EMIT textChanged();
}

void setRightToLeftText(QPlainTextEdit *edit) {
    edit->setLayoutDirection(Qt::RightToLeft);
    QTextOption option = edit->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    edit->document()->setDefaultTextOption(option);
    // The lines wrap at the editor's width, so nothing needs a sideways scroll; yet a wrapped
    // line's natural width can pass that width by a few pixels (the space where it breaks),
    // and a right-to-left editor then shifts its whole text left by as much, cutting off the
    // start of its left-most word after the window was narrowed. The text stays where its
    // lines were laid out.
    QScrollBar *sideways = edit->horizontalScrollBar();
    const auto unscrolled = [sideways] {
        if (sideways->value() != sideways->maximum()) sideways->setValue(sideways->maximum());
    };
    QObject::connect(sideways, &QScrollBar::rangeChanged, edit, unscrolled);
    QObject::connect(sideways, &QScrollBar::valueChanged, edit, unscrolled);
}
