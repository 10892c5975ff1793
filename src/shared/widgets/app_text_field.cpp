/*
 * Builds a configured line editor, hands it to the input decorator as its content and wires the
 * caller's callbacks to it. The editor is made before the base class is constructed, then fetched
 * back through editor().
 */
#include "shared/widgets/app_text_field.h"

namespace {

FormattedLineEdit *buildEditor(const AppTextField::Options &o) {
    auto *edit = new FormattedLineEdit;
    edit->setFont(AppTextField::editorStyle().font());
    edit->setInputMethodHints(o.keyboardType);
    edit->setReadOnly(o.readOnly);
    edit->setFormatters(o.inputFormatters);
    edit->setDigitDisplay(o.digitDisplay);
    // The editor's own limit applies only without formatters; a negative maximum becomes 0, which
    // allows no text.
    if (o.maxLength && o.inputFormatters.isEmpty()) edit->setMaxLength(qMax(0, *o.maxLength));
    edit->setAlignment(o.textAlign | Qt::AlignVCenter);
    if (o.textDirection) edit->setLayoutDirection(*o.textDirection);
    // The text goes in after the length limit is set, and before the constructor connects
    // onChanged, so the initial value is not reported through it.
    edit->setText(o.text);
    return edit;
}

InputDecorator::Options decoration(const AppTextField::Options &o) {
    return InputDecorator::Options{.label = o.labelText.value_or(QString()),
                                   .hint = o.hintText.value_or(QString()),
                                   .prefix = o.prefixIcon,
                                   .suffix = o.suffixIcon,
                                   .labelAlwaysFloats = false,
                                   .fill = std::nullopt,
                                   .isDense = o.isDense};
}

} // namespace

AppTextField::AppTextField(Options options, QWidget *parent)
    : InputDecorator(buildEditor(options), decoration(options), parent),
      m_edit(static_cast<FormattedLineEdit *>(editor())) {
    setErrorText(options.errorText.value_or(QString()));
    if (options.onChanged) connect(m_edit, &FormattedLineEdit::edited, this, options.onChanged);
    if (options.onSubmitted) {
        // returnPressed carries no text, so the lambda reads it from the editor when it fires.
        connect(m_edit, &QLineEdit::returnPressed, this,
                [edit = m_edit, submit = options.onSubmitted] { submit(edit->text()); });
    }
    m_edit->setOnTap(std::move(options.onTap));
}

QString AppTextField::text() const { return m_edit->text(); }

// Replaces the whole value and leaves the caret after the last character.
void AppTextField::setText(const QString &text) { m_edit->setValue(TextEditingValue::collapsedAtEnd(text)); }

TextStyle AppTextField::editorStyle() {
    TextStyle style;
    style.fontSize = 16;
    style.weight = 400;
    style.height = 1.6;
    return style;
}
