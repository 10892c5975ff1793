#pragma once

#include "features/chat/presentation/providers/chat_conversation.h"

#include <QWidget>

class GlassSurface;
class IconView;
class ProviderContainer;
class StyledText;

// One message of a conversation across the list's width: own messages sit at the right
// edge on navy glass, the peer's at the left edge on a glass card, at most 72 % of the width.
// The bubble holds the text (or a picture that opens full screen on a tap) above the time
// and, in own bubbles, the read mark: one white tick until the peer has read it, then two
// light-blue ones.
class ChatMessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMaxWidthShare = 0.72;
    static constexpr QRgb kReadTickColor = 0xFF81D4FA;
    static constexpr int kImageWidth = 220;
    static constexpr int kImageHeight = 120;

    ChatMessageBubble(const ChatConversationRow &row, ProviderContainer *container, QWidget *parent = nullptr);

    const ChatConversationRow &row() const { return m_row; }
    GlassSurface *bubble() const { return m_bubble; }
    StyledText *timeText() const { return m_time; }
    // The read mark of an own row ("done" or "done_all"); nullptr in the peer's rows.
    IconView *readMark() const { return m_tick; }
    bool showsDoubleTick() const;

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
};
