/*
 * Keeps the attachment list and the upload of new receipts in step with the widgets that show
 * them. A tap on the add button starts a detached coroutine that picks an image, checks its size,
 * uploads it and appends the returned id. Uploads, removals and clearing change m_attachments and
 * then call syncIds(), which rebuilds the strip and reports the ids. The upload flag changes
 * through setUploading(), which adjusts the existing controls without a rebuild. The coroutine may
 * outlive the picker, so it holds a QPointer and tests it after waiting.
 */
#include "shared/widgets/payment_proof_picker.h"

#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/files/attachment_image_loader.h"
#include "core/files/files_api.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// The picker's add button: outlined in the primary colour with an add-photo icon, or, while
// an upload runs, a small progress ring and the uploading text (then it takes no taps).
class AddPhotoButton : public TapButton {
public:
    // The spinner is created before setBusy(), which uses it unchecked and gives the button its
    // first text.
    AddPhotoButton() {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_spinner = new GlassSpinner(AppTheme::current().colorScheme.primary, 18, 2, this);
        m_spinner->hide();
        setBusy(false);
    }
    void setBusy(bool busy) {
        m_busy = busy;
        KitAccessibility::setBusy(this, busy);
        // The text comes first: the accessible name copies it, and placeSpinner() measures it to
        // find where the centred content starts.
        setText(busy ? PaymentTexts::uploading : PaymentTexts::addReceiptPhoto);
        setAccessibleName(text());
        setEnabled(!busy);
        m_spinner->setVisible(busy);
        placeSpinner();
        update();
    }
    QSize sizeHint() const override {
        const ButtonStyle &style = AppTheme::current().outlinedButton;
        const QFontMetricsF fm(labelStyle().font());
        // 18 for the icon, 8 for the gap and 48 for the sides: a label 100.2 wide gives 101 + 74 =
        // 175.
        return QSize(qCeil(fm.horizontalAdvance(text())) + 18 + 8 + 48, int(style.minimumHeight));
    }
    // A minimum width of 0 lets a narrow layout shrink the button below its label, while the
    // height holds.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        TapButton::resizeEvent(event);
        placeSpinner();
    }
    void paintEvent(QPaintEvent *) override {
        const ButtonStyle &style = AppTheme::current().outlinedButton;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the path, so half its width is taken off each side; otherwise the
        // outer half of the outline would be cut off at the widget's edge.
        const qreal inset = style.sideWidth / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), style.radius, style.radius);
        const QColor foreground = isEnabled() ? style.foreground : style.disabledForeground;
        if (isEnabled() && (isDown() || isHovered() || hasFocus()))
            p.fillPath(path, withOpacity(foreground, isDown() ? 0.12 : 0.08));
        p.strokePath(path,
                     QPen(isEnabled() ? style.side : withOpacity(style.disabledForeground, 0.5), style.sideWidth));
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), style.radius);
        const QRectF content = contentBox();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // While busy this place is left empty for the spinner, a child widget that placeSpinner()
        // puts at the same spot.
        if (!m_busy) {
            const QRectF icon(rtl ? content.right() - 18 : content.left(), (height() - 18) / 2.0, 18, 18);
            paintIcon(p, icon, AppIcon::named(QStringLiteral("add_photo_alternate")), 18, foreground,
                      layoutDirection());
        }
        // 26 is the icon's 18 plus the gap of 8, taken from the side where the icon stands. In a
        // button 300 wide, a label of 100 makes a content box from 87 to 213: left to right, the
        // icon fills 87 to 105 and the label starts at 113.
        const QRectF label = rtl ? content.adjusted(0, 0, -26, 0) : content.adjusted(26, 0, 0, 0);
        p.setFont(labelStyle().font());
        p.setPen(foreground);
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(layoutDirection());
        option.setWrapMode(QTextOption::NoWrap);
        // The 2 extra on both sides absorb small differences between measured and drawn width; the
        // text is centred, so it does not move.
        p.drawText(label.adjusted(-2, 0, 2, 0), text(), option);
    }

