/*
 * Builds strips of receipt thumbnails that open in a full-screen viewer when clicked. The gallery
 * turns file ids into attachments without a local path and hands them to a preview row, which
 * makes a fixed-size cell for each. A thumbnail reads the local file if it has one and otherwise
 * loads by id from the server; a failed load ends in a grey placeholder. The contents are set in
 * the constructors, so a changed list of attachments needs a new widget.
 */
#include "shared/widgets/payment_attachments.h"

#include "core/files/attachment_image_loader.h"
#include "core/network/network_error.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/attachment_viewer.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/horizontal_strip.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/remote_attachment_image.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Shared by images, placeholder and focus ring, so their corners line up.
constexpr int kThumbRadius = 8;

// The placeholder for a server image that failed: a 404 for the address means the payment
// has not reached the server yet.
QWidget *thumbErrorView(std::exception_ptr error) {
    // std::rethrow_exception must not be given a null pointer. Rethrowing is the way to learn the
    // type of the stored exception.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const NetworkError &e) {
            if (e.statusCode() == 404) return new AttachmentThumbPlaceholder(PaymentTexts::attachmentNotSynced);
        } catch (...) {
        }
    }
    // Reached for a null error, for another status and for other exception types, which the
    // catch-all swallows so that building the placeholder does not throw them on.
    return new AttachmentThumbPlaceholder();
}

// One square of the strip: the local file's image (covering the square) or the server's,
// and a tap that opens it full screen.
class AttachmentThumb : public TapButton {
public:
    // The attachment is copied because the click handler uses it long after the constructor's
    // reference may be gone. The container is a plain pointer that is not deleted here, so it has
    // to stay valid as long as the square can be clicked.
    AttachmentThumb(const PaymentProofAttachment &attachment, ProviderContainer *container)
        : m_attachment(attachment), m_container(container) {
        setFixedSize(PaymentAttachmentPreviewRow::kSquare, PaymentAttachmentPreviewRow::kSquare);
        setAccessibleName(PaymentTexts::receiptAttachment);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *content = nullptr;
        // hasPreview() is true for a path that is present and not empty, which makes the
        // dereference below valid.
        if (attachment.hasPreview()) {
            try {
                content =
                    new FittedImageView(readCappedImageFile(*attachment.localPath), ImageFit::cover, kThumbRadius);
            } catch (const AttachmentImageException &) {
                // The file is read during construction, so its failure is caught here. The
                // server's copy is not tried in its place.
                content = new AttachmentThumbPlaceholder();
            }
        } else {
            // A failure here comes later, through errorBuilder, which can pick the message from
            // the error.
            content = new RemoteAttachmentImage({.attachmentId = attachment.id,
                                                 .fit = ImageFit::cover,
                                                 .errorBuilder = thumbErrorView,
                                                 .radius = kThumbRadius,
                                                 .container = container});
        }
        layout->addWidget(content);
        connect(this, &QAbstractButton::clicked, this,
                [this] { openPaymentAttachmentViewer(this, m_attachment, m_container); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!hasFocus()) return;
        QPainter p(this);
        KitAccessibility::paintFocusRing(p, QRectF(rect()), kThumbRadius);
    }

private:
    PaymentProofAttachment m_attachment;
    ProviderContainer *m_container;
};

} // namespace

// ---- AttachmentThumbPlaceholder ----

AttachmentThumbPlaceholder::AttachmentThumbPlaceholder(const std::optional<QString> &message, QWidget *parent)
    : QWidget(parent) {
    setToolTip(message.value_or(PaymentTexts::attachmentLoadFailed));
    // Reads the tooltip back, so it must follow setToolTip(); both then carry the same text.
    setAccessibleName(toolTip());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void AttachmentThumbPlaceholder::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kThumbRadius, kThumbRadius);
    p.fillPath(path, QColor::fromRgba(kFill));
    paintIcon(p, QRectF(rect()), AppIcon::named(QStringLiteral("image_not_supported")), 24,
              QColor::fromRgba(AppPalette::secondaryText), layoutDirection());
}

// ---- PaymentAttachmentPreviewRow ----

