#pragma once

#include "core/domain/monthly_report.h"
#include "core/export/pdf_document.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// The seller's period report: one A4 page, right to left, with the financial summary of a
// date range and its month-by-month totals (every amount in Toman).
class ReportPdfExport {
public:
    // Builds the file and offers it in the save dialog; true when a file was written.
    QCoro::Task<bool> sharePeriodSummaryPdf(DateRange range, MonthlyReport report);
    // Writes the document to a new private file named "tessaro_report_<yyyyMMdd of the
    // start>.pdf" (private_temp::writeFile) and gives its path; the caller removes it.
    QCoro::Task<QString> buildPeriodSummaryPdf(DateRange range, MonthlyReport report);
    QCoro::Task<QByteArray> buildPeriodSummaryBytes(DateRange range, MonthlyReport report);

    // The document as buildPeriodSummaryBytes draws it. Its tables carry the keys
    // "summaryTable" and "monthTable".
    static pdf::Document buildPeriodSummaryDocument(const DateRange &range, const MonthlyReport &report);
    // "tessaro_report_" + the Jalali date of the range's start as yyyyMMdd + ".pdf".
    static QString periodFileName(const DateRange &range);
};
