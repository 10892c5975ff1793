#pragma once

#include "core/domain/report_snapshot.h"
#include "core/export/pdf_document.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

// The detail report of the report explorer: the summary, the monthly trend, the status
// counts and every entry of a report, right to left on as many A4 pages as it needs. Every
// page repeats the title, the range and a divider at the top and the page number at the
// bottom.

// The bar of the month with the largest credit or debit is this long, in points.
inline constexpr double kReportDetailBarWidth = 420;

// Loads the regular face on the calling thread (an unusable font fails here), then lays the
// document out and draws it on a worker thread.
QCoro::Task<QByteArray> buildReportDetailPdf(ReportSnapshot report);

// The paged document in the given face. Bars carry the keys "credit:<month key>" and
// "debit:<month key>"; each page's footer the key "footer". What it measures to cut the
// pages goes to the cache, when one is given, for drawing the document after.
pdf::Document buildReportDetailDocument(const ReportSnapshot &report, const pdf::Font &font,
                                        pdf::LayoutCache *cache = nullptr);