private:
    static TextStyle labelStyle() { return TextActionButton::labelStyle(); }
    // Icon, gap and label as one centred box, shared by painting and placeSpinner() so that both
    // agree. If the content is wider than the button, x turns negative and it overflows equally on
    // both sides: 226 in 200 starts at -13.
    QRectF contentBox() const {
        const QFontMetricsF fm(labelStyle().font());
        const qreal width = fm.horizontalAdvance(text()) + 26;
        return QRectF((this->width() - width) / 2, 0, width, height());
    }
    void placeSpinner() {
        if (!m_spinner) return;
        const QRectF content = contentBox();
        const qreal x = layoutDirection() == Qt::RightToLeft ? content.right() - 18 : content.left();
        m_spinner->move(qRound(x), (height() - 18) / 2);
    }

    GlassSpinner *m_spinner = nullptr;
    bool m_busy = false;
};

// Rethrows the stored exception to choose a text by its type, so the pointer must not be null.
// Picker errors split by code into refused access and the rest; what is neither a picker nor an
// image-size error, such as a failed upload, goes to mutationErrorMessage().
QString pickerFailureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ImagePickerException &e) {
        static const QStringList denied = {QStringLiteral("photo_access_denied"),
                                           QStringLiteral("camera_access_denied"), QStringLiteral("permission_denied")};
        return denied.contains(e.code()) ? PaymentTexts::galleryAccessDenied : PaymentTexts::cannotPickPhoto;
    } catch (const AttachmentImageException &) {
        return PaymentTexts::receiptTooLarge;
    } catch (...) {
        return mutationErrorMessage(error);
    }
}

} // namespace

