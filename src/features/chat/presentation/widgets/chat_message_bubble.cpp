/*
 * Builds one message row and sizes its bubble by hand. The constructor stacks the picture or text,
 * the time with its state mark and, for a failed own message, the action buttons in a content
 * column, then hands that column to a glass card. The row widget has no layout of its own, so
 * bubbleSize() adds up the same parts, and both heightForWidth() and resizeEvent() rely on its
 * result. A change to the margins, spacings or parts in the constructor therefore has to be
 * repeated in bubbleSize(), or the card and its content stop matching.
 */
#include "features/chat/presentation/widgets/chat_message_bubble.h"

#include "core/utils/number_format.h"
#include "features/chat/presentation/chat_view_texts.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/attachment_viewer.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/payment_attachments.h"
#include "shared/widgets/remote_attachment_image.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

namespace {

// The content column and bubbleSize() share these values, so changing one here keeps the built
// layout and the computed size in step.
constexpr int kPadH = 12;
constexpr int kPadV = 8;
constexpr int kGap = 4;
constexpr int kRowPad = 3;
constexpr int kTickSize = 16;

// The picture of an image message: a tap opens it full screen.
class ImageTap : public TapButton {
public:
    ImageTap(qint64 fileId, ProviderContainer *container, QWidget *parent = nullptr) : TapButton(parent) {
        setFixedSize(ChatMessageBubble::kImageWidth, ChatMessageBubble::kImageHeight);
        setToolTip(ChatViewTexts::imageMessage);
        RemoteAttachmentImage::Options options;
        options.attachmentId = fileId;
        options.fit = ImageFit::cover;
        options.radius = 12;
        options.container = container;
        auto *image = new RemoteAttachmentImage(options, this);
        image->setGeometry(rect());
        // The image covers the whole button, so it has to let mouse events through; otherwise it
        // would receive the press and clicked would not fire.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPointer<ImageTap> self(this);
        connect(this, &QAbstractButton::clicked, this, [self, fileId, container] {
            if (self) openPaymentAttachmentViewer(self, PaymentProofAttachment{fileId, std::nullopt}, container);
        });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!hasFocus()) return;
        QPainter p(this);
        KitAccessibility::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12);
    }
};

} // namespace

