/*
 * Names the Persian wording of the seller's navigation, customer list, balance words, and search
 * and filter dialogs. Several names, such as toman, close and searchHint, also exist in
 * LedgerViewTexts, so code that brings in both namespaces with using directives finds them
 * ambiguous; qualifying the name avoids that and picks the intended value.
 */
#pragma once

#include <QString>

// The texts of the seller's customer screens and shell.
namespace SellerTexts {
// Shell destinations.
inline const QString navHome = QStringLiteral("خانه");
inline const QString navCustomers = QStringLiteral("مشتریان");
inline const QString navTransactions = QStringLiteral("تراکنش‌ها");
inline const QString navReports = QStringLiteral("گزارش‌ها");
inline const QString navSettings = QStringLiteral("تنظیمات");

// A customer without a usable name.
inline const QString customerFallbackName = QStringLiteral("مشتری");
// The first letter of customerFallbackName; change them together or the initial no longer matches
// the name.
inline const QString customerInitial = QStringLiteral("م");

// Customer list.
inline const QString customersTitle = QStringLiteral("مشتریان");
inline const QString advancedSearch = QStringLiteral("جستجوی پیشرفته");
inline const QString addCustomer = QStringLiteral("افزودن مشتری");
// The plus sign is part of the text, so a caller adding its own would show two.
inline const QString newCustomerTooltip = QStringLiteral("+ مشتری جدید");
inline const QString searchHint = QStringLiteral("جستجوی نام یا شماره تماس مشتری");
inline const QString filter = QStringLiteral("فیلتر");
inline const QString reload = QStringLiteral("بارگذاری مجدد");
inline const QString searchTooltip = QStringLiteral("جست‌وجو");
inline const QString noCustomers = QStringLiteral("هنوز مشتری‌ای ندارید");
inline const QString headerCustomer = QStringLiteral("مشتری");
inline const QString headerPhone = QStringLiteral("شماره تماس");
inline const QString headerBalance = QStringLiteral("مانده حساب");
inline const QString headerCredit = QStringLiteral("اعتبار / جزئیات");
inline const QString loadError = QStringLiteral("خطا در بارگذاری");
inline const QString retry = QStringLiteral("تلاش مجدد");

// Balance of a customer card.
inline const QString debtor = QStringLiteral("بدهکار");
inline const QString creditor = QStringLiteral("طلبکار");
inline const QString settled = QStringLiteral("تسویه");
// The leading space lets it follow a formatted number directly: 5,000 gives "5,000 toman".
inline const QString toman = QStringLiteral(" تومان");

// Search and filter dialogs.
inline const QString searchDialogTitle = QStringLiteral("جست‌وجوی مشتریان");
inline const QString searchFieldLabel = QStringLiteral("نام یا شماره تماس");
// Gives an example of each input the label names: a name, and the start of a number in Persian
// digits.
inline const QString searchFieldHint = QStringLiteral("مثلاً مریم یا ۰۹۱۲…");
inline const QString close = QStringLiteral("بستن");
inline const QString clear = QStringLiteral("پاک کردن");
inline const QString apply = QStringLiteral("اعمال");
inline const QString filterDialogTitle = QStringLiteral("فیلتر مشتریان");
inline const QString accountStatus = QStringLiteral("وضعیت حساب");
inline const QString filterAll = QStringLiteral("همه");
// Held apart from debtor though equal to it, so rewording one leaves the other unchanged.
inline const QString filterDebtor = QStringLiteral("بدهکار");
inline const QString filterCreditor = QStringLiteral("طلبکار");
} // namespace SellerTexts
