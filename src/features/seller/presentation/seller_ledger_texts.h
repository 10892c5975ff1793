/*
 * Keeps the fixed Persian wording of the seller's ledger views under one namespace. Being inline,
 * each constant is one QString for the whole program; a plain const at namespace scope would give
 * every including source file its own. Some values are fragments shaped to follow a number, so a
 * space inside the quotes belongs to the value, and trimming it would run words together.
 */
#pragma once

#include <QString>

// The texts of the seller's home dashboard, transactions hub and due installments.
namespace LedgerViewTexts {
// Dashboard.
inline const QString newTransaction = QStringLiteral("تراکنش جدید");
inline const QString todayInstallment = QStringLiteral("قسط امروز");
inline const QString activeReminders = QStringLiteral("یادآوری‌های فعال");
// Starts with a space so that it can follow a count directly: 3 joined to it reads "3 active
// items".
inline const QString activeSuffix = QStringLiteral(" مورد فعال");
inline const QString customers = QStringLiteral("مشتریان");
// Singular, as Persian keeps the noun singular after a number, so the same text fits 1 and 12.
inline const QString activeCustomer = QStringLiteral("مشتری فعال");
inline const QString transactions = QStringLiteral("تراکنش‌ها");
inline const QString thisMonthTransactions = QStringLiteral("تراکنش این ماه");
inline const QString noInstallment = QStringLiteral("بدون قسط");
// Pairs with the next text: 300, this, 200 and that join into "300 received · 200 paid". The
// separator sits here, so this part used alone would leave it dangling.
inline const QString received = QStringLiteral(" دریافتی · ");
inline const QString paid = QStringLiteral(" پرداختی");
// Has no leading space, while SellerTexts::toman has one; swapping them changes the gap before the
// currency.
inline const QString toman = QStringLiteral("تومان");
inline const QString thisMonth = QStringLiteral("این ماه");
inline const QString financialSummary = QStringLiteral("خلاصه وضعیت مالی");
inline const QString walletUnknown = QStringLiteral("—");
// The brackets say today and earlier: on the 10th that takes in the 8th and the 10th, but not the
// 11th.
inline const QString priorityInstallments =
    QStringLiteral("قسط‌های با اولویت بالا (امروز به قبل)");
inline const QString viewAll = QStringLiteral("مشاهده همه");
inline const QString recentTransactions = QStringLiteral("تراکنش‌های اخیر");
inline const QString quickTransaction = QStringLiteral("تراکنش سریع");
inline const QString noTransactions = QStringLiteral("هنوز تراکنشی ثبت نشده");
inline const QString noDueToday = QStringLiteral("امروز قسطی سررسید نشده");
inline const QString due = QStringLiteral("سررسید");
inline const QString serverError = QStringLiteral("خطای سرور — لطفاً دوباره تلاش کنید");
inline const QString retry = QStringLiteral("تلاش مجدد");

// Transactions hub and list.
inline const QString normalTab = QStringLiteral("تراکنش‌های عادی");
inline const QString quickTab = QStringLiteral("تراکنش‌های سریع");
inline const QString search = QStringLiteral("جست‌وجو");
inline const QString filter = QStringLiteral("فیلتر");
inline const QString partyHeader = QStringLiteral("طرف حساب");
inline const QString dateHeader = QStringLiteral("تاریخ");
inline const QString amountHeader = QStringLiteral("مبلغ");
inline const QString statusHeader = QStringLiteral("وضعیت");
inline const QString newTransactionTooltip = QStringLiteral("انتخاب روش ثبت تراکنش جدید");
inline const QString localCsv = QStringLiteral("CSV محلی");
// Its brackets hold the same term as ledgerSyncedSubject; reword both together.
inline const QString serverCsv = QStringLiteral("CSV سرور (دفتر همگام)");
inline const QString searchTitle = QStringLiteral("جست‌وجوی تراکنش‌ها");
inline const QString close = QStringLiteral("بستن");
inline const QString searchLabel = QStringLiteral("مبلغ، نام یا شماره تماس");
inline const QString searchHint = QStringLiteral("عبارت موردنظر را وارد کنید");
inline const QString clear = QStringLiteral("پاک کردن");
inline const QString apply = QStringLiteral("اعمال");
inline const QString filterTitle = QStringLiteral("فیلتر تراکنش‌ها");
inline const QString orderCaption = QStringLiteral("ترتیب نمایش");
inline const QString newestFirst = QStringLiteral("جدیدترین اول");
inline const QString oldestFirst = QStringLiteral("قدیمی‌ترین اول");
// Speaks of a search without a hit, whereas noTransactions says nothing has been recorded yet.
inline const QString noMatch = QStringLiteral("تراکنشی مطابق جست‌وجوی شما پیدا نشد");
inline const QString exportReady = QStringLiteral("خروجی با موفقیت آماده شد");
inline const QString ledgerSyncedSubject = QStringLiteral("دفتر همگام‌شده");
inline const QString receiptTooltip = QStringLiteral("دریافت و اشتراک‌گذاری رسید این تراکنش");
inline const QString receiptFailed = QStringLiteral("دریافت رسید ناموفق بود");

// Due installments.
inline const QString dutyTitle = QStringLiteral("اقساط سررسید و معوق");
inline const QString connectionError = QStringLiteral("خطا در اتصال به اینترنت");
// Covers due and overdue alike, so it is true only when both are absent.
inline const QString noDuty = QStringLiteral("قسط سررسید یا معوقی وجود ندارد");
inline const QString previousPage = QStringLiteral("صفحه قبل");
inline const QString nextPage = QStringLiteral("صفحه بعد");
} // namespace LedgerViewTexts
