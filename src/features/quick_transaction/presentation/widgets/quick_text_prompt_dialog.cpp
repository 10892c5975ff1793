/*
 * Builds a one-field prompt inside a glass alert dialog and hands the typed text back through the
 * modal route that contains it. The constructor lays out an optional block, the field and two
 * buttons; the filled button, and Enter in a one-line prompt, both lead to confirm(). Cancelling
 * dismisses the route without a text, so a caller can tell it from a confirmed empty one.
 */
#include "features/quick_transaction/presentation/widgets/quick_text_prompt_dialog.h"

#include "core/validation/text_input_formatters.h"
#include "features/quick_transaction/presentation/widgets/quick_list_widgets.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QLineEdit>
#include <QVBoxLayout>

// The argument is moved into m_settings, so the body must read m_settings and not the emptied
// parameter.
QuickTextPromptDialog::QuickTextPromptDialog(Settings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings)) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Adding the block to the layout makes it a child of the content widget, which then deletes
    // it; the caller must not delete it or reuse it in another prompt.
    if (m_settings.block) {
        column->addWidget(m_settings.block);
        column->addSpacing(12);
    }
    AppTextField::Options options;
    options.labelText = m_settings.label;
    if (!m_settings.hint.isEmpty()) options.hintText = m_settings.hint;
    options.text = m_settings.initialValue;
    // The formatter and the counter below take the same maxLength, so the limit shown is the limit
    // applied.
    options.inputFormatters = {std::make_shared<RuneLengthFormatter>(m_settings.maxLength)};
    if (m_settings.lines == 1) options.onSubmitted = [this](const QString &) { confirm(); };
    auto *field = new AppTextField(options);
    m_field = field->lineEdit();
    m_field->setAccessibleName(m_settings.label);
    if (!m_settings.hint.isEmpty()) m_field->setAccessibleDescription(m_settings.hint);
    showRuneCounter(field, m_settings.maxLength);
    if (m_settings.lines > 1) field->setMinimumHeight(field->sizeHint().height() + 8);
    column->addWidget(field);

    auto *cancel = new TextActionButton(QuickTexts::cancel, std::nullopt, 44);
    cancel->setObjectName(QStringLiteral("quick-prompt-cancel"));
    // The route is looked up on the click, so a prompt placed in its route after construction
    // still finds it. Outside a route the click does nothing.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (GlassModalRoute *route = GlassModalRoute::of(this)) route->dismiss();
    });
    auto *ok = new GlassFilledButton({.onTap = [this] { confirm(); },
                                      .label = m_settings.confirmLabel,
                                      .tooltip = std::nullopt,
                                      .icon = std::nullopt,
                                      .loading = false,
                                      .expand = false,
                                      .height = 44,
                                      .tone = GlassButtonTone::navy,
                                      .color = std::nullopt});
    ok->setObjectName(QStringLiteral("quick-prompt-confirm"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassAlertDialog(GlassAlertDialog::titleText(m_settings.title), content, {cancel, ok}));
    m_field->setFocus();
}

// With acceptEmpty off, "  Ali " closes the route with "Ali", while three spaces trim to nothing
// and leave the prompt open. An unchanged initial value is returned like any other, so a caller
// that cares must compare.
void QuickTextPromptDialog::confirm() {
    const QString text = m_field->text().trimmed();
    if (text.isEmpty() && !m_settings.acceptEmpty) return;
    if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close(text);
}
