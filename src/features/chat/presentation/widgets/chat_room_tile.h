#pragma once

#include "shared/widgets/liquid_glass.h"

#include <functional>

class StyledText;

// One room of the room list in a glass card that carries the tap: a round avatar with the
// name's first letter, the name above the last message (one line each), and at the end the
// time with, when messages wait unread, a navy badge with their count.
class ChatRoomTile : public GlassCard {
    Q_OBJECT
public:
    struct Data {
        QString name;
        QString preview;
        QString time;
        int unreadCount = 0;
    };

    ChatRoomTile(Data data, std::function<void()> onTap, QWidget *parent = nullptr);

    const Data &data() const { return m_data; }
    // The badge's text, empty when it is hidden.
    QString badgeText() const;

private:
    Data m_data;
    StyledText *m_badge = nullptr;
};

// The last row of a list while more is announced: a small progress ring.
QWidget *chatRoomsSpinnerRow();
