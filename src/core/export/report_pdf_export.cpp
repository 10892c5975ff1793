/*
 * Lays the period report out as a tree of nodes, renders it to PDF bytes, writes them to a private
 * file and offers that file for saving. The public coroutines are stacked: sharing awaits the
 * file, the file awaits the bytes, and the bytes come from the document tree rendered on a worker.
 * Only the bytes step waits for the fonts, so code that calls the static document builder directly
 * gets no such wait.
 */
#include "core/export/report_pdf_export.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/document_parts.h"
#include "core/export/file_save_share.h"
#include "core/export/pdf_fonts.h"
#include "core/export/pdf_logo.h"
#include "core/export/report_document_texts.h"
#include "core/files/private_temp_file.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"

using namespace pdf;
using namespace document_parts;
namespace T = ReportDocumentTexts;

namespace {

constexpr QRgb kFooterGrey = 0xFF616161;
constexpr double kCellText = 8.5;

QString amountWithUnit(double amount) { return formatAmount(amount) + QLatin1Char(' ') + T::toman(); }

// Takes and returns the node by value, so a heading can be marked inside the expression that
// builds it.
Node wide(Node node) {
    node.fill = true;
    return node;
}

// Header and data rows share this padding, which keeps their texts in line within a table.
Node cell(Node content, std::optional<QRgb> background) {
    Node c = box(std::move(content));
    c.padding = Edges::all(5);
    c.background = background;
    return c;
}

Node headerRow(const Faces &faces, const QStringList &texts) {
    std::vector<Node> cells;
    for (const QString &text : texts)
        cells.push_back(cell(faces.rtl(text, faces.style(kCellText, true), HAlign::center), kHeaderCell));
    return row(std::move(cells));
}

// Cells follow the order of `texts`, so a caller must list them in the same order as the texts it
// gave headerRow.
Node dataRow(const Faces &faces, const QStringList &texts, bool tinted) {
    std::vector<Node> cells;
    for (const QString &text : texts)
        cells.push_back(cell(faces.rtl(text, faces.style(kCellText)), tinted ? kTint : kWhite));
    return row(std::move(cells));
}

} // namespace

// Only the start of the range enters the name, so two ranges that begin on the same day share it.
// Month and day are padded to two digits: year 1403, month 5, day 7 gives
// "tessaro_report_14030507.pdf".
QString ReportPdfExport::periodFileName(const DateRange &range) {
    const JalaliDate start = dateTimeToJalali(range.start);
    return QStringLiteral("tessaro_report_%1%2%3.pdf")
        .arg(start.year())
        .arg(start.month(), 2, 10, QLatin1Char('0'))
        .arg(start.day(), 2, 10, QLatin1Char('0'));
}

