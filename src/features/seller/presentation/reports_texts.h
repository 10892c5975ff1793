/*
 * Holds the Persian wording of the reports pages as shared constants, without logic. Some are
 * whole labels; others are fragments whose outer spaces, colons and bullets are part of the text,
 * so that they can be joined directly to a number, a name or a date. Trimming a fragment or adding
 * a separator at the place of use changes the spacing of the joined line.
 */
#pragma once

#include <QString>

// The texts of the seller's reports page and its report explorer.
namespace ReportsTexts {

// Like many of the words below, this one holds a zero-width non-joiner before its ending; losing
// it in an edit would join the letters.
inline const QString title = QStringLiteral("گزارش‌ها");
inline const QString pickRange = QStringLiteral("انتخاب بازه زمانی");
// The two spaces on each side belong to the arrow, which points left, the way a right-to-left
// range reads from start to end.
inline const QString rangeArrow = QStringLiteral("  ←  ");
inline const QString today = QStringLiteral("امروز");
// The number of days is written into this label and the next one in Persian digits, so changing
// the length of a range means changing its text too.
inline const QString last30 = QStringLiteral("۳۰ روز اخیر");
inline const QString last90 = QStringLiteral("۹۰ روز اخیر");
inline const QString yearToDate = QStringLiteral("از ابتدای سال");
inline const QString summaryTab = QStringLiteral("خلاصه");
inline const QString detailTab = QStringLiteral("جزئیات کامل");
inline const QString endBeforeStart = QStringLiteral("تاریخ پایان نباید قبل از تاریخ شروع باشد");
inline const QString exportReady = QStringLiteral("خروجی با موفقیت آماده شد");
// A long export: what its bar stands for, its cancel, and what is said once it was cancelled.
inline const QString exportWorking = QStringLiteral("در حال آماده‌سازی خروجی…");
inline const QString cancelWork = QStringLiteral("لغو");
inline const QString exportCancelled = QStringLiteral("خروجی لغو شد");
inline const QString featured = QStringLiteral("گزارش‌های پرکاربرد");
inline const QString noData = QStringLiteral("در این بازه داده‌ای وجود ندارد");
inline const QString exportsHeading = QStringLiteral("خروجی فایل");
inline const QString periodSection = QStringLiteral("خلاصه دوره");
inline const QString acceptedDebit = QStringLiteral("بدهکاری تأییدشده");
inline const QString acceptedCredit = QStringLiteral("بستانکاری تأییدشده");
// These two name the whole period's totals, while the two accepted texts above name only the
// confirmed part; mixing the pairs would put a figure under the wrong label.
inline const QString periodDebit = QStringLiteral("کل بدهکاری دوره");
inline const QString periodCredit = QStringLiteral("کل بستانکاری دوره");
inline const QString goodsProfit = QStringLiteral("سود فروش کالا");
inline const QString netSettled = QStringLiteral("خالص تسویه‌شده");
inline const QString confirmed = QStringLiteral("تراکنش تأییدشده");
inline const QString totalCredit = QStringLiteral("کل بستانکار");
inline const QString totalDebit = QStringLiteral("کل بدهکار");
inline const QString toman = QStringLiteral("تومان");
inline const QString monthlyChart = QStringLiteral("نمودار ماهانه");
inline const QString csvButton = QStringLiteral("خروجی CSV");
inline const QString pdfButton = QStringLiteral("خروجی PDF");
// Names the server so that this CSV can be told from the one under csvButton.
inline const QString serverCsvButton = QStringLiteral("CSV سرور");
// Each tile has a title and a hint. The hints for the period, the transactions, the ledger and the
// invoices name a file format, so they must change along with that format; those for installments
// and income name none.
inline const QString tilePeriod = QStringLiteral("خلاصه گزارش دوره");
inline const QString tilePeriodHint = QStringLiteral("PDF خلاصه بدهکار، بستانکار و تسویه");
inline const QString tileTransactions = QStringLiteral("گزارش تراکنش‌ها");
inline const QString tileTransactionsHint = QStringLiteral("فهرست کامل تراکنش‌های بازه (CSV)");
inline const QString tileLedger = QStringLiteral("دفتر همگام‌شده");
inline const QString tileLedgerHint = QStringLiteral("خروجی سرور با تاریخ شمسی (CSV)");
inline const QString tileInstallments = QStringLiteral("گزارش اقساط");
inline const QString tileInstallmentsHint = QStringLiteral("قسط‌ها، سررسید و وضعیت پرداخت");
inline const QString tileIncome = QStringLiteral("گزارش درآمد و هزینه");
inline const QString tileIncomeHint = QStringLiteral("جمع بستانکار و بدهکار دوره");
inline const QString tileInvoices = QStringLiteral("فاکتورهای دوره");
inline const QString tileInvoicesHint = QStringLiteral("PDF فاکتور همه تراکنش‌های بازه");
inline const QString explorerTitle = QStringLiteral("مرکز گزارش‌های جزئی");
// The text promises six kinds of report in two rows and tells how users are counted, so it must
// change with either. The compiler joins the two literals, and the space that ends the first one
// keeps the words apart.
inline const QString explorerNote = QStringLiteral(
    "شش نوع گزارش در دو ردیف؛ بازهٔ زمانی برای نمایش و خروجی یکسان است. تعداد کاربران از طرف‌حساب تراکنش‌های عادی "
    "یا نام دستی تراکنش سریع محاسبه می‌شود.");
inline const QString retry = QStringLiteral("تلاش دوباره");
inline const QString searchHint = QStringLiteral("جست‌وجو در گزارش");
// The leading space lets this and the next text follow a number directly, as in "۱۲ رکورد".
inline const QString records = QStringLiteral(" رکورد");
inline const QString users = QStringLiteral(" کاربر");
inline const QString aggregate = QStringLiteral("خلاصه تجمیعی");
inline const QString quickUserSource = QStringLiteral("کاربر = نام دستی در تراکنش سریع");
inline const QString linkedUserSource =
    QStringLiteral("کاربر = مخاطب لینک‌شده در تراکنش عادی");
inline const QString inToman = QStringLiteral(" • مبالغ به تومان");
inline const QString figureRecords = QStringLiteral("تعداد رکورد");
inline const QString figureUsers = QStringLiteral("تعداد کاربران");
// The money figures carry the unit in their label, so the value under it can stand as a bare
// number; the two counts above have no unit.
inline const QString figureCredit = QStringLiteral("بستانکار (تومان)");
inline const QString figureDebit = QStringLiteral("بدهکار (تومان)");
inline const QString figureNet = QStringLiteral("خالص گردش (تومان)");
inline const QString explorerPdf = QStringLiteral("خروجی PDF همین گزارش");
inline const QString preparing = QStringLiteral("در حال آماده‌سازی…");
inline const QString noRecords = QStringLiteral("در این بازه رکوردی پیدا نشد. بازهٔ زمانی یا عبارت جست‌وجو را تغییر "
                                                "دهید.");
inline const QString byUsers = QStringLiteral("خلاصه بر اساس کاربران");
inline const QString byUsersOfReport = QStringLiteral("خلاصه بر اساس کاربران (از همین گزارش)");
// The trailing space leaves room for what is joined after it.
inline const QString seeAll = QStringLiteral("مشاهده همه ");
inline const QString showMore = QStringLiteral("نمایش موارد بیشتر");
inline const QString trendHeading = QStringLiteral("روند ماهانه • بستانکار / بدهکار");
inline const QString tomanDot = QStringLiteral(" تومان • ");
inline const QString credit = QStringLiteral("بستانکار");
inline const QString debit = QStringLiteral("بدهکار");
inline const QString dot = QStringLiteral(" • ");
// This one opens a line and debitPrefix brings its own bullet, so prefix, amount, prefix, amount
// reads "بستانکار: ۵ • بدهکار: ۳" with nothing added between.
inline const QString creditPrefix = QStringLiteral("بستانکار: ");
inline const QString debitPrefix = QStringLiteral(" • بدهکار: ");
inline const QString lastActivity = QStringLiteral("آخرین فعالیت: ");

} // namespace ReportsTexts
