#include "shared/widgets/phone_text_field.h"

#include "core/utils/number_format.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/input_decorator.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>

PhoneTextField::PhoneTextField(Options options, QWidget *parent) : QWidget(parent) {
    const ThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TextStyle labelStyle;
    labelStyle.fontSize = 14;
    labelStyle.weight = 400;
    labelStyle.color = QColor::fromRgba(0xFF6B7280);
    m_label = new StyledText(S::phoneLabel, labelStyle);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    column->addWidget(m_label);
    column->addSpacing(8);

    m_edit = new FormattedLineEdit;
    m_edit->setFont(AppTextField::editorStyle().font());
    m_edit->setLayoutDirection(Qt::LeftToRight);
    m_edit->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_edit->setFormatters({std::make_shared<IranMobileLocalFormatter>()});
    m_edit->setDigitDisplay(DigitDisplay::persian);
    m_edit->setAccessibleName(S::phoneLabel);

    TextStyle prefixStyle;
    prefixStyle.fontSize = 14;
    prefixStyle.weight = 700;
    // In Persian digits like the number typed after it, and laid out left to right so the
    // plus sign stays before the digits.
    m_prefix = new StyledText(toPersianNumeral(S::phonePrefix), prefixStyle);
    m_prefix->setLayoutDirection(Qt::LeftToRight);
    m_prefix->setTextDirection(Qt::LeftToRight);
    auto *prefixBox = new QWidget;
    auto *prefixLayout = new QHBoxLayout(prefixBox);
    // Its 14 above and below coincide with the box's own padding.
    prefixLayout->setContentsMargins(12, 0, 12, 0);
    prefixLayout->addWidget(m_prefix);

    m_decorator = new InputDecorator(m_edit, InputDecorator::Options{.label = QString(),
                                                                     .hint = S::phoneHint,
                                                                     .prefix = prefixBox,
                                                                     .suffix = nullptr,
                                                                     .labelAlwaysFloats = false,
                                                                     .fill = std::nullopt});
    // The number reads left to right whatever the page's direction: the prefix on the left.
    m_decorator->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(m_decorator);

    TextStyle errorStyle;
    errorStyle.fontSize = 12;
    errorStyle.color = theme.colorScheme.error;
    m_errorLine = new StyledText(QString(), errorStyle);
    m_errorLine->setMaxLines(0);
    m_errorLine->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    auto *errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(0, 6, 4, 0);
    errorRow->addWidget(m_errorLine);
    column->addLayout(errorRow);

    if (options.onChanged) connect(m_edit, &FormattedLineEdit::edited, this, options.onChanged);
    if (options.onSubmitted) connect(m_edit, &QLineEdit::returnPressed, this, options.onSubmitted);
    setFocusProxy(m_edit);
    // The error line below the box wraps: the field is as high as its width needs. A fixed
    // height (its one-line hint) squeezed the box under a longer error and left the number
    // below its prefix.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setErrorText(options.errorText);
}

void PhoneTextField::setText(const QString &text) { m_edit->setValue(TextEditingValue::collapsedAtEnd(text)); }

void PhoneTextField::setErrorText(const QString &text) {
    m_errorText = text;
    m_errorLine->setText(text);
    m_errorLine->setVisible(!text.isEmpty());
    // The field's own error line stands below it, right-aligned: the box shows only the borders.
    m_decorator->setErrorText(text, false);
}
