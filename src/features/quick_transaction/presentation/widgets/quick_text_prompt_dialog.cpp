#include "features/quick_transaction/presentation/widgets/quick_text_prompt_dialog.h"

#include "core/validation/text_input_formatters.h"
#include "features/quick_transaction/presentation/widgets/quick_texts.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/styled_text.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QuickTextPromptDialog::QuickTextPromptDialog(Settings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings)) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_settings.block) {
        column->addWidget(m_settings.block);
        column->addSpacing(12);
    }
    auto *edit = new FormattedLineEdit;
    edit->setFormatters({std::make_shared<RuneLengthFormatter>(m_settings.maxLength)});
    m_field = edit;
    m_field->setPlaceholderText(m_settings.hint);
    m_field->setAccessibleName(m_settings.label);
    m_field->setAccessibleDescription(m_settings.hint);
    m_field->setText(m_settings.initialValue);
    if (m_settings.lines == 1) connect(m_field, &QLineEdit::returnPressed, this, &QuickTextPromptDialog::confirm);
    column->addWidget(GlassAlertDialog::contentText(m_settings.label));
    column->addWidget(m_field);

    auto *cancel = new QPushButton(QuickTexts::cancel);
    cancel->setObjectName(QStringLiteral("quick-prompt-cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (GlassModalRoute *route = GlassModalRoute::of(this)) route->dismiss();
    });
    auto *ok = new QPushButton(m_settings.confirmLabel);
    ok->setObjectName(QStringLiteral("quick-prompt-confirm"));
    connect(ok, &QPushButton::clicked, this, &QuickTextPromptDialog::confirm);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassAlertDialog(GlassAlertDialog::titleText(m_settings.title), content, {cancel, ok}));
    m_field->setFocus();
}

void QuickTextPromptDialog::confirm() {
    const QString text = m_field->text().trimmed();
    if (text.isEmpty() && !m_settings.acceptEmpty) return;
    if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close(text);
}
