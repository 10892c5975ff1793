#pragma once

#include <QRgb>
#include <QString>

// The credit area's texts and colours. Texts that are compared with the server's stay as
// the server writes them.
namespace CreditTexts {

// ---- the score page
inline const QString scoreTitle = QStringLiteral("امتیاز اعتباری من");
inline const QString refreshTooltip = QStringLiteral("به‌روزرسانی امتیاز اعتباری");
inline const QString connectionError = QStringLiteral("خطا در اتصال به اینترنت");
inline const QString retry = QStringLiteral("تلاش مجدد");
inline const QString downloadPdf = QStringLiteral("دانلود گزارش PDF");
inline const QString advancedInquiry = QStringLiteral("استعلام تکمیلی اعتباری");
inline const QString policyButton = QStringLiteral("قوانین افزایش و کاهش امتیاز");
inline const QString historyTitle = QStringLiteral("تاریخچه امتیاز");
inline const QString noHistory = QStringLiteral("تاریخچه‌ای موجود نیست");
inline const QString recentEvents = QStringLiteral("رویدادهای اخیر");
inline const QString allEvents = QStringLiteral("مشاهده همه رویدادها");
inline const QString noEvents = QStringLiteral("رویدادی ثبت نشده");
inline const QString reportFailed = QStringLiteral("دریافت گزارش ناموفق بود. دوباره تلاش کنید.");
// The report written where the user chose, as every export says it.
inline const QString reportSaved = QStringLiteral("خروجی با موفقیت آماده شد");
// The server's month labels and their short forms under the chart.
inline const QString currentMonthLabel = QStringLiteral("ماه جاری");
inline const QString monthsAgoLabel = QStringLiteral("ماه قبل");
inline const QString currentMonthShort = QStringLiteral("جاری");
inline const QString monthsAgoSuffix = QStringLiteral("م");

// ---- the events page
inline const QString eventsTitle = QStringLiteral("همه رویدادهای اعتباری");
inline const QString eventsCountSuffix = QStringLiteral(" رویداد ثبت شده است");
inline const QString previousPage = QStringLiteral("صفحه قبل");
inline const QString nextPage = QStringLiteral("صفحه بعد");
inline const QString pageOf = QStringLiteral(" از ");
inline const QString defaultEventDescription = QStringLiteral("رویداد اعتباری");

// ---- the peer assessment
inline const QString assessmentTitle = QStringLiteral("نظر درباره تراکنش");
inline const QString assessmentNote = QStringLiteral(
    "برای هر تراکنش فقط یک‌بار می‌توانید ۱۰ سؤال را پاسخ دهید.");
inline const QString alreadyAssessed = QStringLiteral("برای این تراکنش قبلاً نظر ثبت شده است");
inline const QString noQuestionsDefined = QStringLiteral("سوالی برای ارزیابی تعریف نشده است.");
inline const QString questionsFailed = QStringLiteral("بارگذاری سؤالات ناموفق بود.");
inline const QString noQuestionsForRole = QStringLiteral("سوالی برای نقش شما در سرور ثبت نشده. داده‌های اعتبارسنجی "
                                                         "سرور را به‌روزرسانی کنید.");
inline const QString save = QStringLiteral("ذخیره");
inline const QString saveTooltip =
    QStringLiteral("ثبت نهایی پاسخ‌های نظرسنجی این تراکنش");
inline const QString sent = QStringLiteral("ارسال شد");
inline const QString submitFailed = QStringLiteral("ارسال نظر ناموفق بود");
// What the server's refusal of a second assessment contains.
inline const QString alreadyAssessedServerText = QStringLiteral("قبلاً نظر ثبت");
// The review action of a transaction row.
inline const QString reviewTooltip = QStringLiteral(
    "ثبت نظر درباره طرف معامله با پاسخ به پرسش‌های این تراکنش");

// ---- the scoring policy
inline const QString policyTitle = QStringLiteral("قوانین امتیاز اعتباری");
inline const QString policyRevisedPrefix = QStringLiteral("آخرین بازنگری: ");
inline const QString policyDate = QStringLiteral("خرداد ۱۴۰۵");
inline const QString policyFooter = QStringLiteral("Tessaro — تمامی حقوق محفوظ است");

constexpr QRgb kRed = 0xFFE74C3C;
constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kGreen = 0xFF27AE60;
constexpr QRgb kReviewedGrey = 0xFF6B7280;

} // namespace CreditTexts
