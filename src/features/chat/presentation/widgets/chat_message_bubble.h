#pragma once

#include "features/chat/presentation/providers/chat_conversation.h"

#include <QWidget>

#include <functional>

class GlassSurface;
class IconView;
class ProviderContainer;
class StyledText;
class TextActionButton;

// One message of a conversation across the list's width: own messages sit at the right
// edge on navy glass, the peer's at the left edge on a glass card, at most 72 % of the width.
// The bubble holds the text (or a picture that opens full screen on a tap) above the time
// and, in own bubbles, the message's state: a clock while it is being sent, one white tick
// once the server holds it, two light-blue ones once the peer has read it; a send that failed
// shows a red mark with «ارسال نشد» (or, when its answer was lost and the server could not be
// asked, that its outcome is unknown), a button that sends it again and one that gives it up.
class ChatMessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMaxWidthShare = 0.72;
    static constexpr QRgb kReadTickColor = 0xFF81D4FA;
    static constexpr QRgb kFailedColor = 0xFFFFCDD2;
    static constexpr int kImageWidth = 220;
    static constexpr int kImageHeight = 120;

    // `onResend` and `onDiscard` are what the send-again and give-up buttons of a failed own
    // row do.
    ChatMessageBubble(const ChatConversationRow &row, ProviderContainer *container, std::function<void()> onResend = {},
                      std::function<void()> onDiscard = {}, QWidget *parent = nullptr);

    const ChatConversationRow &row() const { return m_row; }
    GlassSurface *bubble() const { return m_bubble; }
    StyledText *timeText() const { return m_time; }
    // The state mark of an own row ("schedule", "done", "done_all" or "error"); nullptr in
    // the peer's rows.
    IconView *readMark() const { return m_tick; }
    bool showsDoubleTick() const;
    // The send-again and give-up buttons of a failed own row; nullptr otherwise.
    TextActionButton *resendButton() const { return m_resend; }
    TextActionButton *discardButton() const { return m_discard; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize bubbleSize(int width) const;

    ChatConversationRow m_row;
    GlassSurface *m_bubble = nullptr;
    StyledText *m_text = nullptr;
    QWidget *m_image = nullptr;
    StyledText *m_time = nullptr;
    IconView *m_tick = nullptr;
    TextActionButton *m_resend = nullptr;
    TextActionButton *m_discard = nullptr;
    QWidget *m_actions = nullptr;
};
