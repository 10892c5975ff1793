/*
 * Gathers the Persian wording of the transaction page as static members, read through the type
 * without creating an object. Inline lets each QString be defined inside the struct; without it, a
 * static member of this type would need a separate definition in one source file. The deletion
 * wording follows a two-sided exchange: one side asks, the other approves or rejects, and the
 * transaction is reported as deleted only in the text for a completed removal.
 */
#pragma once

#include <QString>

// The texts of the transaction page.
struct TxDetailTexts {
    static inline const QString title = QStringLiteral("جزئیات تراکنش");
    static inline const QString notFound = QStringLiteral("اطلاعات یافت نشد");
    // Ends at the colon without a space, so a status appended directly would touch it.
    static inline const QString statusPrefix = QStringLiteral("وضعیت:");
    static inline const QString dateLabel = QStringLiteral("تاریخ تراکنش");
    static inline const QString kindLabel = QStringLiteral("نوع");
    static inline const QString businessLabel = QStringLiteral("نوع معامله");
    static inline const QString noteLabel = QStringLiteral("یادداشت");
    static inline const QString lineItemsTitle = QStringLiteral("جزئیات اقلام");
    static inline const QString noLineItems = QStringLiteral("اقلامی ثبت نشده است");
    static inline const QString variationPrefix = QStringLiteral("نوع / ویژگی");
    static inline const QString installmentsTitle = QStringLiteral("اقساط");
    static inline const QString noInstallments = QStringLiteral("قسطی ثبت نشده");
    static inline const QString dueLabel = QStringLiteral("سررسید");
    // Addresses the seller and names the buyer as the one to answer; the next banner addresses the
    // buyer, so the two are not interchangeable.
    static inline const QString sellerDeletionBanner =
        QStringLiteral("درخواست حذف ارسال شده — در انتظار تأیید خریدار است.");
    // The newline parts the announcement from its consequence: approval removes the transaction
    // and all its installments for good.
    static inline const QString buyerDeletionBanner =
        QStringLiteral("فروشنده درخواست حذف این تراکنش را ارسال کرده است.\n"
                       "در صورت تأیید، تراکنش و همه اقساط آن برای همیشه حذف خواهند شد.");
    static inline const QString confirmTx = QStringLiteral("تأیید تراکنش");
    static inline const QString confirmTxTip = QStringLiteral("تأیید صحت اطلاعات این تراکنش و ثبت وضعیت تأییدشده");
    static inline const QString disputeTx = QStringLiteral("اعلام مغایرت");
    static inline const QString disputeTxTip = QStringLiteral("ثبت مخالفت با اطلاعات این تراکنش برای پیگیری اختلاف");
    static inline const QString requestDelete = QStringLiteral("درخواست حذف تراکنش");
    // Says "the other party", while the message and notice for the same request name the buyer;
    // those two fit only a request sent by the seller.
    static inline const QString requestDeleteTip = QStringLiteral("ارسال درخواست حذف این تراکنش برای تأیید طرف مقابل");
    static inline const QString smsReminder = QStringLiteral("ارسال یادآوری پیامکی");
    static inline const QString smsReminderTip = QStringLiteral("باز کردن فرم ارسال پیامک یادآوری به طرف معامله");
    static inline const QString approveDelete = QStringLiteral("تأیید حذف");
    static inline const QString approveDeleteTip = QStringLiteral("پذیرش درخواست طرف مقابل و حذف این تراکنش");
    static inline const QString rejectDelete = QStringLiteral("رد درخواست حذف");
    static inline const QString rejectDeleteTip = QStringLiteral("رد درخواست حذف و نگهداشتن این تراکنش");
    static inline const QString areYouSure = QStringLiteral("آیا مطمئنید؟");
    static inline const QString cancel = QStringLiteral("انصراف");
    static inline const QString yes = QStringLiteral("بله");
    static inline const QString approveDeleteTitle = QStringLiteral("تأیید حذف تراکنش");
    // Adjacent literals join into one string at compile time, so the space ending a piece is what
    // separates its last word from the next piece.
    static inline const QString approveDeleteMessage = QStringLiteral("با تأیید، این تراکنش و تمام اقساط آن برای همیشه "
                                                                      "حذف می‌شوند.\nاین عمل قابل "
                                                                      "بازگشت "
                                                                      "نیست.");
    // Rejecting keeps the transaction, so this lacks the warning in approveDeleteMessage that the
    // act cannot be undone.
    static inline const QString rejectDeleteMessage = QStringLiteral(
        "درخواست حذف رد می‌شود و تراکنش به حالت عادی برمیگردد.");
    // Makes clear that sending only asks: removal waits for the buyer's approval.
    static inline const QString requestDeleteMessage = QStringLiteral(
        "با ارسال این درخواست، خریدار یک پیام تأیید دریافت می‌کند.\n"
        "اگر خریدار تأیید کند، تراکنش و تمام اقساط آن بهطور دائمی حذف خواهند شد\n"
        "و در هیچ گزارش یا صورتحسابی نمایش داده نخواهند شد.");
    static inline const QString saved = QStringLiteral("ذخیره شد");
    static inline const QString deletionRequested = QStringLiteral("درخواست حذف ارسال شد — منتظر تأیید خریدار");
    static inline const QString deleted = QStringLiteral("تراکنش و اقساط آن با موفقیت حذف شدند");
    static inline const QString deletionRejected = QStringLiteral("درخواست حذف رد شد — تراکنش در حالت عادی است");
    // Concerns the buyer's declaration of paying one installment, not confirmation of the whole
    // transaction.
    static inline const QString awaitingDeclaration = QStringLiteral("خریدار هنوز پرداخت این قسط را اعلام نکرده است");
    static inline const QString invoiceTip =
        QStringLiteral("ساخت و اشتراک‌گذاری فاکتور این تراکنش");
    static inline const QString receiptTip =
        QStringLiteral("دریافت و اشتراک‌گذاری رسید این تراکنش");
    // Equal to LedgerViewTexts::serverError but a separate constant, so a rewording there does not
    // reach this page.
    static inline const QString invoiceFailed = QStringLiteral("خطای سرور — لطفاً دوباره تلاش کنید");
    static inline const QString receiptFailed = QStringLiteral("دریافت رسید ناموفق بود");
    // An invoice or a receipt written where the user chose, as every export says it.
    static inline const QString documentSaved = QStringLiteral("خروجی با موفقیت آماده شد");
};
