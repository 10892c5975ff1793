/*
 * Builds the period summary and the detail report from small hand-made figures and checks what the
 * documents contain. Most checks read the in-memory pdf::Document, finding nodes by key and
 * comparing cell texts, backgrounds and bar widths; PDF bytes are produced only where the page
 * count, the file or the way of rendering matters. The summary takes a MonthlyReport from
 * period(), the detail report a ReportSnapshot built from sale() transactions, and both mostly
 * cover kRange. The tests keep no state between them, but the assets must be set up before the
 * first document is built.
 */
#include "document_test_support.h"

#include "core/export/document_parts.h"
#include "core/export/report_detail_pdf.h"
#include "core/export/report_document_texts.h"
#include "core/export/report_pdf_export.h"
#include "core/files/private_temp_file.h"
#include "core/utils/number_format.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTimer>

namespace {

// In the Jalali calendar this runs from 1403/01/05 to 1403/02/31, the two dates the detail header
// is expected to print. Changing it also changes the expected month names and header texts below.
const DateRange kRange{QDateTime(QDate(2024, 3, 24), QTime(0, 0)), QDateTime(QDate(2024, 5, 20), QTime(0, 0))};

// The totals are fixed numbers, not sums over the months, so withMonths = false gives a report
// that has totals but no month with an amount. That separates the rows of the summary table from
// the presence of the month table.
MonthlyReport period(double goodsProfit, bool withMonths) {
    MonthlyReport r;
    r.months = reportMonthsOf(kRange);
    if (withMonths) {
        // Amounts go to the first and third months only; the one between stays without any, so a
        // month table that skips such months has two data rows.
        r.months[0].credit = 1000;
        r.months[2].debit = 250;
    }
    r.totalCredit = 1000;
    r.totalDebit = 250;
    r.acceptedCredit = 700;
    r.acceptedDebit = 100;
    r.periodCredit = 1000;
    r.periodDebit = 250;
    r.goodsProfit = goodsProfit;
    r.netSettled = 600;
    r.confirmedCount = 3;
    return r;
}

// Ids that are equal modulo 7 share a counterparty, so 1 and 8 both become H1 and a long list has
// at most seven parties. The description is set only for a non-empty detail, which decides whether
// the entry prints its extra line.
Transaction sale(qint64 id, double amount, TransactionType type, const QDateTime &date, const QString &detail = {}) {
    Transaction t;
    t.id = id;
    t.amount = amount;
    t.type = type;
    t.transactionDate = date;
    t.counterpartyHash = QStringLiteral("H%1").arg(id % 7);
    t.counterpartyName = QStringLiteral("مشتری %1").arg(id % 7);
    t.status = TransactionStatus::synced;
    if (!detail.isEmpty()) t.description = detail;
    return t;
}

// Odd ids are credits, even ids debits, and every third one has a detail: entry 3 is a credit of
// 1003 on 4 April with a description. The day offset wraps at 40, so dates stay between 1 April
// and 10 May, inside kRange, however many entries are asked for. Zero entries give an empty
// report.
ReportSnapshot reportPdfDetailReport(int entries) {
    QList<Transaction> list;
    for (int i = 1; i <= entries; ++i)
        list.append(sale(i, 1000 + i, i % 2 ? TransactionType::credit : TransactionType::debit,
                         QDateTime(QDate(2024, 4, 1), QTime(9, 0)).addDays(i % 40),
                         i % 3 ? QString() : QStringLiteral("شرح")));
    return ReportSnapshot::build(ReportKind::transactions, kRange.start, kRange.end, list, QList<ReportQuickRecord>());
}

// Reads column 1, where the labels stand, and skips the header in row 0. A label at index k
// therefore belongs to table row k + 1, which is why callers add one before reading its value.
QStringList summaryLabels(const pdf::Node &table) {
    QStringList out;
    for (size_t r = 1; r < table.children.size(); ++r) out.append(doctest::cellText(table, int(r), 1));
    return out;
}

} // namespace