ChatMessageBubble::ChatMessageBubble(const ChatConversationRow &row, ProviderContainer *container,
                                     std::function<void()> onResend, std::function<void()> onDiscard, QWidget *parent)
    : QWidget(parent), m_row(row) {
    const bool mine = row.isMine;
    const QColor textColor = mine ? QColor(Qt::white) : kitMainTextColor();
    QColor timeColor = mine ? QColor(255, 255, 255, 178) : kitSecondaryTextColor();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPadH, kPadV, kPadH, kPadV);
    column->setSpacing(kGap);
    // AlignAbsolute keeps left and right literal. Without it Qt mirrors the alignment in a
    // right-to-left layout, and the parts of an own bubble would move to the left.
    const Qt::Alignment outer = mine ? Qt::AlignRight : Qt::AlignLeft;
    if (row.imageFileId) {
        m_image = new ImageTap(*row.imageFileId, container);
        m_image->setObjectName(QStringLiteral("chatImage"));
        column->addWidget(m_image, 0, outer | Qt::AlignAbsolute);
    } else {
        m_text = new StyledText(row.text.value_or(QString()), kitTextStyle(14, 400, textColor));
        m_text->setObjectName(QStringLiteral("chatMessageText"));
        m_text->setMaxLines(0);
        m_text->setTextDirection(Qt::RightToLeft);
        m_text->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        column->addWidget(m_text);
    }
    auto *meta = new QHBoxLayout;
    meta->setSpacing(4);
    // A server id outweighs the failure flag: a row with sendFailed set that also has an id is
    // shown as sent or read, without action buttons.
    const bool failed = mine && row.sendFailed && !row.serverId;
    const QString failure = row.outcomeUnknown ? ChatViewTexts::messageOutcomeUnknown : ChatViewTexts::messageNotSent;
    m_time = new StyledText(toPersianNumeral(failed ? failure : row.time),
                            kitTextStyle(11, failed ? 600 : 400, failed ? QColor::fromRgba(kFailedColor) : timeColor));
    m_time->setObjectName(QStringLiteral("chatMessageTime"));
    meta->addWidget(m_time);
    if (mine) {
        // The mark says what the server holds: nothing yet, the message, the peer's receipt.
        QString icon = QStringLiteral("done");
        QColor color(Qt::white);
        QString name = ChatViewTexts::messageSent;
        if (failed) {
            icon = QStringLiteral("error");
            color = QColor::fromRgba(kFailedColor);
            name = failure;
        } else if (!row.serverId) {
            icon = QStringLiteral("schedule");
            name = ChatViewTexts::messageSending;
        } else if (row.readByPeer) {
            icon = QStringLiteral("done_all");
            color = QColor::fromRgba(kReadTickColor);
            name = ChatViewTexts::messageRead;
        }
        m_tick = new IconView(AppIcon::named(icon), kTickSize, color);
        m_tick->setObjectName(QStringLiteral("chatReadMark"));
        KitAccessibility::setRole(m_tick, QAccessible::Graphic);
        m_tick->setAccessibleName(name);
        meta->addWidget(m_tick);
    }
    column->addLayout(meta);
    column->setAlignment(meta, outer | Qt::AlignAbsolute);
    // With neither callback given, m_actions stays null and bubbleSize() reserves no height for
    // it. With just one, the row holds that single button.
    if (failed && (onResend || onDiscard)) {
        m_actions = new QWidget;
        auto *actions = new QHBoxLayout(m_actions);
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(4);
        if (onResend) {
            m_resend = new TextActionButton(ChatViewTexts::sendAgain, AppIcon::named(QStringLiteral("refresh")), 32);
            m_resend->setObjectName(QStringLiteral("chatResend"));
            m_resend->setForeground(Qt::white);
            connect(m_resend, &QAbstractButton::clicked, this, [onResend] { onResend(); });
            actions->addWidget(m_resend);
        }
        if (onDiscard) {
            m_discard =
                new TextActionButton(ChatViewTexts::discardMessage, AppIcon::named(QStringLiteral("delete")), 32);
            m_discard->setObjectName(QStringLiteral("chatDiscard"));
            m_discard->setForeground(Qt::white);
            connect(m_discard, &QAbstractButton::clicked, this, [onDiscard] { onDiscard(); });
            actions->addWidget(m_discard);
        }
        column->addWidget(m_actions, 0, outer | Qt::AlignAbsolute);
    }
    // The card gets zero margins because the content column already carries the padding;
    // bubbleSize() counts that padding once.
    if (mine)
        m_bubble = new NavyGlassCard(content, QMargins(), 18, this);
    else
        m_bubble = new GlassCard(content, QMargins(), 18, std::nullopt, {}, this);
    m_bubble->setObjectName(mine ? QStringLiteral("chatOwnBubble") : QStringLiteral("chatPeerBubble"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Matches the constructor's done_all case: a server id rules out the failed state, and m_tick is
// null in the peer's rows.
bool ChatMessageBubble::showsDoubleTick() const { return m_tick && m_row.readByPeer && m_row.serverId; }

// Computes the card's outer size for a given row width. At width 400 the outer limit is int(400 *
// 0.72) = 288, which leaves 264 for text after 12 pixels of padding on each side. The floor of 80
// keeps the limit usable in very narrow rows.
QSize ChatMessageBubble::bubbleSize(int width) const {
    const int maxOuter = std::max(80, int(width * kMaxWidthShare));
    const int maxInner = maxOuter - 2 * kPadH;
    // The 4 repeats the spacing of the meta row, so a mark adds 16 + 4 = 20 pixels to the time's
    // width.
    const int metaWidth = m_time->sizeHint().width() + (m_tick ? kTickSize + 4 : 0);
    int inner = metaWidth;
    if (m_actions) inner = std::max(inner, std::min(maxInner, m_actions->sizeHint().width()));
    int contentHeight = 0;
    if (m_image) {
        inner = std::max(inner, kImageWidth);
        contentHeight = kImageHeight;
    } else {
        // Short text still gets the width of the time line or the buttons, and long text wraps at
        // the limit. The height is asked for only after this width is settled, since it depends on
        // the wrapping.
        inner = std::min(maxInner, std::max(inner, m_text->sizeHint().width() + 1));
        contentHeight = m_text->heightForWidth(inner);
    }
    const int metaHeight = std::max(m_time->sizeHint().height(), m_tick ? kTickSize : 0);
    // The buttons add one more column gap besides their own height; the gap between the content
    // and the time line is added in the return below.
    const int resendHeight = m_actions ? kGap + m_actions->sizeHint().height() : 0;
    return QSize(inner + 2 * kPadH, contentHeight + kGap + metaHeight + resendHeight + 2 * kPadV);
}

// Adds 3 pixels above and below the card, 6 in all; resizeEvent() moves the card down by the upper
// 3.
int ChatMessageBubble::heightForWidth(int width) const { return bubbleSize(width).height() + 2 * kRowPad; }

// Places the card for the actual width. In a row 400 wide, an own card of 150 starts at x = 250
// and a peer's card at 0.
void ChatMessageBubble::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QSize box = bubbleSize(width());
    // Own rows at the right edge, the peer's at the left, whatever the layout direction.
    const int x = m_row.isMine ? width() - box.width() : 0;
    m_bubble->setGeometry(x, kRowPad, box.width(), box.height());
}
