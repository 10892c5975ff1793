#pragma once

#include <QString>

// The texts of the buyer's shell, home and installment screens.
namespace BuyerTexts {
// Shell.
inline const QString home = QStringLiteral("خانه");
inline const QString sellers = QStringLiteral("فروشندگان");
inline const QString transactions = QStringLiteral(u"تراکنش\u200Cها");
inline const QString credit = QStringLiteral("اعتبار");
inline const QString settings = QStringLiteral("تنظیمات");

// Home.
inline const QString declarePayment = QStringLiteral("ثبت پرداخت");
inline const QString mySellers = QStringLiteral("فروشندگان من");
inline const QString quickTransactions = QStringLiteral(u"تراکنش\u200Cهای سریع");
inline const QString todayInstallment = QStringLiteral("قسط امروز");
inline const QString todaySubtitle = QStringLiteral(u"اقساط و بدهی\u200Cهایی که سررسید آن\u200Cها رسیده یا گذشته است");
inline const QString reminders = QStringLiteral(u"یادآوری\u200Cها");
inline const QString activeNotification = QStringLiteral("اعلان فعال");
inline const QString active = QStringLiteral("فعال");
inline const QString thisMonth = QStringLiteral("این ماه");
inline const QString financialSummary = QStringLiteral("خلاصه وضعیت مالی");
inline const QString walletUnknown = QStringLiteral("—");
inline const QString priorityInstallments = QStringLiteral(u"قسط\u200Cهای با اولویت بالا (امروز به قبل)");
inline const QString myCreditScore = QStringLiteral("امتیاز اعتباری من");
inline const QString scorePrefix = QStringLiteral("امتیاز: ");
inline const QString nextSevenDays = QStringLiteral("اقساط ۷ روز آینده");
inline const QString viewAll = QStringLiteral("مشاهده همه");
inline const QString noUpcoming = QStringLiteral("قسطی در ۷ روز آینده ندارید");
inline const QString installmentPrefix = QStringLiteral("قسط ");
inline const QString due = QStringLiteral("سررسید");
inline const QString debtSide = QStringLiteral("بدهکاری");
inline const QString creditSide = QStringLiteral("بستانکاری");
inline const QString statusPending = QStringLiteral("پرداخت نشده");
inline const QString statusAwaiting = QStringLiteral("در انتظار تأیید فروشنده");
inline const QString statusPaid = QStringLiteral("تأیید شده");
inline const QString statusOverdue = QStringLiteral("سررسید گذشته");
inline const QString announcePayment = QStringLiteral("اعلام پرداخت");
inline const QString connectionError = QStringLiteral("خطا در اتصال به اینترنت");
inline const QString retry = QStringLiteral("تلاش مجدد");

// Installment screens.
inline const QString installmentsTitle = QStringLiteral("اقساط ۷ روز آینده");
inline const QString sort = QStringLiteral(u"مرتب\u200Cسازی");
inline const QString newestFirst = QStringLiteral("جدیدترین اول");
inline const QString oldestFirst = QStringLiteral(u"قدیمی\u200Cترین اول");
inline const QString dutyTitle = QStringLiteral("اقساط سررسید و معوق");
inline const QString noDuty = QStringLiteral("قسط سررسید یا معوقی وجود ندارد");
inline const QString toman = QStringLiteral("تومان");
} // namespace BuyerTexts
