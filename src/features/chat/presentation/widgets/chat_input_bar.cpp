/*
 * Forms the message composer: an attach button that gives way to a progress ring, a length-limited
 * text field with a counter, and a send button. It sends nothing itself; Enter and the send button
 * both call the owner's send callback, and the owner reads the text and clears it. The owner also
 * reports connection and upload through setState, whose two flags guard the callbacks and set the
 * look of the controls.
 */
#include "features/chat/presentation/widgets/chat_input_bar.h"

#include "core/validation/text_input_formatters.h"
#include "features/chat/presentation/chat_view_texts.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/length_counter.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/tap_button.h"

#include <QBoxLayout>
#include <QPainter>

namespace {

constexpr QRgb kChatInputBarNavy = 0xFF0A2A6B;

// The round send button: navy while the composer works, faded grey when it does not.
class SendButton : public TapButton {
public:
    explicit SendButton(QWidget *parent = nullptr) : TapButton(parent) {
        setFixedSize(44, 44);
        setToolTip(ChatViewTexts::send);
        // Focus comes by the Tab key only, so a click on the button leaves the focus in the editor
        // and typing can go on.
        setFocusPolicy(Qt::TabFocus);
    }
    // Changes the colour only and does not block clicks. It is a plain field, so whoever sets it
    // must call update() to have it repainted.
    bool active = true;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = active ? QColor::fromRgba(kChatInputBarNavy) : QColor(150, 150, 150, 110);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // Drawn one pixel inside the widget, a circle of 42 in the 44 square, so the smoothed edge
        // is not cut off.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        paintIcon(p, QRectF(rect()), AppIcon::named(QStringLiteral("send")), 22, Qt::white, layoutDirection());
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 22);
    }
};

} // namespace

// The send callback is kept as a member because two handlers use it; the image callback lives only
// in the attach button's handler. Either may be empty and is tested before the call.
ChatInputBar::ChatInputBar(std::function<void()> onSend, std::function<void()> onPickImage, QWidget *parent)
    : QWidget(parent), m_onSend(std::move(onSend)) {
    setObjectName(QStringLiteral("chatInputBar"));
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(10, 8, 10, 8);
    h->setSpacing(8);
    m_attach = new CompactIconButton(AppIcon::named(QStringLiteral("add_photo_alternate")), ChatViewTexts::attach, 24,
                                     kitMainTextColor(), [this, onPickImage] {
                                         if (m_enabled && !m_uploading && onPickImage) onPickImage();
                                     });
    m_attach->setObjectName(QStringLiteral("chatAttach"));
    h->addWidget(m_attach);
    m_ring = new ProgressRing(kitMainTextColor(), 22);
    m_ring->setObjectName(QStringLiteral("chatUploading"));
    KitAccessibility::setBusy(m_ring, true);
    m_ring->hide();
    h->addWidget(m_ring);
    AppTextField::Options field;
    field.hintText = ChatViewTexts::composerHint;
    field.isDense = true;
    field.textDirection = Qt::RightToLeft;
    field.textAlign = AppTextField::kRightToLeftTextAlign;
    // The formatter and the counter take the same kMaxCodePoints, so the limit shown is the limit
    // enforced; change it in that one constant.
    field.inputFormatters = {std::make_shared<RuneLengthFormatter>(kMaxCodePoints)};
    // The submitted text is ignored, as the callback takes no argument. The field is not cleared
    // here either, so a message that could not be sent can stay in it.
    field.onSubmitted = [this](const QString &) {
        if (m_enabled && m_onSend) m_onSend();
    };
    m_field = new AppTextField(std::move(field));
    m_field->setObjectName(QStringLiteral("chatComposer"));
    // Set once by hand, because textChanged does not fire for the initial empty text.
    m_field->setCounterText(lengthCounterText(QString(), kMaxCodePoints));
    connect(m_field->lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString &text) { m_field->setCounterText(lengthCounterText(text, kMaxCodePoints)); });
    h->addWidget(m_field, 1);
    auto *send = new SendButton;
    send->setObjectName(QStringLiteral("chatSend"));
    connect(send, &QAbstractButton::clicked, this, [this] {
        if (m_enabled && m_onSend) m_onSend();
    });
    m_send = send;
    h->addWidget(m_send);
    auto *strip = new GlassCard(row, QMargins(), 0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(strip);
}

FormattedLineEdit *ChatInputBar::editor() const { return m_field->lineEdit(); }

QString ChatInputBar::text() const { return m_field->text(); }

void ChatInputBar::clear() { m_field->setText(QString()); }

// The two flags are independent. Enabled while uploading leaves typing and sending open and shows
// the ring in place of the attach button; disabled without an upload keeps the attach button
// visible but inactive, and greys the send button.
void ChatInputBar::setState(bool enabled, bool uploading) {
    m_enabled = enabled;
    m_uploading = uploading;
    m_attach->setVisible(!uploading);
    m_attach->setEnabled(enabled && !uploading);
    m_ring->setVisible(uploading);
    m_field->lineEdit()->setEnabled(enabled);
    m_field->setEnabled(enabled);
    // The decoration puts its hint back on every change of the editor's state; the waiting
    // hint is set after it, and nothing refreshes a disabled editor.
    m_field->lineEdit()->setPlaceholderText(enabled ? ChatViewTexts::composerHint : ChatViewTexts::wsReconnecting);
    // The cast holds because the constructor puts nothing but a SendButton into m_send. The button
    // stays clickable while grey; its click handler drops the click by testing m_enabled.
    static_cast<SendButton *>(m_send)->active = enabled;
    m_send->update();
}
