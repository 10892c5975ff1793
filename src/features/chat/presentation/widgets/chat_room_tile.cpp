/*
 * Assembles a room list entry inside a tappable glass card, plus the busy row shown below a list.
 * The constructor passes the tap callback to the card base, keeps the data, builds avatar, texts
 * and end column from it, and installs the finished row as the card's child. The time and the
 * unread pill are created only when there is something to show, and nothing here updates them
 * later, so changed data needs a new tile.
 */
#include "features/chat/presentation/widgets/chat_room_tile.h"

#include "core/utils/number_format.h"
#include "features/chat/presentation/chat_view_texts.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPainter>

namespace {

constexpr QRgb kNavy = 0xFF0A2A6B;

// The round avatar: the name's first letter in navy on a light navy wash.
class InitialAvatar : public QWidget {
public:
    // The name is trimmed first, so a leading space cannot become the initial. A blank name takes
    // the fallback text, which also avoids calling front() on an empty string.
    explicit InitialAvatar(const QString &name, QWidget *parent = nullptr) : QWidget(parent) {
        const QString trimmed = name.trimmed();
        m_initial = trimmed.isEmpty() ? ChatViewTexts::noInitial : QString(trimmed.front());
        setFixedSize(44, 44);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor wash = QColor::fromRgba(kNavy);
        wash.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawEllipse(rect());
        p.setPen(QColor::fromRgba(kNavy));
        p.setFont(kitTextStyle(17, 700, QColor::fromRgba(kNavy)).font());
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

} // namespace

// The card starts without a child because the row is built from m_data, which is initialised after
// the base. The data parameter has been moved from by then, so the body must read m_data.
ChatRoomTile::ChatRoomTile(Data data, std::function<void()> onTap, QWidget *parent)
    : GlassCard(nullptr, QMargins(14, 12, 14, 12), 20, std::nullopt, std::move(onTap), parent),
      m_data(std::move(data)) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(new InitialAvatar(m_data.name));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = new StyledText(m_data.name, kitTextStyle(14, 700, kitMainTextColor()));
    name->setObjectName(QStringLiteral("chatRoomName"));
    name->setMaxLines(1);
    texts->addWidget(name);
    auto *preview = new StyledText(m_data.preview, kitTextStyle(12, 400, kitSecondaryTextColor()));
    preview->setObjectName(QStringLiteral("chatRoomPreview"));
    preview->setMaxLines(1);
    texts->addWidget(preview);
    // The stretch factor gives the spare width to the texts, which pushes the time and badge to
    // the far end.
    h->addLayout(texts, 1);
    auto *end = new QVBoxLayout;
    end->setSpacing(6);
    end->addStretch(1);
    if (!m_data.time.isEmpty()) {
        auto *time = new StyledText(toPersianNumeral(m_data.time), kitTextStyle(11, 400, kitSecondaryTextColor()));
        time->setObjectName(QStringLiteral("chatRoomTime"));
        end->addWidget(time, 0, Qt::AlignHCenter);
    }
    // A count of zero or less creates no pill and leaves m_badge null, which is what badgeText()
    // tests.
    if (m_data.unreadCount > 0) {
        // The count sits on a painted pill: a frame draws its style-sheet background, the text
        // widget does not.
        auto *pill = new QFrame;
        pill->setObjectName(QStringLiteral("chatRoomUnreadPill"));
        // The selector names this one frame, so the style does not spread to child widgets. A
        // radius of 11 is half the minimum height of 22: a narrow count gives a circle, and text
        // wider than 22 - 12 = 10 pixels stretches it into a pill.
        pill->setStyleSheet(QStringLiteral("QFrame#chatRoomUnreadPill{background:#0A2A6B;border-radius:11px;}"));
        pill->setMinimumSize(22, 22);
        auto *pillLayout = new QHBoxLayout(pill);
        pillLayout->setContentsMargins(6, 0, 6, 0);
        m_badge = new StyledText(formatPersianInt(m_data.unreadCount), kitTextStyle(11, 700, Qt::white));
        m_badge->setObjectName(QStringLiteral("chatRoomUnread"));
        m_badge->setAlignment(Qt::AlignCenter);
        pillLayout->addWidget(m_badge, 0, Qt::AlignCenter);
        end->addWidget(pill, 0, Qt::AlignHCenter);
    }
    end->addStretch(1);
    h->addLayout(end);
    setChild(row);
    setAccessibleName(m_data.name);
    setAccessibleDescription(m_data.preview);
}

QString ChatRoomTile::badgeText() const { return m_badge ? m_badge->text() : QString(); }

// The row is returned without a parent, so the caller has to put it into a layout or another
// widget that takes ownership.
QWidget *chatRoomsSpinnerRow() {
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 8, 0, 8);
    auto *ring = new ProgressRing(kitMainTextColor(), 22);
    KitAccessibility::setBusy(ring, true);
    l->addWidget(ring, 0, Qt::AlignCenter);
    return box;
}
