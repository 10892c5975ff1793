/*
 * Lets the user write a short SMS and sends it through a callback that returns a coroutine.
 * submit() checks the text, switches the sheet to its sending state and starts run() detached;
 * run() awaits the callback, then closes the surrounding modal route or makes the button usable
 * again. The sheet can be destroyed during that wait, so run() is static and reaches it only
 * through a QPointer.
 */
#include "features/chat/presentation/widgets/chat_sms_sheet.h"

#include "core/async/detached.h"
#include "core/validation/text_input_formatters.h"
#include "features/chat/presentation/chat_view_texts.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/formatted_text_edit.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/input_decorator.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/length_counter.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QTimer>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

ChatSmsSheet::ChatSmsSheet(SendSms sendSms, QWidget *parent) : QWidget(parent), m_sendSms(std::move(sendSms)) {
    setObjectName(QStringLiteral("chatSmsSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new IconView(AppIcon::named(QStringLiteral("sms")), 22, kitMainTextColor()));
    title->addWidget(new StyledText(ChatViewTexts::sendSms, kitTextStyle(16, 700, kitMainTextColor())), 1);
    column->addLayout(title);
    auto *note = new StyledText(ChatViewTexts::smsNote, kitTextStyle(12, 400, kitSecondaryTextColor()));
    note->setMaxLines(0);
    column->addWidget(note);
    m_editor = new FormattedTextEdit(std::make_shared<RuneLengthFormatter>(kMaxCodePoints), 2);
    m_editor->setObjectName(QStringLiteral("chatSmsText"));
    m_editor->setFont(AppTextField::editorStyle().font());
    setRightToLeftText(m_editor);
    m_field = new InputDecorator(m_editor, {.label = QString(), .hint = ChatViewTexts::smsHint});
    m_editor->setAccessibleName(ChatViewTexts::smsText);
    m_field->setCounterText(lengthCounterText(QString(), kMaxCodePoints));
    // Each edit refreshes both the decorator's content state and the counter, which the
    // constructor set up for empty text.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        m_field->setHasContent(!m_editor->toPlainText().isEmpty());
        m_field->setCounterText(lengthCounterText(m_editor->toPlainText(), kMaxCodePoints));
    });
    column->addWidget(m_field);
    GlassFilledButton::Options send;
    send.label = ChatViewTexts::sendSms;
    send.icon = AppIcon::named(QStringLiteral("send"));
    send.onTap = [this] { submit(); };
    m_send = new GlassFilledButton(std::move(send));
    m_send->setObjectName(QStringLiteral("chatSmsSend"));
    column->addWidget(m_send);
}

// Focus is requested on the next turn of the event loop, after the current show handling has
// finished. The guarded pointer covers an editor that is gone by then.
void ChatSmsSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QPointer<FormattedTextEdit> editor(m_editor);
    QTimer::singleShot(0, this, [editor] {
        if (editor) editor->setFocus(Qt::OtherFocusReason);
    });
}

void ChatSmsSheet::setSending(bool sending) {
    m_sending = sending;
    m_send->setLabel(sending ? ChatViewTexts::smsSending : ChatViewTexts::sendSms);
    m_send->setLoading(sending);
    m_send->setEnabled(!sending);
}

// The m_sending test is needed besides the disabled button, because submit() is public and can be
// called without a click. Text of spaces alone trims to nothing and is not sent.
void ChatSmsSheet::submit() {
    const QString text = m_editor->toPlainText().trimmed();
    if (text.isEmpty() || m_sending || !m_sendSms) return;
    // Set before the coroutine starts, so a second call during the send returns early.
    setSending(true);
    runDetached(run(QPointer(this), m_sendSms, text), QStringLiteral("chat sms"));
}

// The arguments are taken by value and live in the coroutine frame. The callback therefore
// outlasts the sheet's own m_sendSms if the sheet is destroyed while the send is running.
QCoro::Task<void> ChatSmsSheet::run(QPointer<ChatSmsSheet> self, SendSms sendSms, QString text) {
    bool sent = false;
    try {
        // An exception counts the same as a false result: the sheet stays open and its text is
        // left in the editor for another try.
        sent = co_await sendSms(text);
    } catch (...) {
        sent = false;
    }
    if (!self) co_return;
    if (sent)
        if (GlassModalRoute *route = GlassModalRoute::of(self)) route->close();
    // Closing the route may already have destroyed the sheet, so the pointer is tested again. If
    // the sheet still exists, after a failure or without a route, the button is released.
    if (self) self->setSending(false);
}