// The period report and the detail report documents.
class ReportPdfTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { doctest::useAssets(); }

    // Only a profit above zero adds a row: 0 and -5 both keep eight, 40 gives nine.
    void periodSummaryRowsFollowTheGoodsProfit_data() {
        QTest::addColumn<double>("profit");
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0.0 << 8;
        QTest::newRow("a loss") << -5.0 << 8;
        QTest::newRow("a profit") << 40.0 << 9;
    }
    void periodSummaryRowsFollowTheGoodsProfit() {
        QFETCH(double, profit);
        QFETCH(int, rows);
        const pdf::Document doc = ReportPdfExport::buildPeriodSummaryDocument(kRange, period(profit, true));
        QCOMPARE(doc.pages.size(), size_t(1));
        const pdf::Node &table = *doctest::content(doc).find(QStringLiteral("summaryTable"));
        const QStringList labels = summaryLabels(table);
        QCOMPARE(labels.size(), rows);
        QCOMPARE(doctest::cellText(table, 0, 0), ReportDocumentTexts::amountHeader());
        // indexOf gives -1 for a missing label, so one comparison covers both cases: directly
        // after the period credit when there is a profit, absent otherwise.
        QCOMPARE(labels.indexOf(ReportDocumentTexts::goodsProfit()),
                 profit > 0 ? labels.indexOf(ReportDocumentTexts::periodCredit()) + 1 : -1);
        QCOMPARE(labels.last(), ReportDocumentTexts::totalDebit());
        // Values on the left, in Persian digits with the unit; the count without one.
        QCOMPARE(doctest::cellText(table, 1, 0), formatAmount(100) + QStringLiteral(" تومان"));
        QCOMPARE(doctest::cellText(table, labels.indexOf(ReportDocumentTexts::confirmedCount()) + 1, 0),
                 formatAmount(3));
        // Tinted first, third, … rows.
        QCOMPARE(doctest::cellBackground(table, 1, 1), std::optional<QRgb>(document_parts::kTint));
        QCOMPARE(doctest::cellBackground(table, 2, 1), std::optional<QRgb>(document_parts::kWhite));
    }

    // The same month of two years is two rows, each named with its year, in calendar order.
    void monthsOfTwoYearsAreNamedWithTheirYear() {
        // These days are 1 Farvardin 1402 and 31 Farvardin 1403, so the range spans thirteen
        // months and begins and ends with the same month name. Only those two get amounts, which
        // leaves a header and two rows.
        const DateRange twoYears{QDateTime(QDate(2023, 3, 21), QTime(0, 0)),
                                 QDateTime(QDate(2024, 4, 19), QTime(0, 0))};
        MonthlyReport r = period(0, false);
        r.months = reportMonthsOf(twoYears);
        QCOMPARE(r.months.size(), 13);
        r.months.first().credit = 100;
        r.months.last().credit = 200;
        const pdf::Document document = ReportPdfExport::buildPeriodSummaryDocument(twoYears, r);
        const pdf::Node *months = doctest::content(document).find(QStringLiteral("monthTable"));
        QVERIFY(months);
        QCOMPARE(months->children.size(), size_t(3));
        QCOMPARE(doctest::cellText(*months, 1, 0), QStringLiteral("فروردین ۱۴۰۲"));
        QCOMPARE(doctest::cellText(*months, 1, 1), formatAmount(100));
        QCOMPARE(doctest::cellText(*months, 2, 0), QStringLiteral("فروردین ۱۴۰۳"));
        QCOMPARE(doctest::cellText(*months, 2, 1), formatAmount(200));
    }

    void monthTableOnlyForMonthsWithAmounts() {
        const pdf::Document withMonths = ReportPdfExport::buildPeriodSummaryDocument(kRange, period(0, true));
        const pdf::Node *months = doctest::content(withMonths).find(QStringLiteral("monthTable"));
        QVERIFY(months);
        QCOMPARE(months->children.size(), size_t(3)); // header, Farvardin, Khordad
        QCOMPARE(doctest::cellText(*months, 0, 0), ReportDocumentTexts::monthHeader());
        // Within a single year the month is named without its year, unlike in the two-year case
        // above. Column 1 holds the credit and column 2 the debit.
        QCOMPARE(doctest::cellText(*months, 2, 0), QStringLiteral("خرداد"));
        QCOMPARE(doctest::cellText(*months, 2, 2), formatAmount(250));

        const pdf::Document empty = ReportPdfExport::buildPeriodSummaryDocument(kRange, period(0, false));
        QVERIFY(!doctest::content(empty).find(QStringLiteral("monthTable")));
        // The chart's heading must go together with the table, or the page would announce a chart
        // with nothing under it.
        QVERIFY(!doctest::content(empty).textStrings().contains(ReportDocumentTexts::monthlyChart()));
        QCOMPARE(doctest::pageCount(renderPdf(empty)), 1);
    }

    void periodFileIsNamedAfterTheFirstJalaliDay() {
        // The start has a time of 15:00 to show that the name depends on the day alone: 24 March
        // 2024 becomes 14030105.
        const DateRange range{QDateTime(QDate(2024, 3, 24), QTime(15, 0)), QDateTime(QDate(2024, 4, 2), QTime(0, 0))};
        QCOMPARE(ReportPdfExport::periodFileName(range), QStringLiteral("tessaro_report_14030105.pdf"));
        const QString path = awaitTask(ReportPdfExport().buildPeriodSummaryPdf(range, period(0, true)));
        QVERIFY(path.endsWith(QStringLiteral("/tessaro_report_14030105.pdf")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("%PDF"));
        // The built file belongs to the caller, and removing it through private_temp also takes
        // away the folder made for it.
        private_temp::remove(path);
    }

    // Credits and debits share one scale, set by the largest monthly amount, here 800. With that
    // bar at full width, 400 takes half of it (210) and 100 an eighth (52.5).
    void detailBarsScaleToTheLargestMonth() {
        QList<Transaction> list{sale(1, 800, TransactionType::credit, QDateTime(QDate(2024, 4, 5), QTime(9, 0))),
                                sale(2, 400, TransactionType::debit, QDateTime(QDate(2024, 5, 5), QTime(9, 0))),
                                sale(3, 100, TransactionType::debit, QDateTime(QDate(2024, 4, 6), QTime(9, 0)))};
        const ReportSnapshot report =
            ReportSnapshot::build(ReportKind::transactions, kRange.start, kRange.end, list, QList<ReportQuickRecord>());
        const pdf::Document doc = buildReportDetailDocument(report, PdfFonts::regular());
        // A page holds a plain list of nodes; wrapping it in a column gives one root whose find()
        // can search them by key.
        const pdf::Node page = pdf::column(doc.pages.front().content);
        QCOMPARE(*page.find(QStringLiteral("credit:1403/01"))->width, kReportDetailBarWidth);
        QCOMPARE(*page.find(QStringLiteral("debit:1403/02"))->width, 210.0);
        QCOMPARE(*page.find(QStringLiteral("debit:1403/01"))->width, 52.5);
        // A month without credits still has its bar node, with width zero, so the lookup by key
        // succeeds.
        QCOMPARE(*page.find(QStringLiteral("credit:1403/02"))->width, 0.0);
    }

    // 300 entries force several page breaks. Every page must repeat the header with its title and
    // dates, and end with a footer whose page number counts from 1.
    void everyDetailPageRepeatsItsFurniture() {
        const ReportSnapshot report = reportPdfDetailReport(300);
        const pdf::Document doc = buildReportDetailDocument(report, PdfFonts::regular());
        QVERIFY(doc.pages.size() > 5);
        int entries = 0;
        for (size_t i = 0; i < doc.pages.size(); ++i) {
            const pdf::Node page = pdf::column(doc.pages[i].content);
            const pdf::Node &header = *page.find(QStringLiteral("header"));
            QCOMPARE(header.textStrings().value(0),
                     ReportDocumentTexts::detailBrand() + reportKindTitle(ReportKind::transactions));
            QCOMPARE(header.textStrings().value(1), QStringLiteral("۱۴۰۳/۰۱/۰۵ تا ۱۴۰۳/۰۲/۳۱"));
            QCOMPARE(header.children.back().background, std::optional<QRgb>(0xFFB0BEC5));
            QCOMPARE(doc.pages[i].content.back().text, ReportDocumentTexts::pageWord() + formatAmount(qint64(i + 1)) +
                                                           QStringLiteral(" • مبالغ به تومان"));
            for (const pdf::Node &node : doc.pages[i].content) entries += node.key == QStringLiteral("entry");
        }
        QCOMPARE(entries, 300); // no entry lost or repeated between pages
        // An entry with a detail has four lines, one without three.
        for (const pdf::Node &node : doc.pages.back().content)
            if (node.key == QStringLiteral("entry")) QVERIFY(node.texts().size() == 3 || node.texts().size() == 4);
        // The renderer must keep the page breaks of the layout; an overfull page that spilled onto
        // another would make the counts differ and the printed page numbers wrong.
        QCOMPARE(doctest::pageCount(renderPdf(doc)), int(doc.pages.size()));
    }

    // With no transactions the report still has one page, with a summary of zero records and zero
    // parties and the entries heading, but no entry node.
    void emptyDetailReportKeepsItsFrame() {
        const ReportSnapshot report = reportPdfDetailReport(0);
        const pdf::Document doc = buildReportDetailDocument(report, PdfFonts::regular());
        QCOMPARE(doc.pages.size(), size_t(1));
        const pdf::Node page = pdf::column(doc.pages.front().content);
        QCOMPARE(page.find(QStringLiteral("summary"))->textStrings().value(0),
                 ReportDocumentTexts::recordCount() + formatAmount(0) + ReportDocumentTexts::partiesCount() +
                     formatAmount(0));
        QVERIFY(!page.find(QStringLiteral("entry")));
        QCOMPARE(doc.pages.front().content[doc.pages.front().content.size() - 3].key, QStringLiteral("entriesHeading"));
    }

    void detailIsRenderedOffTheEventLoop() {
        // A synchronous render would finish before the event loop turns once.
        int turns = 0;
        // A zero-interval timer fires whenever the event loop comes round, so turns counts how
        // often the loop ran while the render was awaited.
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
        ticker.start();
        const QByteArray bytes = awaitTask(buildReportDetailPdf(reportPdfDetailReport(200)));
        ticker.stop();
        QVERIFY(turns > 0);
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(doctest::pageCount(bytes) > 3);
    }
};

// QObject classes declared in a .cpp file need their moc output included in that same file, after
// the class; without the include below, the meta-object code for the test slots would not be
// linked.
TESSARO_TEST(ReportPdfTest)
#include "report_pdf_test.moc"
