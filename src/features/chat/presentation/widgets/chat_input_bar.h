#pragma once

#include <QWidget>

#include <functional>

class AppTextField;
class CompactIconButton;
class FormattedLineEdit;
class ProgressRing;
class TapButton;

// The conversation's composer on a glass strip: the attach button (a ring while a picture
// uploads), the one-line text field of at most 512 code points, and the round send button.
// While it is disabled (the room's socket is offline) nothing can be typed, sent or attached.
class ChatInputBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCodePoints = 512;

    ChatInputBar(std::function<void()> onSend, std::function<void()> onPickImage, QWidget *parent = nullptr);

    void setState(bool enabled, bool uploading);
    bool isComposerEnabled() const { return m_enabled; }
    QString text() const;
    void clear();

    FormattedLineEdit *editor() const;
    AppTextField *field() const { return m_field; }
    CompactIconButton *attachButton() const { return m_attach; }
    TapButton *sendButton() const { return m_send; }
    ProgressRing *uploadRing() const { return m_ring; }

private:
    std::function<void()> m_onSend;
    AppTextField *m_field = nullptr;
    CompactIconButton *m_attach = nullptr;
    ProgressRing *m_ring = nullptr;
    TapButton *m_send = nullptr;
    bool m_enabled = true;
    bool m_uploading = false;
};