PaymentProofPicker::PaymentProofPicker(QList<qint64> fileIds, std::function<void(const QList<qint64> &)> onChanged,
                                       ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_container(container) {
    // Ids given at the start have no local path, unlike fresh uploads, which keep the path of the
    // picked file. They are shown through rebuild() and not syncIds(), so construction does not
    // call onChanged.
    for (const qint64 id : std::as_const(fileIds)) m_attachments.append({id, std::nullopt});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    TextStyle title;
    title.fontSize = 12;
    title.weight = 700;
    // The title is layout item 0 and the spacing item 1; rebuild() inserts the strip at index 2
    // and depends on this order.
    m_column->addWidget(new StyledText(PaymentTexts::receiptAttachmentOptional, ThemedAppText::adaptToTheme(title)));
    m_column->addSpacing(8);
    auto *add = new AddPhotoButton;
    connect(add, &QAbstractButton::clicked, this, &PaymentProofPicker::pickAndUpload);
    m_add = add;
    auto *clear = new TextActionButton(PaymentTexts::removeAttachments, std::nullopt, 40);
    connect(clear, &QAbstractButton::clicked, this, &PaymentProofPicker::clearAttachments);
    m_clear = clear;
    m_column->addWidget(m_add);
    m_column->addWidget(m_clear);
    // Comes last because refreshControls() uses both buttons without a null check.
    rebuild();
}

QList<qint64> PaymentProofPicker::fileIds() const {
    QList<qint64> ids;
    for (const PaymentProofAttachment &a : m_attachments) ids.append(a.id);
    return ids;
}

// Uses the container given to the constructor, or else the application's. With neither, files
// stays null and the task reports the failure once an image has been chosen.
void PaymentProofPicker::pickAndUpload() {
    if (m_uploading) return;
    ProviderContainer *container = m_container ? m_container : AppContainer::instance().container;
    std::shared_ptr<FilesApi> files = container ? container->read(filesApiProvider) : nullptr;
    runDetached(pickAndUploadTask(this, std::move(files)), QStringLiteral("payment proof upload"));
}

// Static, with its state in parameters that live in the coroutine frame: no hidden this can
// dangle, and the shared pointer keeps the files API alive during the upload.
QCoro::Task<void> PaymentProofPicker::pickAndUploadTask(QPointer<PaymentProofPicker> self,
                                                        std::shared_ptr<FilesApi> files) {
    if (!self || self->m_uploading) co_return;
    // Set before the first co_await, so a second call made while the image dialog is open stops at
    // the guard.
    self->setUploading(true);
    std::exception_ptr failure;
    try {
        const std::optional<QString> path =
            co_await ImagePicker::instance().pickImage(self, /*maxSide=*/2048, /*quality=*/85);
        // No path or an empty one ends the pick without a message; the controls are still restored
        // below.
        if (path && !path->isEmpty()) {
            // Measured before a byte of it is read.
            if (QFileInfo(*path).size() > AttachmentImageLimits::kMaxFileBytes)
                throw AttachmentImageException(QStringLiteral("file too large"));
            if (!files) throw StateError(QStringLiteral("file_upload_failed"));
            const qint64 id = co_await files->uploadPaymentProofFromPath(*path);
            // The picker may have been destroyed during the upload; the new id then has no list to
            // go into.
            if (!self) co_return;
            self->m_attachments.append({id, *path});
            // Runs while m_uploading is still true, so onChanged sees isUploading() as true and
            // the new strip hides its remove buttons until setUploading(false) below.
            self->syncIds();
            showSnackBar(self, PaymentTexts::receiptUploaded);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) showSnackBar(self, pickerFailureText(failure));
    self->setUploading(false);
}

void PaymentProofPicker::setUploading(bool uploading) {
    m_uploading = uploading;
    refreshControls();
}

// Does nothing during an upload or for an index outside the list. Removing index 1 of three moves
// the last item to 1, which is why the strip is rebuilt with new indexes afterwards.
void PaymentProofPicker::removeAt(int index) {
    if (m_uploading || index < 0 || index >= m_attachments.size()) return;
    m_attachments.removeAt(index);
    syncIds();
}

void PaymentProofPicker::clearAttachments() {
    if (m_uploading) return;
    m_attachments.clear();
    syncIds();
}

void PaymentProofPicker::syncIds() {
    // The strip is renewed before the callback, so a handler that reads previewRow() gets the one
    // matching the reported ids.
    rebuild();
    if (m_onChanged) m_onChanged(fileIds());
}

void PaymentProofPicker::rebuild() {
    if (m_preview) {
        // A removal usually starts from a click inside this strip, so it must survive until that
        // handler has returned. Hiding it takes it out of the layout at once, and deleteLater()
        // frees it from the event loop.
        m_preview->hide();
        m_preview->deleteLater();
        m_preview = nullptr;
    }
    if (!m_attachments.isEmpty()) {
        QPointer<PaymentProofPicker> self(this);
        m_preview = new PaymentAttachmentPreviewRow(
            m_attachments,
            [self](int index) {
                if (self) self->removeAt(index);
            },
            m_container);
        // The strip and 8 below it stand between the title and the add button.
        m_preview->setContentsMargins(0, 0, 0, 8);
        // The fixed height has to grow with the margin, or the 8 would be taken from the images: a
        // strip 64 high becomes 72.
        m_preview->setFixedHeight(m_preview->height() + 8);
        m_column->insertWidget(2, m_preview);
    }
    refreshControls();
}

void PaymentProofPicker::refreshControls() {
    if (m_preview) m_preview->setRemoveButtonsVisible(!m_uploading);
    // The cast holds because the constructor stores nothing but an AddPhotoButton in m_add; the
    // header knows it as a QAbstractButton since the class is local to this source.
    static_cast<AddPhotoButton *>(m_add)->setBusy(m_uploading);
    m_clear->setVisible(!m_attachments.isEmpty());
    m_clear->setEnabled(!m_uploading);
}
