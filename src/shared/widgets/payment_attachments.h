#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;
class RemoteAttachmentImage;

// One receipt image of a payment: the server's file id and, when it was uploaded from this
// device, the file it came from.
struct PaymentProofAttachment {
    qint64 id = 0;
    std::optional<QString> localPath;

    bool hasPreview() const { return localPath && !localPath->isEmpty(); }
    bool operator==(const PaymentProofAttachment &) const = default;
};

// The grey box shown for an attachment that cannot be shown: a centred image-not-supported
// icon and a tooltip with the reason (or the general failure text).
class AttachmentThumbPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentThumbPlaceholder(const std::optional<QString> &message = std::nullopt,
                                        QWidget *parent = nullptr);
    static constexpr QRgb kFill = 0xFFEEEEEE; // grey 200

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A horizontal strip of 88 × 88 thumbnails with rounded corners, 8 apart; a tap on one opens
// it full screen. With a remove callback each carries a small close button over its top
// right corner, reaching 6 beyond its side. Without attachments it takes no space.
class PaymentAttachmentPreviewRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSquare = 88;
    // How far the close button reaches beyond the square's side.
    static constexpr int kCloseOverhang = 6;

    PaymentAttachmentPreviewRow(QList<PaymentProofAttachment> attachments, std::function<void(int)> onRemove,
                                ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    const QList<PaymentProofAttachment> &attachments() const { return m_attachments; }
    // The square of each attachment, and its close button (nullptr without remove buttons).
    QWidget *thumbAt(int index) const;
    QWidget *removeButtonAt(int index) const;
    // Hides or shows the close buttons (while an upload runs they are hidden).
    void setRemoveButtonsVisible(bool visible);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QList<PaymentProofAttachment> m_attachments;
    QList<QWidget *> m_thumbs;
    QList<QWidget *> m_removeButtons;
};

// The titled strip with the receipts of a recorded payment, from their file ids ("پیوست
// رسید" above the thumbnails). Without ids it takes no space.
class PaymentAttachmentGallery : public QWidget {
    Q_OBJECT
public:
    explicit PaymentAttachmentGallery(QList<qint64> fileIds, ProviderContainer *container = nullptr,
                                      QWidget *parent = nullptr);
    PaymentAttachmentPreviewRow *previewRow() const { return m_row; }

private:
    PaymentAttachmentPreviewRow *m_row = nullptr;
};