// Besides its arguments this reads the clock for the closing line, so the same report built on
// another day differs in that line.
Document ReportPdfExport::buildPeriodSummaryDocument(const DateRange &range, const MonthlyReport &report) {
    PdfFonts::applyTheme();
    const Faces faces{PdfFonts::regular(), PdfFonts::bold(), true};
    const std::optional<QImage> logo = PdfLogo::brand();

    struct Line {
        QString label;
        QString value;
    };
    QList<Line> summary{{T::acceptedDebit(), amountWithUnit(report.acceptedDebit)},
                        {T::acceptedCredit(), amountWithUnit(report.acceptedCredit)},
                        {T::periodDebit(), amountWithUnit(report.periodDebit)},
                        {T::periodCredit(), amountWithUnit(report.periodCredit)}};
    // Without a profit above zero the row is left out and the rows after it move up by one.
    if (report.goodsProfit > 0) summary.append({T::goodsProfit(), amountWithUnit(report.goodsProfit)});
    summary.append({T::netSettled(), amountWithUnit(report.netSettled)});
    // A count of transactions, so it is formatted like an amount but gets no unit.
    summary.append({T::confirmedCount(), formatAmount(report.confirmedCount)});
    summary.append({T::totalCredit(), amountWithUnit(report.totalCredit)});
    summary.append({T::totalDebit(), amountWithUnit(report.totalDebit)});

    std::vector<Node> summaryRows{headerRow(faces, {T::amountHeader(), T::descriptionHeader()})};
    // The value stands before its label to match the header's order of amount, then description.
    // The tint comes from the final index, so rows alternate whether or not the profit row is
    // there.
    for (int i = 0; i < summary.size(); ++i)
        summaryRows.push_back(dataRow(faces, {summary[i].value, summary[i].label}, i % 2 == 0));

    // One row per month of one year with amounts, in calendar order; a report over several
    // years names each month with its year.
    std::vector<Node> monthRows;
    // Decided once for the whole list, so the rows all get the same form of month name.
    const bool withYear = reportMonthsSpanYears(report.months);
    for (const MonthlyTotal &month : report.months) {
        // A month is dropped only when neither side is above zero; one with credit alone stays and
        // shows its debit as well.
        if (month.credit <= 0 && month.debit <= 0) continue;
        // Counts the rows kept so far, not the months passed, so a skipped month does not put two
        // rows of the same shade together.
        const bool tinted = monthRows.size() % 2 == 0;
        monthRows.push_back(dataRow(
            faces, {reportMonthName(month, withYear), formatAmount(month.credit), formatAmount(month.debit)}, tinted));
    }

    std::vector<Node> titleRow{faces.rtl(T::periodTitle(), faces.style(14, true, kWhite), HAlign::center)};
    // Gap and logo are added together; without a logo the title is left with no stray space beside
    // it.
    if (logo) {
        titleRow.push_back(gap(8));
        titleRow.push_back(keyed(image(*logo, 30, 30, 6), QStringLiteral("logo")));
    }
    const QString rangeText =
        formatJalali(dateTimeToJalali(range.start)) + T::rangeJoiner() + formatJalali(dateTimeToJalali(range.end));
    Node band = box(column({row(std::move(titleRow), MainAxis::start, CrossAxis::center), gap(5),
                            faces.rtl(rangeText, faces.style(9, false, kLightGrey), HAlign::center)},
                           CrossAxis::center));
    band.background = kNavy;
    band.padding = Edges::symmetric(16, 14);
    band.fill = true;

    std::vector<Node> content{
        keyed(std::move(band), QStringLiteral("header")), gap(12),
        wide(faces.rtl(T::financialSummary(), faces.style(11, true))), gap(4),
        keyed(table({1.5, 1.5}, std::move(summaryRows), kBorder, 0.5), QStringLiteral("summaryTable"))};
    // The header row is inserted only now: put in earlier, it would make the list look non-empty
    // without any month and would shift the tint of the rows by one.
    if (!monthRows.empty()) {
        monthRows.insert(monthRows.begin(), headerRow(faces, {T::monthHeader(), T::creditHeader(), T::debitHeader()}));
        content.push_back(gap(12));
        content.push_back(
            keyed(wide(faces.rtl(T::monthlyChart(), faces.style(11, true))), QStringLiteral("monthTitle")));
        content.push_back(gap(4));
        content.push_back(
            keyed(table({1.0, 1.2, 1.2}, std::move(monthRows), kBorder, 0.5), QStringLiteral("monthTable")));
    }
    content.push_back(gap(10));
    const QString generated =
        T::generatedOn() + formatJalali(dateTimeToJalali(Clock::instance().now())) + T::generatedBrand();
    content.push_back(keyed(wide(faces.rtl(generated, faces.style(7, false, kFooterGrey), HAlign::center)),
                            QStringLiteral("generated")));

    Page page;
    page.margins = Edges::symmetric(32, 24);
    page.baseDirection = Direction::rtl;
    page.content = std::move(content);
    Document document;
    document.pages.push_back(std::move(page));
    return document;
}

// The arguments are taken by value because the coroutine suspends before it uses them; references
// could dangle by then.
QCoro::Task<QByteArray> ReportPdfExport::buildPeriodSummaryBytes(DateRange range, MonthlyReport report) {
    co_await PdfFonts::ready(); // the faces load on the document thread, never on this one
    Document document = buildPeriodSummaryDocument(range, report);
    co_return co_await renderPdfOnWorker(std::move(document));
}

QCoro::Task<QString> ReportPdfExport::buildPeriodSummaryPdf(DateRange range, MonthlyReport report) {
    const QByteArray bytes = co_await buildPeriodSummaryBytes(range, report);
    QString error;
    const QString path = private_temp::writeFile(bytes, periodFileName(range), &error);
    // An empty path is the sign of a failed write; the reason collected in `error` travels with
    // the exception.
    if (path.isEmpty()) throw FileWriteException(periodFileName(range), error);
    co_return path;
}

QCoro::Task<bool> ReportPdfExport::sharePeriodSummaryPdf(DateRange range, MonthlyReport report) {
    const QString path = co_await buildPeriodSummaryPdf(range, report);
    // The guard lives until the coroutine ends, so the file is still there while the dialog is
    // open and is removed after saving, cancelling or an exception.
    const private_temp::Cleanup cleanup(path);
    const bool saved = co_await saveOrSharePdfFile(path, T::periodSubject());
    co_return saved;
}
