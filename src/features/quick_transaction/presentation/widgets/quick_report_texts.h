/*
 * Holds the Persian wording shown by the quick record report and the expense analysis, as inline
 * constants, so the translation units that include it share one object per text. The wording is
 * fixed except where a prefix or suffix is joined to a figure at run time; such pieces carry their
 * own spaces, and callers append without adding any. Both namespaces declare some of the same
 * identifiers, such as title, retry and countSuffix, so a scope that pulls in both must qualify
 * them.
 */
#pragma once

#include <QString>

// The texts of the quick record report and of the AI expense analysis.
namespace QuickReportScreenTexts {
inline const QString title = QStringLiteral("گزارش تراکنش‌های سریع");
inline const QString aiAction = QStringLiteral("تحلیل هوشمند گزارش");
inline const QString refresh = QStringLiteral("به‌روزرسانی گزارش");
inline const QString loading = QStringLiteral("در حال جمع‌آوری همه تراکنش‌ها…");
inline const QString loadingLabel =
    QStringLiteral("در حال آماده‌سازی گزارش تراکنش‌های سریع");
inline const QString retry = QStringLiteral("تلاش دوباره");
inline const QString heroTitle = QStringLiteral("نمای مالی تراکنش‌های سریع");
// Three wordings for the three outcomes of a balance: credit left over, debit left over, or both
// sides equal.
inline const QString creditBalance = QStringLiteral("مانده بستانکار");
inline const QString debitBalance = QStringLiteral("مانده بدهکار");
inline const QString balanced = QStringLiteral("تراز شده");
// The trailing space belongs to the text, because whatever is summarised is joined straight after
// it.
inline const QString summaryPrefix = QStringLiteral("خلاصه ");
inline const QString filters = QStringLiteral("جستجو و فیلتر");
inline const QString clear = QStringLiteral("پاک کردن");
// Promises a search by name, company, description or number, so it must change together with the
// fields the search compares.
inline const QString searchLabel = QStringLiteral("جستجو با نام، شرکت، توضیح یا شماره");
inline const QString folderLabel = QStringLiteral("محدوده پوشه");
inline const QString folderSheet = QStringLiteral("انتخاب پوشه");
inline const QString categoryLabel = QStringLiteral("دسته تراکنش");
inline const QString categorySheet = QStringLiteral("انتخاب دسته");
inline const QString allCategories = QStringLiteral("همه دسته‌ها");
inline const QString typeLabel = QStringLiteral("نوع تراکنش");
inline const QString typeAll = QStringLiteral("همه");
inline const QString rangeLabel = QStringLiteral("بازه زمانی");
inline const QString allTimes = QStringLiteral("همه زمان‌ها");
inline const QString currentMonth = QStringLiteral("ماه جاری");
// The 90 is written in Persian digits inside the text, so changing the length of the period means
// changing this wording too.
inline const QString last90 = QStringLiteral("۹۰ روز اخیر");
inline const QString customRange = QStringLiteral("بازه دلخواه");
inline const QString totalCredit = QStringLiteral("کل بستانکار");
inline const QString totalDebit = QStringLiteral("کل بدهکار");
inline const QString volume = QStringLiteral("حجم کل");
// One caption for two figures, split by the slash in the same order as the values: first the
// count, then the average.
inline const QString countAverage = QStringLiteral("تعداد / میانگین");
// Starts with a space so that a count can stand directly before it: 12 plus this suffix reads as
// "12 items".
inline const QString countSuffix = QStringLiteral(" مورد");
inline const QString averagePrefix = QStringLiteral("میانگین ");
inline const QString aiCardText = QStringLiteral(
    "روند هزینه‌ها و فرصت‌های صرفه‌جویی را با AI بررسی کنید");
inline const QString aiCardLabel =
    QStringLiteral("تحلیل هوشمند همه هزینه‌های تراکنش‌های سریع");
inline const QString viewReport = QStringLiteral("گزارش");
inline const QString viewCharts = QStringLiteral("نمودارها");
// Speaks of filters that match nothing; the chart's own empty text speaks of too little data to
// draw.
inline const QString emptyTitle = QStringLiteral("تراکنشی با این فیلترها پیدا نشد");
inline const QString emptyText = QStringLiteral("فیلترها یا بازه زمانی را تغییر دهید.");
inline const QString byFolder = QStringLiteral("جمع‌بندی پوشه‌ها");
inline const QString byPerson = QStringLiteral("جمع‌بندی بر اساس نام");
inline const QString records = QStringLiteral("ریز تراکنش‌ها");
// Wraps a count together with the suffix below: prefix, 25, suffix reads as "Show all 25
// transactions". The inner spaces sit in the two pieces, so trimming either one glues the number
// to a word.
inline const QString showAllPrefix = QStringLiteral("نمایش همه ");
inline const QString showAllSuffix = QStringLiteral(" تراکنش");
inline const QString showLess = QStringLiteral("نمایش خلاصه");
inline const QString balance = QStringLiteral("مانده");
inline const QString trendTitle = QStringLiteral("روند بستانکار و بدهکار");
// Tells the user that months follow the Persian solar calendar, so the monthly grouping has to use
// those months and not Gregorian ones.
inline const QString trendSubtitle = QStringLiteral("مقایسه ماهانه بر اساس تقویم شمسی");
inline const QString trendLabel = QStringLiteral("نمودار مقایسه ماهانه بستانکار و بدهکار");
inline const QString compositionTitle = QStringLiteral("ترکیب گردش مالی");
// Describes each side as a share of the total volume, that is of credit and debit together, not of
// the net balance.
inline const QString compositionSubtitle = QStringLiteral("سهم بستانکار و بدهکار از حجم کل");
inline const QString topTitle = QStringLiteral("بیشترین گردش بر اساس نام");
// The five is spelled out as a word, so it has to follow the number of names the chart keeps.
inline const QString topSubtitle = QStringLiteral("پنج نام اول در محدوده انتخاب‌شده");
inline const QString chartEmpty = QStringLiteral("داده کافی برای رسم نمودار وجود ندارد");
// Warns that the analysis may cost money taken from the wallet, so it has to be read before the
// analysis starts. The adjacent literals are joined by the compiler without a separator, which is
// why the pieces end in a space.
inline const QString confirmText = QStringLiteral("هوش مصنوعی همه تراکنش‌های هزینه‌ای سریع شما را بررسی می‌کند. "
                                                  "این تحلیل ممکن است هزینه داشته باشد و مبلغ آن از "
                                                  "کیف‌پول کسر می‌شود.");
inline const QString cancel = QStringLiteral("انصراف");
inline const QString start = QStringLiteral("شروع تحلیل");
// Has a space on both sides, so parts of one line can be joined with it as they are.
inline const QString bullet = QStringLiteral(" • ");
} // namespace QuickReportScreenTexts

