/*
 * Supplies the wording of the documents through inline functions, so the header can be included in
 * several source files without duplicate definitions. The functions keep no state: plain ones wrap
 * a QStringLiteral, whose characters are laid out at compile time, and a few join a number or
 * other strings into the wording. Spaces, colons and bullets that belong to a wording are part of
 * its string, so code that joins it to a value must not add them again. Numbers take two routes:
 * QString::number in the subjects for saving, formatPersianInt in the other texts.
 */
#pragma once

#include "core/utils/number_format.h"

#include <QString>

// The Persian texts of the documents (invoice, receipt and credit report).
namespace DocumentTexts {

inline QString invoiceTitle() { return QStringLiteral("فاکتور فروش"); }
inline QString receiptTitle() { return QStringLiteral("رسید تراکنش"); }
// The subjects under which an invoice and a receipt are offered for saving.
inline QString invoiceSubject(qint64 id) { return QStringLiteral("فاکتور ") + QString::number(id); }
// Built on receiptTitle, so a change to the title also changes this subject; id 12 gives "رسید
// تراکنش 12", with the ASCII digits of QString::number.
inline QString receiptSubject(qint64 id) { return receiptTitle() + QLatin1Char(' ') + QString::number(id); }
inline QString brandName() { return QStringLiteral("تسارو"); }
inline QString billBrandLine() { return QStringLiteral("سامانه اعتبارسنجی و دفتر فروش"); }
inline QString reportBrandLine() { return QStringLiteral("سامانه اعتبارسنجی"); }
// Ends in a colon and a space, so the number can be appended directly.
inline QString documentNumber() { return QStringLiteral("شماره سند: "); }
inline QString documentKind() { return QStringLiteral("نوع سند"); }
inline QString status() { return QStringLiteral("وضعیت"); }
inline QString transactionDate() { return QStringLiteral("تاریخ تراکنش"); }
inline QString issueDate() { return QStringLiteral("تاریخ صدور"); }
inline QString defaultBuyer() { return QStringLiteral("مشتری"); }
inline QString defaultSeller() { return QStringLiteral("فروشنده"); }
inline QString buyerBar() { return QStringLiteral("خریدار / طرف حساب"); }
inline QString sellerBar() { return QStringLiteral("فروشنده (صادرکننده)"); }
// Ends in a colon without a space, unlike documentNumber, so a value joined to it in one string
// needs its own gap. The same holds for phoneLabel and nameLabel.
inline QString nationalIdLabel() { return QStringLiteral("کد ملی:"); }
inline QString phoneLabel() { return QStringLiteral("تلفن:"); }
inline QString missing() { return QStringLiteral("—"); }
inline QString transactionSection() { return QStringLiteral("مشخصات تراکنش"); }
inline QString dealCategory() { return QStringLiteral("دسته معامله"); }
inline QString settlement() { return QStringLiteral("نحوه تسویه"); }
inline QString totalAmount() { return QStringLiteral("مبلغ کل"); }
inline QString localId() { return QStringLiteral("شناسه محلی"); }
inline QString description() { return QStringLiteral("توضیحات"); }
inline QString cashSettlement() { return QStringLiteral("نقد / یکجا"); }
// The wording is the same whatever the count, zero and one included; choosing cashSettlement for a
// deal without instalments is left to the caller.
inline QString installmentSettlement(int count) {
    return QStringLiteral("اقساطی (") + formatPersianInt(count) + QStringLiteral(" قسط)");
}
// Starts with a space so that it can follow an amount directly. The headings itemTotal, unitPrice
// and amountToman carry the unit in brackets instead, so figures under them do not need it.
inline QString toman() { return QStringLiteral(" تومان"); }
inline QString itemsSection() { return QStringLiteral("اقلام / شرح"); }
inline QString itemDescription() { return QStringLiteral("شرح کالا / خدمت"); }
inline QString itemTotal() { return QStringLiteral("جمع (تومان)"); }
inline QString unitPrice() { return QStringLiteral("فی (تومان)"); }
inline QString quantity() { return QStringLiteral("تعداد"); }
inline QString rowNumber() { return QStringLiteral("ردیف"); }
inline QString itemsSubtotal() { return QStringLiteral("جمع اقلام"); }
inline QString payable() { return QStringLiteral("مبلغ قابل پرداخت"); }
inline QString installmentsSection() { return QStringLiteral("جدول اقساط"); }
inline QString dueDate() { return QStringLiteral("سررسید"); }
inline QString amountToman() { return QStringLiteral("مبلغ (تومان)"); }
inline QString installment() { return QStringLiteral("قسط"); }
inline QString footer() {
    return QStringLiteral("این سند توسط سامانه Tessaro تولید شده و فاقد مهر و امضای فیزیکی است.");
}

inline QString personReportTitle() { return QStringLiteral("گزارش اعتباری — شخص حقیقی"); }
inline QString companyReportTitle() { return QStringLiteral("گزارش اعتباری — شخص حقوقی"); }
inline QString personIdentityBar() { return QStringLiteral("اطلاعات هویتی (حقیقی)"); }
inline QString companyIdentityBar() { return QStringLiteral("اطلاعات هویتی (حقوقی)"); }
inline QString reportDate() { return QStringLiteral("تاریخ گزارش"); }
inline QString issueTime() { return QStringLiteral("ساعت صدور"); }
inline QString peerReview() { return QStringLiteral("بررسی همتا"); }
inline QString yearInquiries() { return QStringLiteral("استعلام سال"); }
// A suffix with its own leading space, like times and cases: "3" followed by it gives "3 نفر".
inline QString persons() { return QStringLiteral(" نفر"); }
inline QString times() { return QStringLiteral(" بار"); }
inline QString nameLabel() { return QStringLiteral("نام:"); }
inline QString creditScore() { return QStringLiteral("امتیاز اعتباری"); }
// Adds the percent sign after each bound, so both are passed as bare, already formatted figures:
// "40" and "60" give "محدوده: 40٪ تا 60٪".
inline QString range(const QString &low, const QString &high) {
    return QStringLiteral("محدوده: ") + low + QStringLiteral("٪ تا ") + high + QStringLiteral("٪");
}
inline QString deductionsSection() { return QStringLiteral("مهم‌ترین دلایل کاهش امتیاز"); }
inline QString code() { return QStringLiteral("کد"); }
inline QString explanation() { return QStringLiteral("شرح"); }
inline QString priority() { return QStringLiteral("اولویت"); }
// The limit of three is spelled out here and in positiveCommentsSection, so a change to how many
// rows are listed has to reach both texts.
inline QString negativeCommentsSection() { return QStringLiteral("پرتکرارترین نظرات منفی فروشندگان (حداکثر ۳ مورد)"); }
inline QString positiveCommentsSection() { return QStringLiteral("پرتکرارترین نظرات مثبت فروشندگان (حداکثر ۳ مورد)"); }
inline QString negativeAnswers() { return QStringLiteral("پاسخ منفی"); }
inline QString positiveAnswers() { return QStringLiteral("پاسخ مثبت"); }
inline QString question() { return QStringLiteral("سؤال ارزیابی"); }
inline QString sellerCount() { return QStringLiteral("فروشنده / تعداد"); }
inline QString cases() { return QStringLiteral(" مورد"); }
inline QString factorsSection() { return QStringLiteral("شاخص‌های موثر بر امتیاز"); }
inline QString factor() { return QStringLiteral("شاخص"); }
inline QString change() { return QStringLiteral("تغییر"); }
inline QString points() { return QStringLiteral("امتیاز"); }
inline QString monthSection() { return QStringLiteral("خلاصه ماه جاری"); }
inline QString onTime() { return QStringLiteral("پرداخت به موقع"); }
inline QString delay() { return QStringLiteral("تأخیر"); }
inline QString net() { return QStringLiteral("خالص"); }
// The six months are part of the wording, so the heading has to change along with the period the
// events are taken from.
inline QString eventsSection() { return QStringLiteral("سوابق ۶ ماه اخیر"); }
inline QString date() { return QStringLiteral("تاریخ"); }
inline QString eventType() { return QStringLiteral("نوع"); }
inline QString noEvents() { return QStringLiteral("رویداد ثبت نشده"); }
// The bullet is a character of the text, as in the other two notes, so a note can stand as a plain
// line.
inline QString noteResponsibility() {
    return QStringLiteral(
        "• مسئولیت صحت داده‌های واردشده بر عهده کاربران است.");
}
inline QString noteObjection() { return QStringLiteral("• مهلت اعتراض: یک ماه از تاریخ صدور گزارش."); }
inline QString noteAnalysis() {
    return QStringLiteral("• Tessaro تحلیل را بر اساس داده داخلی و ارزیابی همتا ارائه "
                          "می‌دهد.");
}
// The foot of every page of a document: its page number.
inline QString pageNumber(int page) { return QStringLiteral("صفحه ") + formatPersianInt(page); }
inline QString exceptionMarker() { return QStringLiteral("لحاظ"); }

} // namespace DocumentTexts
