#pragma once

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
// The file's own spelling: the keys and values the importer reads.
inline const QString csvColumns =
    QStringLiteral("CSV: transaction_ref,type,amount,business_type,description,transaction_date,installment_number,"
                   "installment_amount,due_date");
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
inline const QString confirmMessage = QStringLiteral("%1 تراکنش برای «%2» ثبت می‌شود. ثبت هر تراکنش جداگانه از "
                                                     "کیف‌پول هزینه دارد.");

inline const QString guideTitle = QStringLiteral("راهنمای فرمت ورود تراکنش");
inline const QString guideIntro = QStringLiteral("برای ورود دسته‌ای، JSON یا CSV را در دیالوگ «ورود دسته‌ای» "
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

} // namespace ImportTexts
