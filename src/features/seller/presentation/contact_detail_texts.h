/*
 * Supplies the Persian wording for a customer's page, from the balance header and the tabs down to
 * the ways of adding a transaction. Some entries are whole sentences and others are fragments
 * meant to be joined with a name, number or date, so their spaces and quotation marks are part of
 * the contract with the joining code. Several labels are repeated word for word in ImportTexts,
 * which the user reaches for the same task, and the two have to be changed together.
 */
#pragma once

#include <QString>

// The texts of a customer's page: its header, its tabs and their actions.
namespace ContactDetailTexts {
inline const QString notFound = QStringLiteral("مشتری یافت نشد");
inline const QString toman = QStringLiteral("تومان");

// Tabs.
inline const QString tabTransactions = QStringLiteral("تراکنش‌ها");
inline const QString tabInstallments = QStringLiteral("اقساط");
inline const QString tabCredit = QStringLiteral("اعتبارسنجی");
inline const QString tabChat = QStringLiteral("چت");

// Menu and the request to delete the relation.
inline const QString menuTooltip = QStringLiteral("گزینه‌های بیشتر");
inline const QString requestDelete = QStringLiteral("درخواست حذف مشتری");
// Opens the quotation mark that requestDeleteAfter closes; the customer's name goes between them,
// as in "برای حذف «" + "علی" + "» یک درخواست…". Neither half reads correctly alone, and a
// translation has to keep the name in this position.
inline const QString requestDeleteBefore = QStringLiteral("برای حذف «");
inline const QString requestDeleteAfter = QStringLiteral(
    "» یک درخواست برای خریدار ارسال می‌شود. پس از تأیید او (یا "
    "تأیید مدیر برای کاربران ثبت‌نام‌نشده) ارتباط حذف خواهد شد.");
inline const QString cancel = QStringLiteral("انصراف");
inline const QString sendRequest = QStringLiteral("ارسال درخواست");
// Confirms only that the request was filed. The relation still exists at this point, and the text
// says so, because removal waits for the buyer's or an administrator's approval.
inline const QString deletionRequested = QStringLiteral("درخواست حذف ثبت شد؛ حذف نهایی پس از تأیید خریدار یا مدیر "
                                                        "انجام می‌شود.");

// Chat.
inline const QString chatNeedsVerification = QStringLiteral("گفتگو فقط پس از تکمیل احراز هویت طرف مقابل ممکن است");
// The three chat refusals differ in what helps: here the other party must finish verification,
// chatNoRoom asks the user to sign in again, and chatFailed asks for another try.
inline const QString chatNoRoom = QStringLiteral("امکان باز کردن گفتگو نیست — دوباره وارد شوید");
inline const QString chatFailed = QStringLiteral("خطا در باز کردن گفتگو — دوباره تلاش کنید");

// Credit query.
inline const QString creditScorePrefix = QStringLiteral("امتیاز اعتباری");
inline const QString creditQueryFailed = QStringLiteral("استعلام ناموفق بود — لطفاً دوباره تلاش کنید");
inline const QString walletTooLow = QStringLiteral("موجودی کیف‌پول کافی نیست");

// Header.
inline const QString creditCaption = QStringLiteral("اعتبار کاربر");
inline const QString noCredit = QStringLiteral("اطلاعات اعتباری موجود نیست");
// The caption fixes the order of the subtraction. With a debit of 500 and a credit of 200 the net
// is 300 on the debtor side; with the amounts swapped it is −300 on the creditor side. Code that
// computes the figure has to subtract in this order or the caption becomes untrue.
inline const QString netCaption = QStringLiteral("خالص (بدهکاری − بستانکاری)");
inline const QString debitRow = QStringLiteral("بدهکاری");
inline const QString creditRow = QStringLiteral("بستانکاری");
// A dash instead of a zero, because a zero would claim that nothing is owed when the amount is
// simply not known.
inline const QString unknownAmount = QStringLiteral("—");
// The side the net figure's colour shows, read after the figure.
inline const QString netDebtor = QStringLiteral("بدهکار");
// The same words appear below as sideCredit and sideDebit, but those describe one transaction
// while these describe the balance of them all, so the two pairs can be reworded separately.
inline const QString netCreditor = QStringLiteral("بستانکار");

// Ledger toolbar and tables.
inline const QString sortTooltip = QStringLiteral("مرتب‌سازی");
inline const QString newestFirst = QStringLiteral("جدیدترین اول");
inline const QString oldestFirst = QStringLiteral("قدیمی‌ترین اول");
inline const QString noTransactions = QStringLiteral("هنوز تراکنشی ثبت نشده");
inline const QString noInstallments = QStringLiteral("قسطی ثبت نشده");
inline const QString headerType = QStringLiteral("نوع");
inline const QString headerDate = QStringLiteral("تاریخ");
inline const QString headerAmount = QStringLiteral("مبلغ");
inline const QString headerStatus = QStringLiteral("وضعیت");
inline const QString headerInstallment = QStringLiteral("قسط");
inline const QString headerTransaction = QStringLiteral("تراکنش");
inline const QString headerDue = QStringLiteral("سررسید");

// Transaction tile.
inline const QString sideCredit = QStringLiteral("بستانکار");
inline const QString sideDebit = QStringLiteral("بدهکار");
inline const QString receiptTooltip = QStringLiteral("دریافت و اشتراک‌گذاری رسید این تراکنش");
inline const QString receiptFailed = QStringLiteral("دریافت رسید ناموفق بود");
// A receipt or the credit report written where the user chose, as every export says it.
inline const QString documentSaved = QStringLiteral("خروجی با موفقیت آماده شد");
// The states are kept as distinct words: a transaction that is synced is not yet called confirmed,
// and disputed marks a disagreement, not a failed transfer.
inline const QString statusPending = QStringLiteral("در انتظار");
inline const QString statusQueued = QStringLiteral("در صف");
inline const QString statusSynced = QStringLiteral("همگام‌شده");
inline const QString statusConfirmed = QStringLiteral("تأیید شده");
inline const QString statusDisputed = QStringLiteral("مغایرت");

// Installment tile.
inline const QString installmentWord = QStringLiteral(" — قسط ");
// The bare word for the due date, without the surrounding spaces that installmentWord carries, so
// the joining code has to add its own separator.
inline const QString dueWord = QStringLiteral("سررسید");
inline const QString newTransaction = QStringLiteral("تراکنش جدید");

// Credit tab.
inline const QString queryCredit = QStringLiteral("استعلام امتیاز اعتباری");
inline const QString querying = QStringLiteral("در حال بارگذاری...");
inline const QString downloadPdf = QStringLiteral("دانلود گزارش اعتباری PDF");
inline const QString advancedInquiry = QStringLiteral("استعلام تکمیلی اعتباری");
inline const QString lastUpdate = QStringLiteral("آخرین به‌روزرسانی");
inline const QString questionsNote = QStringLiteral(
    "برای هر تراکنش فقط یک‌بار می‌توانید ۱۰ سؤال را پاسخ دهید.");

// Add-transaction actions.
inline const QString addTransaction = QStringLiteral("افزودن تراکنش");
// ImportTexts::guideIntro quotes this label and bulkImport by their exact words to tell the user
// where to go. Renaming either one here leaves the guide pointing to an action that no longer has
// that name.
inline const QString manualEntry = QStringLiteral("ثبت دستی");
inline const QString manualEntryHint = QStringLiteral("ثبت تراکنش با فرم کامل");
inline const QString bulkImport = QStringLiteral("ورود دسته‌ای");
// Names the two formats that ImportTexts has tabs for, jsonTab and csvTab; a further format would
// need a mention here as well.
inline const QString bulkImportHint = QStringLiteral("ورود از فایل JSON یا CSV");
// Same wording as ImportTexts::guideTitle, so the action and the guide it names match.
inline const QString importGuide = QStringLiteral("راهنمای فرمت ورود تراکنش");
} // namespace ContactDetailTexts
