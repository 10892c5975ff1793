#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class FormattedTextEdit;
class GlassFilledButton;
class InputDecorator;

// The sheet that texts the conversation's peer an SMS of at most 64 code points. Sending
// closes it; a failed send leaves it open with its text.
class ChatSmsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCodePoints = 64;
    using SendSms = std::function<QCoro::Task<bool>(QString text)>;

    explicit ChatSmsSheet(SendSms sendSms, QWidget *parent = nullptr);

    FormattedTextEdit *editor() const { return m_editor; }
    GlassFilledButton *sendButton() const { return m_send; }
    bool isSending() const { return m_sending; }
    // The send button's press: the trimmed text, unless it is empty or a send is running.
    void submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> run(QPointer<ChatSmsSheet> self, SendSms sendSms, QString text);
    void setSending(bool sending);

    SendSms m_sendSms;
    FormattedTextEdit *m_editor = nullptr;
    InputDecorator *m_field = nullptr;
    GlassFilledButton *m_send = nullptr;
    bool m_sending = false;
};
