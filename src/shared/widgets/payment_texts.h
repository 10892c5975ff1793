/*
 * Supplies ready-made wording to the payment views: fixed labels and messages as shared QString
 * constants, and small functions for sentences that contain amounts. The functions pass numbers
 * through formatAmount() and add the currency with withToman() where the sentence needs it. They
 * format and join but check nothing, so the caller decides when a message applies. Nothing here
 * holds changing state.
 */
#pragma once

#include "core/utils/number_format.h"
#include "shared/widgets/kit_text.h"

#include <QString>

// The Persian texts of the installment schedule editor, the installment payment sheet and
// the payment proof views. Views and tests use these constants.
struct PaymentTexts {
    // Installment schedule editor.
    static inline const QString makeInstallments = QStringLiteral("اقساطی کردن");
    static inline const QString installmentCount = QStringLiteral("تعداد اقساط");
    static inline const QString decreaseCount = QStringLiteral("کم کردن تعداد اقساط");
    static inline const QString increaseCount = QStringLiteral("زیاد کردن تعداد اقساط");
    static inline const QString firstInstallmentDate = QStringLiteral("تاریخ اولین قسط");
    static inline const QString installmentDetails = QStringLiteral("جزئیات اقساط");
    static inline const QString distributeEvenly = QStringLiteral("توزیع مساوی");
    static inline const QString interestRate = QStringLiteral("نرخ سود");
    static inline const QString yearly = QStringLiteral("سالانه");
    static inline const QString monthly = QStringLiteral("ماهانه");
    static inline const QString perInstallment = QStringLiteral("مبلغ هر قسط");
    static inline const QString principal = QStringLiteral("مبلغ اصل");
    static inline const QString totalInterest = QStringLiteral("سود کل");
    static inline const QString totalPayable = QStringLiteral("جمع کل پرداختی");
    static inline const QString enterEachAmount = QStringLiteral("مبلغ هر قسط را وارد کنید");
    static inline const QString rateHint = QStringLiteral("۰");
    // The ASCII percent sign, although the rate hint above is a Persian zero.
    static inline const QString percent = QStringLiteral("%");

