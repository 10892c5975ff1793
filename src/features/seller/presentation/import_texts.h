#pragma once

#include "features/seller/presentation/product_texts.h"

#include <QString>

// The texts of the seller's bulk transaction import and its format guide.
namespace ImportTexts {

inline const QString title = QStringLiteral("افزودن تراکنش");
inline const QString customerLabel = QStringLiteral("نام و نام خانوادگی");
inline const QString jsonTab = QStringLiteral("JSON");
inline const QString csvTab = QStringLiteral("CSV فایل");
// The file's own spelling: the keys and values the importer reads.
inline const QString jsonHint = QStringLiteral(
    "شیء یا آرایه JSON با فیلدهای تراکنش و installments[]؛ نمونه: type, amount, business_type, description, "
    "transaction_date, installments:[{number,amount,due_date}]");
inline const QString pickCsv = QStringLiteral("انتخاب فایل CSV");
// The file's own spelling: the columns the importer reads, in the order of the guide's sample.
inline const QString csvColumnNames =
    QStringLiteral("transaction_ref,type,amount,business_type,description,transaction_date,installment_number,"
                   "installment_amount,due_date");
inline const QString csvColumns = QStringLiteral("CSV: ") + csvColumnNames;
inline const QString cancel = QStringLiteral("انصراف");
inline const QString submit = QStringLiteral("ثبت");
inline const QString fileTooLarge = QStringLiteral("فایل خیلی بزرگ است (حداکثر یک مگابایت)");
inline const QString invalidJson = QStringLiteral("JSON نامعتبر است");
inline const QString noValidTransaction = QStringLiteral("حداقل یک تراکنش معتبر وارد کنید");
inline const QString rowPrefix = QStringLiteral("ردیف ");
inline const QString savedSuffix = QStringLiteral(" تراکنش ثبت شد");
inline const QString succeededSuffix = QStringLiteral(" موفق، ");
inline const QString failedSuffix = QStringLiteral(" ناموفق");

// Asked before a run: every saved transaction is a charged request.
inline const QString confirmTitle = QStringLiteral("ثبت دسته‌ای تراکنش‌ها");
// %1 the number of transactions, %2 the customer's name.
inline const QString confirmMessage =
    QStringLiteral("%1 تراکنش برای «%2» ثبت می‌شود. ثبت هر تراکنش جداگانه از "
                   "کیف‌پول هزینه دارد.");

// The confirmation's list of what will not reach the ledger as written, one line a row:
// rowPrefix, the row's number, ": ", the reason and what is left out.
inline const QString leftOutHeading = QStringLiteral(
    "این ردیف‌ها آن‌گونه که در فایل آمده‌اند ثبت نمی‌شوند:");
// %1 how many more rows are left out than the list shows.
inline const QString leftOutMore = QStringLiteral("و %1 ردیف دیگر");
inline const QString skipNegativeAmount = QStringLiteral("مبلغ منفی است");
inline const QString skipNoAmount = QStringLiteral("مبلغی بیش از صفر ندارد");
// What an amount may be, said after an amount that cannot be read: in Toman, in digits,
// with or without thousands separators and a decimal part, never a dot between groups. The
// samples keep the file's own spelling.
inline const QString amountAccepted =
    QStringLiteral("مبلغ را با رقم و به تومان بنویسید، مثل 1200000 یا 1,200,000 یا ۱٬۲۰۰٬۰۰۰ یا "
                   "1,200,000.00؛ نقطه میان دسته‌های سه‌رقمی پذیرفته نیست");
// %1 the cell as written.
inline const QString skipUnreadableAmount = QStringLiteral("مبلغ «%1» خوانا نیست؛ ") + amountAccepted;
// %1 the cell as written.
inline const QString skipUnreadableInstallmentAmount = QStringLiteral("مبلغ قسط «%1» خوانا نیست؛ ") + amountAccepted;
// %1 the cell as written. No Rial is turned into Toman on a guess.
inline const QString skipRialAmount = QStringLiteral(
    "مبلغ «%1» به ریال است و ورود دسته‌ای مبلغ‌ها را به تومان "
    "می‌خواند؛ مبلغ را به "
    "تومان بنویسید");
// %1 the row as read. An unquoted "," inside an amount splits it over two cells.
inline const QString skipTooManyCells = QStringLiteral(
    "«%1» بیش از ستون‌های سطر نخست خانه دارد؛ شاید جداکنندهٔ "
    "هزارگان "
    "بی‌گیومه آمده است (مبلغ را بی‌جداکننده یا میان گیومه "
    "بنویسید)");
// %1 the header as read, %2 csvColumnNames. Said whole: no row is read.
inline const QString skipUnknownColumns = QStringLiteral(
    "سطر نخست («%1») ستون مبلغ ندارد و هیچ ردیفی خوانده نمی‌شود. نام "
    "ستون‌ها انگلیسی است و با ویرگول (,) از هم جدا می‌شوند: %2");
inline const QString skipUnclosedQuote = QStringLiteral(
    "گیومه‌ای باز شده و بسته نشده است؛ از این ردیف تا پایان فایل "
    "ثبت نمی‌شود");
// %1 the cell as written.
inline const QString skipUnreadableDate = QStringLiteral("تاریخ «%1» خوانا نیست");
inline const QString skipUnreadableDueDate = QStringLiteral("سررسید «%1» خوانا نیست");
// The words keep the file's own spelling: the values the importer reads.
inline const QString skipUnreadableType =
    QStringLiteral("نوع «%1» شناخته نیست (بستانکار: credit یا bastankar، بدهکار: debit)");
inline const QString skipTypeChanges =
    QStringLiteral("نوع «%1» با نوع ردیف‌های پیشین همین تراکنش یکی نیست");
// After the reason: only that row (or transaction) is left out.
inline const QString leftOutItself = QStringLiteral("؛ ثبت نمی‌شود");
// After the reason: %1 the row where the transaction left out begins.
inline const QString leftOutTransaction = QStringLiteral("؛ تراکنش ردیف %1 ثبت نمی‌شود");
// A picked file that reads neither as UTF-8 nor in the Windows Persian code page: refused
// in the words of the product import, which refuses such a file too.
inline const QString &fileNotText = ProductTexts::notUtf8;

inline const QString guideTitle = QStringLiteral("راهنمای فرمت ورود تراکنش");
inline const QString guideIntro = QStringLiteral(
    "برای ورود دسته‌ای، JSON یا CSV را در دیالوگ «ورود دسته‌ای» "
    "بگذارید. برای ثبت تکی با فرم کامل از «ثبت دستی» "
    "استفاده کنید (مثل تب اقساط).");
// The file's own spelling: the keys and values the importer reads.
inline const QString guideFields = QStringLiteral(
    "type: debit یا credit — business_type: goods, service, loan_given, loan_taken, salary, rent, other — amount به "
    "تومان — transaction_date به ISO-8601 — installments[] اختیاری با number، amount، due_date");
inline const QString guideJsonHeading = QStringLiteral("نمونه JSON");
inline const QString guideCsvHeading = QStringLiteral("نمونه CSV");
inline const QString guideClose = QStringLiteral("بستن");
// The file's own spelling: the keys and values the importer reads.
inline const QString guideJsonSample =
    QStringLiteral("{\n"
                   "  \"type\": \"credit\",\n"
                   "  \"amount\": 5000000,\n"
                   "  \"business_type\": \"goods\",\n"
                   "  \"description\": \"توضیح تراکنش\",\n"
                   "  \"transaction_date\": \"2026-05-27T12:00:00.000Z\",\n"
                   "  \"installments\": [\n"
                   "    {\"number\": 1, \"amount\": 2500000, \"due_date\": \"2026-06-27T12:00:00.000Z\"},\n"
                   "    {\"number\": 2, \"amount\": 2500000, \"due_date\": \"2026-07-27T12:00:00.000Z\"}\n"
                   "  ]\n"
                   "}");
// The file's own spelling: the keys and values the importer reads.
inline const QString guideCsvSample = QStringLiteral(
    "transaction_ref,type,amount,business_type,description,transaction_date,installment_number,installment_amount,"
    "due_date\n"
    "tx-1,credit,5000000,goods,توضیح,2026-05-27T12:00:00.000Z,1,2500000,2026-06-27T12:00:00.000Z\n"
    "tx-1,credit,5000000,goods,توضیح,2026-05-27T12:00:00.000Z,2,2500000,2026-07-27T12:00:00.000Z");

// A row not sent because an earlier sale to the customer lost its answer (the server not showing
// it yet, or filing it after all) and nobody could be asked whether this row is that sale:
// "the answer to the saving of the customer's earlier sale (…) did not come and …".
inline const QString earlierSaleBefore = QStringLiteral(u"پاسخ سرور به ثبت فروش قبلی این مشتری (");
inline const QString earlierSaleHeldAfter = QStringLiteral(u") نرسیده بود و سرور آن را ثبت کرده است");
inline const QString earlierSaleNotShownAfter = QStringLiteral(u") نرسیده بود و سرور هنوز آن را نشان نمی\u200Cدهد");
inline const QString earlierSaleRowNotSent =
    QStringLiteral(u" — برای این\u200Cکه یک فروش دو بار ثبت نشود، این ردیف فرستاده نشد.");
} // namespace ImportTexts