namespace QuickAITexts {
inline const QString title = QStringLiteral("تحلیل هوشمند هزینه‌ها");
inline const QString loadingLabel =
    QStringLiteral("در حال تحلیل همه تراکنش‌های هزینه‌ای");
inline const QString loadingLine1 = QStringLiteral("در حال بررسی همه هزینه‌های شما…");
inline const QString loadingLine2 = QStringLiteral(
    "الگوهای خرج و فرصت‌های واقعی صرفه‌جویی استخراج می‌شوند.");
inline const QString retry = QStringLiteral("تلاش دوباره");
inline const QString summaryLabel = QStringLiteral("خلاصه تحلیل هوشمند مالی");
inline const QString coach = QStringLiteral("جمع‌بندی مربی مالی");
// Counts expense transactions, unlike the general item suffix of the report namespace, and also
// brings its own leading space.
inline const QString countSuffix = QStringLiteral(" تراکنش هزینه");
inline const QString totalLabel = QStringLiteral("کل هزینهٔ بررسی‌شده");
inline const QString savingLabel = QStringLiteral("ظرفیت پس‌انداز ماهانه");
inline const QString categories = QStringLiteral("بیشترین محل‌های هزینه");
inline const QString opportunities = QStringLiteral("راه‌های پیشنهادی برای پس‌انداز");
inline const QString warnings = QStringLiteral("نکته‌های مهم");
// Goes before an amount, with the per-month suffix after it: prefix, 50,000 and suffix read as
// "Possible saving: 50,000 per month".
inline const QString possibleSaving = QStringLiteral("صرفه‌جویی احتمالی: ");
inline const QString perMonth = QStringLiteral(" در ماه");
inline const QString rerun = QStringLiteral("تحلیل دوباره با داده‌های جدید");
inline const QString rerunLabel =
    QStringLiteral("دریافت تحلیل جدید با داده‌های به‌روز");
// States that the analysis is general guidance and does not replace professional financial or
// investment advice. The first piece ends in a space to keep the words apart at the join.
inline const QString note = QStringLiteral("این تحلیل راهنمای عمومی مدیریت هزینه است و جایگزین مشاورهٔ تخصصی مالی یا "
                                           "سرمایه‌گذاری نیست.");
} // namespace QuickAITexts