    // "جمع اقساط: ۱٬۰۰۰ / ۲٬۰۰۰ تومان"
    static QString scheduleSum(qint64 entered, qint64 target) {
        // Only the target passes through withToman(), so the currency is named once, after the
        // pair.
        return QStringLiteral("جمع اقساط: ") + formatAmount(entered) + QStringLiteral(" / ") +
               withToman(formatAmount(target));
    }
    // Does not compare the two values; the caller does so first. Both are qint64, so swapped
    // arguments would compile and give a wrong sentence: the entered sum comes first, then the
    // payable amount, as in 900 against 1000.
    static QString sumDiffersFromPayable(qint64 entered, qint64 payable) {
        return QStringLiteral("جمع اقساط (") + formatAmount(entered) + QStringLiteral(") با مبلغ قابل پرداخت (") +
               formatAmount(payable) + QStringLiteral(") برابر نیست");
    }
    // Same order of arguments as above, but the sentence calls the target the total amount and not
    // the payable amount.
    static QString sumDiffersFromTotal(qint64 entered, qint64 total) {
        return QStringLiteral("جمع اقساط (") + formatAmount(entered) + QStringLiteral(") با مبلغ کل (") +
               formatAmount(total) + QStringLiteral(") برابر نیست");
    }
    // Installment payment sheet.
    static inline const QString paymentSheetTitle = QStringLiteral("ثبت جزئیات پرداخت قسط");
    // The literal is split in two and joined by the compiler; the space that ends the first half
    // keeps the words apart.
    static inline const QString sellerRecordsNotice = QStringLiteral("فروشنده می‌تواند از طرف خریدار ثبت کند — هر دو "
                                                                     "طرف جزئیات را می‌بینند.");
    static inline const QString paymentMethod = QStringLiteral("نوع پرداخت");
    static inline const QString bank = QStringLiteral("بانک");
    // The star marks the number as required, in line with the message below for a missing one.
    static inline const QString trackingLabel = QStringLiteral("شماره پیگیری / مرجع *");
    static inline const QString trackingRequired = QStringLiteral("شماره پیگیری الزامی است");
    static inline const QString paidDateTime = QStringLiteral("تاریخ و زمان پرداخت");
    static inline const QString noteLabel = QStringLiteral("توضیحات (اختیاری)");
    static inline const QString submitPayment = QStringLiteral("ثبت پرداخت");
    static inline const QString paymentRecorded = QStringLiteral("پرداخت با موفقیت ثبت شد");
    // While a payment is on its way: the server's copy of the sale is read first, and a slow
    // server may take a while to answer.
    static inline const QString paymentWorking =
        QStringLiteral(u"در حال بررسی پرونده روی سرور و ثبت پرداخت… ممکن است کمی طول بکشد.");
    // Asked before a payment is sent again after its earlier sending lost its answer and the
    // server still does not show it.
    static inline const QString sendAgainTitle = QStringLiteral(u"پرداخت دوباره فرستاده شود؟");
    static inline const QString sendAgainMessage = QStringLiteral(
        u"پاسخ سرور به ارسال قبلی این پرداخت نرسید و سرور هنوز آن را نشان نمی\u200Cدهد، اما ممکن است هنوز در حال "
        u"ثبت آن باشد. اگر دوباره بفرستید، ممکن است پرداخت این قسط دو بار ثبت شود. بهتر است کمی صبر کنید و دوباره "
        u"بررسی کنید.");
    static inline const QString sendAgainConfirm = QStringLiteral(u"با این حال بفرست");
    // Says "not for now", which leaves the payment open for a later check and does not call it
    // cancelled.
    static inline const QString sendAgainCancel = QStringLiteral(u"فعلاً نه");
    // Takes a double where the other amount functions take qint64; 12000 reads "مبلغ قسط: ۱۲٬۰۰۰
    // تومان".
    static QString installmentAmount(double amount) {
        return QStringLiteral("مبلغ قسط: ") + withToman(formatAmount(amount));
    }

    // Payment proofs.
    static inline const QString receiptAttachmentOptional = QStringLiteral("پیوست رسید (اختیاری)");
    // The picker's add button switches between this text and the next, for its label and its
    // accessible name alike, and its width hint follows the longer or shorter text.
    static inline const QString uploading = QStringLiteral("در حال بارگذاری…");
    static inline const QString addReceiptPhoto = QStringLiteral("افزودن عکس رسید");
    static inline const QString removeAttachments = QStringLiteral("حذف پیوست‌ها");
    // Speaks of removing the attachment from the payment, not of deleting the file: the picker
    // drops the id from its list and leaves the server's copy.
    static inline const QString removeThisAttachment = QStringLiteral("حذف این پیوست از پرداخت");
    static inline const QString attachmentNotSynced =
        QStringLiteral("دسترسی به پیوست نیست — پرداخت باید همگام شده باشد");
    static inline const QString attachmentLoadFailed = QStringLiteral("بارگذاری پیوست ناموفق");
    static inline const QString receiptAttachment = QStringLiteral("پیوست رسید");
    static inline const QString receiptUploaded = QStringLiteral("رسید بارگذاری شد");
    // Sends the user to the app's settings, so it suits refused access; the picker's other errors
    // get the next text.
    static inline const QString galleryAccessDenied =
        QStringLiteral("دسترسی به گالری داده نشد — در تنظیمات برنامه اجازه دهید");
    static inline const QString cannotPickPhoto = QStringLiteral("انتخاب عکس ممکن نیست");
    // The 10 megabytes are written into the sentence, while the check uses
    // AttachmentImageLimits::kMaxFileBytes. A change to that limit needs a change here too.
    static inline const QString receiptTooLarge = QStringLiteral("حجم عکس رسید بیشتر از ۱۰ مگابایت است");
    static inline const QString close = QStringLiteral("بستن");

    // An amount in Toman: "۱۲٬۰۰۰ تومان".
    static QString amountInToman(qint64 value) { return withToman(formatAmount(value)); }
};