PaymentAttachmentPreviewRow::PaymentAttachmentPreviewRow(QList<PaymentProofAttachment> attachments,
                                                         std::function<void(int)> onRemove,
                                                         ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_attachments(std::move(attachments)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Returning early leaves the lists of squares and buttons empty, so thumbAt() and
    // removeButtonAt() give nullptr for any index.
    if (m_attachments.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    // An empty std::function converts to false, which is how a caller asks for a strip without
    // close buttons.
    const bool removable = bool(onRemove);
    // With close buttons each cell leaves room for the part that reaches beyond the square's
    // side. The button stands level with the square's top, so the keyboard reaches each
    // square and then its button, in reading order.
    const int overhang = removable ? kCloseOverhang : 0;
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (int i = 0; i < m_attachments.size(); ++i) {
        auto *cell = new QWidget;
        // With close buttons a cell is 88 + 6 = 94 wide, so squares start 94 + 8 = 102 apart;
        // without them the step is 96.
        cell->setFixedSize(kSquare + overhang, kSquare);
        auto *thumb = new AttachmentThumb(m_attachments.at(i), container);
        thumb->setParent(cell);
        thumb->move(0, 0);
        m_thumbs.append(thumb);
        // The callback gets the attachment's index in the list given at construction. A click
        // takes nothing out of this row, so the caller has to replace the row to show the shorter
        // list.
        if (removable) {
            // A white close icon on black at 54 %, inset 4, at least 28 × 28.
            auto *remove = new CompactIconButton(
                AppIcon::named(QStringLiteral("close")), PaymentTexts::removeThisAttachment, 16, QColor(Qt::white),
                [onRemove, i] { onRemove(i); }, cell);
            remove->setBackground(QColor(0, 0, 0, 138));
            remove->setBoxMetrics(4, 28);
            // The left edge is 88 + 6 - 28 = 66, so the button spans 66 to 94: 22 over the square
            // and 6 beyond it. It has to lie above the square to receive clicks on the shared
            // part.
            remove->setGeometry(kSquare + overhang - 28, 0, 28, 28);
            remove->raise();
            m_removeButtons.append(remove);
        }
        row->addWidget(cell);
    }
    // Takes up the spare width, so a few squares stay together at the start of the strip.
    row->addStretch(1);
    outer->addWidget(horizontalStrip(strip, kSquare));
    // Both size hints read this height back, 88 here and 0 for an empty row.
    setFixedHeight(kSquare);
}

// QList::value() returns nullptr for an index out of range, so no bounds check is needed.
QWidget *PaymentAttachmentPreviewRow::thumbAt(int index) const { return m_thumbs.value(index); }

QWidget *PaymentAttachmentPreviewRow::removeButtonAt(int index) const { return m_removeButtons.value(index); }

void PaymentAttachmentPreviewRow::setRemoveButtonsVisible(bool visible) {
    // The cells keep their fixed width, so the squares do not shift when the buttons go or return.
    for (QWidget *button : std::as_const(m_removeButtons)) button->setVisible(visible);
}

QSize PaymentAttachmentPreviewRow::sizeHint() const { return QSize(QWidget::sizeHint().width(), height()); }

// The zero width lets a layout make the row narrower than its squares.
QSize PaymentAttachmentPreviewRow::minimumSizeHint() const { return QSize(0, maximumHeight()); }

// ---- PaymentAttachmentGallery ----

PaymentAttachmentGallery::PaymentAttachmentGallery(QList<qint64> fileIds, ProviderContainer *container, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_row stays null in this case, so callers of previewRow() must allow for nullptr.
    if (fileIds.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    TextStyle title;
    title.fontSize = 12;
    title.weight = 700;
    column->addWidget(new StyledText(PaymentTexts::receiptAttachment, ThemedAppText::adaptToTheme(title)));
    QList<PaymentProofAttachment> attachments;
    // Without a local path hasPreview() is false, so these thumbnails load from the server by id.
    for (const qint64 id : std::as_const(fileIds)) attachments.append({id, std::nullopt});
    // The empty callback leaves out the close buttons, which makes this strip read-only.
    m_row = new PaymentAttachmentPreviewRow(std::move(attachments), {}, container);
    column->addWidget(m_row);
}
