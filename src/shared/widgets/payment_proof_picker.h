#pragma once

#include "shared/widgets/payment_attachments.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class FilesApi;
class ProviderContainer;
class QAbstractButton;
class QVBoxLayout;

// Picks receipt images on the device, uploads each at once through the files API and
// reports the ids of all its attachments, in order, after every change. One upload runs at
// a time; while it runs the add and clear buttons are disabled and the remove buttons
// hidden. Removing an attachment deletes nothing on the server.
class PaymentProofPicker : public QWidget {
    Q_OBJECT
public:
    // The file ids already attached are read once, when the picker is first shown.
    PaymentProofPicker(QList<qint64> fileIds, std::function<void(const QList<qint64> &)> onChanged,
                       ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    const QList<PaymentProofAttachment> &attachments() const { return m_attachments; }
    QList<qint64> fileIds() const;
    bool isUploading() const { return m_uploading; }

    // The views, for tests and the holding sheet.
    QAbstractButton *addButton() const { return m_add; }
    QAbstractButton *clearButton() const { return m_clear; }
    PaymentAttachmentPreviewRow *previewRow() const { return m_preview; }

    // Picks an image and uploads it (what the add button does).
    void pickAndUpload();
    void removeAt(int index);
    void clearAttachments();

private:
    static QCoro::Task<void> pickAndUploadTask(QPointer<PaymentProofPicker> self, std::shared_ptr<FilesApi> files);
    void setUploading(bool uploading);
    void syncIds();
    // Builds the strip again for the current list; refreshControls() follows the upload state.
    void rebuild();
    void refreshControls();

    std::function<void(const QList<qint64> &)> m_onChanged;
    ProviderContainer *m_container;
    QList<PaymentProofAttachment> m_attachments;
    bool m_uploading = false;
    QVBoxLayout *m_column = nullptr;
    PaymentAttachmentPreviewRow *m_preview = nullptr;
    QAbstractButton *m_add = nullptr;
    QAbstractButton *m_clear = nullptr;
};
