/*
 * Supplies the Persian wording for entering a transaction, including its goods lines, the product
 * picker and the question asked when an earlier sale may already have been filed. Most entries are
 * fixed strings, but messages about a goods line are built by small functions: lineTitle joins the
 * prefix to the number in Persian digits, and the lineLacks functions append what is missing. The
 * question about earlier sales is likewise put together from fragments, chosen by how many sales
 * there are and what the server shows for each. The functions keep no state and build a new string
 * on each call.
 */
#pragma once

#include "core/utils/number_format.h"

#include <QString>

// The texts of the new-transaction form, its goods lines and the product picker.
namespace NewTxTexts {
inline const QString title = QStringLiteral("تراکنش جدید");
inline const QString debit = QStringLiteral("بدهکار");
inline const QString credit = QStringLiteral("بستانکار");
inline const QString businessTypeHeading = QStringLiteral("نوع معامله");
// These seven labels are display words for the business types that ImportTexts::guideFields lists
// in their file spelling (goods, service, loan_given, loan_taken, salary, rent, other). A new type
// needs an entry in both places.
inline const QString goods = QStringLiteral("خرید کالا");
inline const QString service = QStringLiteral("خرید خدمت");
inline const QString loanGiven = QStringLiteral("قرض دادن");
inline const QString loanTaken = QStringLiteral("وام / قرض گرفتن");
inline const QString salary = QStringLiteral("پرداخت حقوق");
inline const QString rent = QStringLiteral("اجاره / رهن");
inline const QString other = QStringLiteral("سایر");
// Each business type except goods has its own note caption here. Goods are described by the
// product lines further down instead.
inline const QString serviceNote = QStringLiteral("شرح خدمت");
inline const QString loanGivenNote = QStringLiteral("شرح قرض");
inline const QString loanTakenNote = QStringLiteral("شرح وام");
inline const QString salaryNote = QStringLiteral("شرح پرداخت حقوق");
inline const QString rentNote = QStringLiteral("شرح اجاره / رهن");
inline const QString otherNote = QStringLiteral("توضیحات");
inline const QString detailNoteHint = QStringLiteral("توضیحات معامله");
inline const QString descriptionLabel = QStringLiteral("توضیحات (اختیاری)");
inline const QString descriptionHint = QStringLiteral("توضیحات تراکنش...");
inline const QString chooseCustomer = QStringLiteral("انتخاب مشتری");
inline const QString searchByName = QStringLiteral("جستجو با نام...");
inline const QString toman = QStringLiteral("تومان");
inline const QString preview = QStringLiteral("پیش‌نمایش");
inline const QString installmentCount = QStringLiteral("تعداد اقساط");
// Begins with a space because it follows an amount; without it the figure and the word would
// touch.
inline const QString perInstallment = QStringLiteral(" هر قسط");
inline const QString submit = QStringLiteral("ثبت تراکنش");
inline const QString saved = QStringLiteral("تراکنش ثبت شد");
// Asked before a sale to a customer is sent while an earlier sale to him lost its answer: the
// server either does not show it yet or filed it after all, and this one may be it entered
// again. The message names each earlier sale (earlierSalesQuestion).
inline const QString sendAgainTitle = QStringLiteral(u"تراکنش دوباره فرستاده شود؟");
// The complete heading for exactly one earlier sale, with no number in it. For several,
// earlierSalesLostBefore, the count and earlierSalesLostAfter are joined instead.
inline const QString earlierSaleLostOne = QStringLiteral(u"پاسخ سرور به ثبت یک فروش قبلی به این مشتری نرسیده بود:");
// Between "the answer to the saving of" and the count.
inline const QString earlierSalesLostBefore = QStringLiteral(u"پاسخ سرور به ثبت ");
// Starts with a space, as earlierSalesLostBefore ends with one, so the count is passed bare: "پاسخ
// سرور به ثبت " + "۲" + " فروش قبلی…". The closing colon leads into the list of sales.
inline const QString earlierSalesLostAfter = QStringLiteral(u" فروش قبلی به این مشتری نرسیده بود:");
inline const QString earlierSaleHeld = QStringLiteral(u"سرور آن را ثبت کرده است.");
// Not being shown does not mean not being saved, so the text leaves open that the server is still
// filing the sale. Shortening it to "not saved" would invite the duplicate this question is there
// to prevent.
inline const QString earlierSaleNotShown =
    QStringLiteral(u"سرور هنوز آن را نشان نمی\u200Cدهد، اما ممکن است هنوز در حال ثبت آن باشد.");
// Only the user can tell whether this is the same sale, so both cases are spelled out: hold it
// back if it is the same one, send it if it is separate.
inline const QString earlierSaleAdvice =
    QStringLiteral(u"اگر این تراکنش همان فروش است، آن را نفرستید تا دو بار ثبت نشود؛ اگر فروشی جداست، آن را بفرستید.");
// The button repeats the action instead of saying "yes", so the choice is clear without rereading
// the question; sendAgainCancel says "not now", leaving the sale free to be sent later.
inline const QString sendAgainConfirm = QStringLiteral(u"با این حال بفرست");
inline const QString sendAgainCancel = QStringLiteral(u"فعلاً نه");
inline const QString enterUnitPrice = QStringLiteral("برای هر قلم، قیمت واحد را وارد کنید");
inline const QString installmentCard = QStringLiteral("تنظیم اقساط");
inline const QString backspace = QStringLiteral("پاک کردن");

// Attachments.
inline const QString fromGallery = QStringLiteral("از گالری");
inline const QString pdfFile = QStringLiteral("فایل PDF");
inline const QString addAttachment = QStringLiteral("افزودن پیوست");
inline const QString removeAttachment = QStringLiteral("حذف پیوست");

// Goods lines.
inline const QString lineItemsTitle = QStringLiteral("جزئیات اقلام");
inline const QString addLine = QStringLiteral("افزودن ردیف");
inline const QString linePrefix = QStringLiteral("ردیف ");
inline const QString pickFromProducts = QStringLiteral("انتخاب از لیست کالا");
inline const QString removeLine = QStringLiteral("حذف این ردیف از کالاهای تراکنش");
inline const QString variation = QStringLiteral("نوع / ویژگی");
inline const QString quantity = QStringLiteral("تعداد");
inline const QString unitPrice = QStringLiteral("قیمت واحد (تومان)");
// "ردیف ۲" (the line's number in Persian digits).
inline QString lineTitle(int number) { return linePrefix + toPersianNumeral(QString::number(number)); }
// What a started goods line lacks, before the form is sent.
inline QString lineLacksProduct(int number) { return lineTitle(number) + QStringLiteral(": کالا انتخاب نشده است"); }
// For number 2 this gives "ردیف ۲: قیمت واحد وارد نشده است". The number is printed as passed, with
// no range check or shift, so a caller holding a zero-based index has to add one or the first line
// is called row zero.
inline QString lineLacksUnitPrice(int number) {
    return lineTitle(number) + QStringLiteral(": قیمت واحد وارد نشده است");
}
// Covers a line that lacks both things in one sentence. Using the two single messages together
// would repeat the line's title.
inline QString lineLacksProductAndPrice(int number) {
    return lineTitle(number) + QStringLiteral(": کالا و قیمت واحد وارد نشده است");
}
// Goes between messages when several goods lines are incomplete, as in "ردیف ۱: …؛ ردیف ۲: …". It
// carries its own trailing space, so it belongs between entries and not after the last one.
inline const QString problemSeparator = QStringLiteral("؛ ");

// Product picker.
inline const QString pickerTitle = QStringLiteral("انتخاب از لیست کالا");
inline const QString searchProducts = QStringLiteral("جستجوی کالا...");
inline const QString addProduct = QStringLiteral("افزودن کالا");
inline const QString search = QStringLiteral("جستجو");
inline const QString soldCount = QStringLiteral("تعداد فروش");
inline const QString accumulatedProfit = QStringLiteral("سود انباشته");
inline const QString previousPage = QStringLiteral("صفحه قبلی کالاها");
inline const QString nextPage = QStringLiteral("صفحه بعدی کالاها");
inline const QString retry = QStringLiteral("تلاش مجدد");
// Serves as both the empty result and the offer to add the product, which is why it ends in an
// action word.
inline const QString notFoundAdd = QStringLiteral("کالا یافت نشد — افزودن");
inline const QString descriptionOptional = QStringLiteral("توضیحات (اختیاری)");
inline const QString productDescriptionHint = QStringLiteral("مثلاً: رنگ مشکی، ۲۵۶ گیگ");
inline const QString cancel = QStringLiteral("انصراف");
inline const QString save = QStringLiteral("ذخیره");
// Names a cause the user can remedy by topping up the wallet, while saveFailed gives none; show
// this one when the balance is known to be the reason.
inline const QString lowBalance = QStringLiteral("موجودی کیف‌پول کافی نیست");
inline const QString saveFailed = QStringLiteral("خطا در ذخیره‌سازی");
} // namespace NewTxTexts
