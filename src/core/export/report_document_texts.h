/*
 * Keeps the wording of the two reports in one place, as inline functions that build a QString from
 * a literal. QStringLiteral lays the characters out at compile time, so calling one of these again
 * and again copies no text. Callers join the pieces by plain concatenation, which is why several
 * of them carry their own spaces, colons or bullets.
 */
#pragma once

#include <QString>

// The Persian texts of the period report and the detail report.
namespace ReportDocumentTexts {

inline QString periodTitle() { return QStringLiteral("تسارو — گزارش دوره"); }
inline QString periodSubject() { return QStringLiteral("گزارش دوره تسارو"); }
// The spaces on both sides belong to the text: the period report puts it straight between two
// formatted dates.
inline QString rangeJoiner() { return QStringLiteral(" تا "); }
inline QString financialSummary() { return QStringLiteral("خلاصه مالی"); }
inline QString monthlyChart() { return QStringLiteral("نمودار ماهانه"); }
inline QString amountHeader() { return QStringLiteral("مبلغ (تومان)"); }
inline QString descriptionHeader() { return QStringLiteral("شرح"); }
inline QString monthHeader() { return QStringLiteral("ماه"); }
inline QString creditHeader() { return QStringLiteral("بستانکار"); }
inline QString debitHeader() { return QStringLiteral("بدهکار"); }
inline QString acceptedDebit() { return QStringLiteral("بدهکاری تأییدشده"); }
inline QString acceptedCredit() { return QStringLiteral("بستانکاری تأییدشده"); }
inline QString periodDebit() { return QStringLiteral("کل بدهکاری دوره"); }
inline QString periodCredit() { return QStringLiteral("کل بستانکاری دوره"); }
inline QString goodsProfit() { return QStringLiteral("سود فروش کالا"); }
inline QString netSettled() { return QStringLiteral("خالص تسویه‌شده"); }
inline QString confirmedCount() { return QStringLiteral("تراکنش تأییدشده"); }
inline QString totalCredit() { return QStringLiteral("کل بستانکار"); }
inline QString totalDebit() { return QStringLiteral("کل بدهکار"); }
inline QString toman() { return QStringLiteral("تومان"); }
// Ends in a space because the date is appended directly; generatedBrand, with its own leading
// space, closes the same line.
inline QString generatedOn() { return QStringLiteral("تولید: "); }
inline QString generatedBrand() { return QStringLiteral(" — تسارو"); }

inline QString detailBrand() { return QStringLiteral("Tessaro • "); }
inline QString pageWord() { return QStringLiteral("صفحه "); }
inline QString pageFooterTail() { return QStringLiteral(" • مبالغ به تومان"); }
inline QString recordCount() { return QStringLiteral("تعداد رکورد: "); }
inline QString partiesCount() { return QStringLiteral(" • طرف حساب: "); }
inline QString creditLabel() { return QStringLiteral("بستانکار: "); }
// Begins with the separator, so it has to follow another piece on its line, while creditLabel can
// open one.
inline QString debitLabel() { return QStringLiteral(" • بدهکار: "); }
inline QString netFlow() { return QStringLiteral("خالص گردش: "); }
inline QString trendHeading() { return QStringLiteral("روند ماهانه • سبز: بستانکار • نارنجی: بدهکار"); }
inline QString entriesHeading() { return QStringLiteral("جزئیات رکوردهای گزارش"); }
inline QString tomanJoiner() { return QStringLiteral(" تومان • "); }
// Same word as creditHeader, as debit is the same word as debitHeader; a new wording has to be
// entered in both.
inline QString credit() { return QStringLiteral("بستانکار"); }
inline QString debit() { return QStringLiteral("بدهکار"); }
inline QString dot() { return QStringLiteral(" • "); }

} // namespace ReportDocumentTexts
