// The gallery's sections of the installment schedule editor, the installment payment sheet,
// the receipt attachments and the time picker.
#include "payment_gallery.h"

#include "core/utils/jalali_date.h"
#include "shared/responsive/responsive_content.h"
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

// A white rounded card around `child`.
class Card : public QWidget {
public:
    explicit Card(QWidget *child, const QMargins &padding = QMargins(16, 12, 16, 12)) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(padding);
        l->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(rgb(AppPalette::border), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// Two columns on wide pages, one on narrow ones.
QWidget *sideBySide(const QList<QWidget *> &children) { return new ResponsiveGrid(children, 380, 2); }

QWidget *stacked(const QList<QWidget *> &children, int spacing = 16) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *c : children) l->addWidget(c);
    return box;
}

QWidget *scheduleEditors() {
    const JalaliDate first = JalaliDate::fromParts(1403, 6, 31).value();
    // Six installments of 1,200,000 with 24 % a year.
    auto *withInterest = new InstallmentScheduleEditor({.enabled = true, .initialCount = 6, .firstDate = first,
                                                        .totalToman = 1'200'000});
    withInterest->rateField()->lineEdit()->setFocus();
    withInterest->rateField()->lineEdit()->insert(QStringLiteral("24"));
    withInterest->rateField()->lineEdit()->clearFocus();
    // Three plain installments, one typed short so the sum shows the mismatch.
    auto *plain = new InstallmentScheduleEditor({.enabled = true, .initialCount = 3, .firstDate = first,
                                                 .totalToman = 1'000'000});
    plain->rowAmountField(2)->lineEdit()->selectAll();
    plain->rowAmountField(2)->lineEdit()->insert(QStringLiteral("333333"));
    auto *off = new InstallmentScheduleEditor({.enabled = false, .initialCount = 3, .firstDate = first,
                                               .totalToman = 500'000});
    auto *right = stacked({new Card(plain), new Card(off)});
    return sideBySide({new Card(withInterest), right});
}

QWidget *paymentSheets() {
    auto *seller = new InstallmentPaymentSheet({.installmentAmount = 2'450'000, .recordedBySeller = true});
    seller->bankTiles().at(1)->click();
    seller->methodChips().at(3)->click();
    auto *buyer = new InstallmentPaymentSheet({.installmentAmount = 880'000, .recordedBySeller = false});
    buyer->submit(); // a blank tracking number shows its error
    return sideBySide({new Card(seller, QMargins(0, 8, 0, 0)), new Card(buyer, QMargins(0, 8, 0, 0))});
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
    auto *gallery = new PaymentAttachmentGallery({7, 8});
    auto *time = new TimePickerSheet(QTime(9, 30));
    return sideBySide({new Card(stacked({strip, picker, gallery})), time});
}

} // namespace

QList<QPair<QString, QWidget *>> paymentGallerySections() {
    return {{QStringLiteral("ویرایشگر اقساط"), scheduleEditors()},
            {QStringLiteral("برگه ثبت پرداخت قسط"), paymentSheets()},
            {QStringLiteral("پیوست رسید و انتخاب زمان"), attachments()}};
}
