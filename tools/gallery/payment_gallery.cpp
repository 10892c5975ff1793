// The gallery's sections of the installment schedule editor, the installment payment sheet,
// the receipt attachments and the time picker.
#include "payment_gallery.h"

#include "gallery_kit.h"

#include "core/utils/jalali_date.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "shared/widgets/installment_schedule_editor.h"
#include "shared/widgets/payment_attachments.h"
#include "shared/widgets/payment_proof_picker.h"
#include "shared/widgets/time_picker_sheet.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

QColor rgb(QRgb v) { return QColor::fromRgba(v); }

const QMargins kCardPadding(16, 12, 16, 12);

// The cards one below the other, each at most 560 wide at the start side: the keyboard then
// visits them in the page's reading order.
QWidget *cards(const QList<QWidget *> &children) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (QWidget *child : children) {
        child->setMaximumWidth(560);
        auto *row = new QHBoxLayout;
        row->addWidget(child, 1);
        row->addStretch(0);
        column->addLayout(row);
    }
    return box;
}

QWidget *scheduleEditors() {
    const JalaliDate first = JalaliDate::fromParts(1403, 6, 31).value();
    // Six installments of 1,200,000 with 24 % a year.
    auto *withInterest = new InstallmentScheduleEditor(
        {.enabled = true, .initialCount = 6, .firstDate = first, .totalToman = 1'200'000});
    withInterest->rateField()->lineEdit()->setFocus();
    withInterest->rateField()->lineEdit()->insert(QStringLiteral("24"));
    withInterest->rateField()->lineEdit()->clearFocus();
    // Three plain installments, one typed short so the sum shows the mismatch.
    auto *plain = new InstallmentScheduleEditor(
        {.enabled = true, .initialCount = 3, .firstDate = first, .totalToman = 1'000'000});
    plain->rowAmountField(2)->lineEdit()->selectAll();
    plain->rowAmountField(2)->lineEdit()->insert(QStringLiteral("333333"));
    auto *off =
        new InstallmentScheduleEditor({.enabled = false, .initialCount = 3, .firstDate = first, .totalToman = 500'000});
    return cards({new gallery::WhiteCard(withInterest, kCardPadding, 16),
                  new gallery::WhiteCard(plain, kCardPadding, 16), new gallery::WhiteCard(off, kCardPadding, 16)});
}

QWidget *paymentSheets() {
    auto *seller = new InstallmentPaymentSheet({.installmentAmount = 2'450'000, .recordedBySeller = true});
    seller->bankTiles().at(1)->click();
    seller->methodChips().at(3)->click();
    auto *buyer = new InstallmentPaymentSheet({.installmentAmount = 880'000, .recordedBySeller = false});
    buyer->submit(); // a blank tracking number shows its error
    return cards({new gallery::WhiteCard(seller, QMargins(0, 8, 0, 0), 16),
                  new gallery::WhiteCard(buyer, QMargins(0, 8, 0, 0), 16)});
}

// A receipt-like picture written to the temporary folder for the local previews.
QString sampleReceipt(int index, QRgb accent) {
    QImage image(360, 480, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, 480);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(0xEE, 0xF2, 0xF8));
    p.fillRect(image.rect(), gradient);
    p.fillRect(QRect(0, 0, 360, 90), rgb(accent));
    p.setPen(QPen(QColor(0xCB, 0xD5, 0xE1), 6));
    for (int y = 140; y < 440; y += 48) p.drawLine(40, y, 320 - (y % 96), y);
    p.end();
    const QString path = QDir::temp().filePath(QStringLiteral("tessaro-gallery-receipt-%1.png").arg(index));
    image.save(path);
    return path;
}

QWidget *attachments() {
    QList<PaymentProofAttachment> list = {{101, sampleReceipt(1, AppPalette::primary)},
                                          {102, sampleReceipt(2, 0xFF27AE60)},
                                          {103, std::nullopt}}; // a server image that cannot be reached here
    auto *strip = new PaymentAttachmentPreviewRow(list, [](int) {});
    auto *picker = new PaymentProofPicker({}, {});
    auto *receipts = new PaymentAttachmentGallery({7, 8});
    auto *time = new TimePickerSheet(QTime(9, 30));
    return cards({new gallery::WhiteCard(gallery::column({strip, picker, receipts}, 16), kCardPadding, 16), time});
}

} // namespace

QList<QPair<QString, QWidget *>> paymentGallerySections() {
    return {{QStringLiteral("ویرایشگر اقساط"), scheduleEditors()},
            {QStringLiteral("برگه ثبت پرداخت قسط"), paymentSheets()},
            {QStringLiteral("پیوست رسید و انتخاب زمان"), attachments()}};
}
