/*
 * Drives the seller's reports page as a user would and checks what it shows, what it saves and
 * what it asks of the server. A typical test fills the kit's ledger and summary, pulls the ledger,
 * opens the page, waits for the summary and only then runs an export or changes the tab. The waits
 * matter because content arrives through the event loop, and a widget looked up too early may be
 * absent or soon replaced. Exports finish as files in the dialog stub's folder and as a snack
 * message. The manual clock fixes the dates in ranges and file names.
 */
#include "reports_page_kit.h"

#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/file_save_share.h"
#include "core/export/pdf_document.h"
#include "core/export/transactions_csv_export.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/providers/report_exports.h"
#include "features/seller/presentation/reports_texts.h"
#include "features/seller/presentation/widgets/report_charts.h"
#include "shared/responsive/responsive_content.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"
#include "support/widgets/drawn_texts.h"
#include "support/widgets/window_shot.h"

#include <QAbstractButton>
#include <QDir>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThread>

using namespace reportstest;

namespace {

using E = ReportsScreen::ExportTask;
// A time on the manual clock's day, 1 Farvardin 1403.
const QString kToday = QStringLiteral("2024-03-20T08:00:00");

// The end goes in before the start, though the start comes first in the name: 20 to 29 April 2024
// gives "tessaro_transactions_14030201_14030210.csv".
QString csvFor(const QString &kind, const DateRange &range) { return exportFilename(kind, range.end, range.start); }

} // namespace

// The seller's reports page: its range, the summary tab and its exports.
namespace {

// Two sales, in Farvardin 1402 and Farvardin 1403, charted from Farvardin 1402 to
// Farvardin 1403 in a window `width` wide: the chart once it shows the range's thirteen
// months, or null.
ReportBarChart *openTwoYearsChart(ReportsPageKit &f, int width) {
    // The amounts are rials and the chart shows Toman, so these sales become bars of 200 and 100.
    // Both fall on the 10th of their Farvardin.
    f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 2000, {}, QStringLiteral("2024-03-29T10:00:00")),
                          record(2, QStringLiteral("B1"), 1000, {}, QStringLiteral("2023-03-30T10:00:00"))};
    // The server's summary fails on purpose, so the bars can't be drawn from it.
    f.summaryStatus = 500;
    // The sales are fetched before the page opens, so its first read can already find them.
    awaitTask(f.ledgerService->pullAndMerge());
    f.open(width);
    // 21 March 2023 is 1 Farvardin 1402 and 19 April 2024 is 31 Farvardin 1403, so the range is
    // exactly thirteen whole months.
    if (!f.page()->pickRange(QDate(2023, 3, 21), QDate(2024, 4, 19))) return nullptr;
    ReportBarChart *chart = nullptr;
    // The chart is looked up again on each pass, since a new range can replace the content and
    // leave an earlier pointer dangling. The count of 13 tells the picked range's chart from that
    // of the opening range.
    const bool shown = processEventsUntil([&] {
        chart = f.summaryPage() ? f.summaryPage()->findChild<ReportBarChart *>() : nullptr;
        return chart && chart->groupCount() == 13;
    });
    return shown ? chart : nullptr;
}

} // namespace

// Tests that open the page build their own kit as a local, so the server, database, clock and
// saved files start fresh for every test and every data row.
class ReportsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presetsRunFromMidnight_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        QTest::addColumn<QDateTime>("start");
        // The afternoon hour shows the difference between the two ends: the start is cut back to
        // midnight while the end keeps 16:45.
        const QDateTime tenth(QDate(2024, 5, 10), QTime(16, 45));
        QTest::newRow("today") << tenth << 1 << QDateTime(QDate(2024, 5, 10), QTime(0, 0));
        // Today is one of the days, so 30 days go back 29: from 10 May to 11 April.
        QTest::newRow("30 days") << tenth << 30 << QDateTime(QDate(2024, 4, 11), QTime(0, 0));
        // Here 89 days back from 10 May crosses a leap February and lands on 11 February.
        QTest::newRow("90 days on the 10th") << tenth << 90 << QDateTime(QDate(2024, 2, 11), QTime(0, 0));
        // A count of 0 selects the year preset in the test body. 20 March 2024 is 1 Farvardin
        // 1403, the first day of the Persian year.
        QTest::newRow("year") << tenth << 0 << QDateTime(QDate(2024, 3, 20), QTime(0, 0));
        // 19 March 2024 is the last day of 1402, so the year still starts at 21 March 2023, the
        // Nowruz before.
        QTest::newRow("year before Nowruz")
            << QDateTime(QDate(2024, 3, 19), QTime(9, 0)) << 0 << QDateTime(QDate(2023, 3, 21), QTime(0, 0));
    }
    void presetsRunFromMidnight() {
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        QFETCH(QDateTime, start);
        // The clock is set up before the notifier exists, because the notifier takes the present
        // from it; the range's end must equal this value exactly.
        ManualClock clock(now);
        ReportsPageNotifier page;
        if (days == 0)
            page.presetYear();
        else
            page.preset(days);
        QCOMPARE(page.state().range.start, start);
        QCOMPARE(page.state().range.end, now);
    }

    void pickedRangeRefusesAnEndBeforeTheStart() {
        ReportsPageKit f;
        f.open();
        // Kept to show that a refused pick leaves the whole range as it was, not just one end.
        const DateRange before = f.screen->state().range;
        QVERIFY(!f.screen->applyPickedRange(QDate(2024, 3, 10), QDate(2024, 3, 9)));
        QCOMPARE(f.snack(), ReportsTexts::endBeforeStart);
        QCOMPARE(f.screen->state().range, before);
        // The same day twice is a range of one day.
        QVERIFY(f.screen->applyPickedRange(QDate(2024, 3, 10), QDate(2024, 3, 10)));
        // Both ends are stored as the day's midnight. The end stands for its whole day only where
        // it is widened, as the exports do with endOfDay.
        QCOMPARE(f.screen->state().range.start, QDateTime(QDate(2024, 3, 10), QTime(0, 0)));
        QCOMPARE(f.screen->state().range.end, QDateTime(QDate(2024, 3, 10), QTime(0, 0)));
    }

    void rangeWithoutTransactionsShowsTilesAndButtons() {
        ReportsPageKit f;
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 50000)};
        // The server reports credit although the picked June range has no transactions. The notice
        // for an empty range must appear all the same, so it can't depend on these figures.
        f.summary = QJsonObject{{QStringLiteral("overall_credit_rials"), 90000},
                                {QStringLiteral("accepted_credit_rials"), 1000}};
        f.open();
        QVERIFY(f.screen->applyPickedRange(QDate(2024, 6, 1), QDate(2024, 6, 30)));
        QVERIFY(f.summaryLoaded());
        for (int i = 1; i <= 6; ++i)
            QVERIFY(f.summaryPage()->findChild<GlassCard *>(QStringLiteral("reportTile_%1").arg(i)));
        auto *noData = f.summaryPage()->findChild<QWidget *>(QStringLiteral("reportsNoData"));
        QVERIFY(noData);
        QVERIFY(noData->findChild<StyledText *>()->text() == ReportsTexts::noData);
        for (const char *name : {"reportsCsvButton", "reportsPdfButton", "reportsServerCsvButton"})
            QVERIFY(f.summaryPage()->findChild<AppButton *>(QLatin1String(name)));
        // Without transactions the period section and the chart are left out altogether, not drawn
        // empty.
        QVERIFY(!f.summaryPage()->findChild<QWidget *>(QStringLiteral("reportsPeriodSection")));
        QVERIFY(!f.summaryPage()->findChild<ReportBarChart *>());
    }

    // Farvardin 1402 to Farvardin 1403: the chart's thirteen months each belong to one year,
    // so the two Farvardins are two bars (100 and 200), in calendar order, as the explorer's
    // monthly strip shows them.
    void aRangeOverTwoYearsChartsEachMonthOfEachYear_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("390") << 390;
        QTest::newRow("1280") << 1280;
    }
    void aRangeOverTwoYearsChartsEachMonthOfEachYear() {
        QFETCH(int, width);
        ReportsPageKit f;
        ReportBarChart *chart = openTwoYearsChart(f, width);
        QVERIFY(chart);
        // Groups count from 0 at the range's first month, so index 12 is the same calendar month
        // one year later.
        QCOMPARE(chart->groupLabel(0), QStringLiteral("۱۴۰۲/۰۱"));
        QCOMPARE(chart->groupLabel(12), QStringLiteral("۱۴۰۳/۰۱"));
        const double first = chart->barRect(0, true).height();
        QVERIFY(first > 0);
        // Both bars share one scale, so 200 Toman stands twice as high as 100. QCOMPARE allows for
        // rounding in floating-point values.
        QCOMPARE(chart->barRect(12, true).height(), first * 2);
        // Against an expected zero the tolerance of QCOMPARE shrinks to nothing, so these eleven
        // months have to be exactly flat.
        for (int x = 1; x < 12; ++x) QCOMPARE(chart->barRect(x, true).height(), 0.0);
        // The first month stands at the right, the last at the left, as the page reads.
        QVERIFY(chart->barRect(0, true).left() > chart->barRect(12, true).left());
        saveWindowShot(f.screen.get(), QStringLiteral("reports-chart-two-years-%1").arg(width));

        f.screen->setCurrentTab(1);
        // The explorer lists only the two months that have sales, with credit before debit, while
        // the chart keeps the eleven empty months between them.
        const QList<ReportMonth> explored{{QStringLiteral("1402/01"), 100, 0}, {QStringLiteral("1403/01"), 200, 0}};
        QVERIFY(processEventsUntil(
            [&] { return f.explorer()->shownReport() && f.explorer()->shownReport()->months() == explored; }));
    }

    // Over more than a year the labels under the bars name only some of the months; a
    // touched bar's bubble names its month and year, in a phone's window and on the desktop,
    // and the two bubbles stand inside the chart, one clear of the other.
    void aTouchedBarsBubbleNamesItsMonthAndYear_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("390") << 390;
        QTest::newRow("1280") << 1280;
    }
    void aTouchedBarsBubbleNamesItsMonthAndYear() {
        QFETCH(int, width);
        ReportsPageKit f;
        ReportBarChart *chart = openTwoYearsChart(f, width);
        QVERIFY(chart);
        // The month is the index modulo 12 and the year moves on after twelve: 6 is Mehr 1402, 11
        // is Esfand 1402 and 12 is Farvardin 1403. Indexes 6 and 11 have no sales, so empty months
        // are covered too.
        const QList<QPair<int, QStringList>> touched{{0, {QStringLiteral("فروردین"), QStringLiteral("۱۴۰۲")}},
                                                     {6, {QStringLiteral("مهر"), QStringLiteral("۱۴۰۲")}},
                                                     {11, {QStringLiteral("اسفند"), QStringLiteral("۱۴۰۲")}},
                                                     {12, {QStringLiteral("فروردین"), QStringLiteral("۱۴۰۳")}}};
        for (const auto &[x, month] : touched) {
            const QRectF bar = chart->barRect(x, true);
            // One pixel above the base line works for every bar. For a month without sales the bar
            // has no height and the point lies outside it, so the touch has to be matched by the
            // month's column.
            chart->touch(QPointF(bar.center().x(), bar.bottom() - 1));
            QCOMPARE(chart->touchedIndex(), x);
            // On failure the message lists the text runs the chart really drew, which shows
            // whether the month or the year was lost.
            QVERIFY2(drawntexts::drawsTogether(chart, month),
                     qPrintable(QStringLiteral("%1 at %2: %3")
                                    .arg(month.join(u' '))
                                    .arg(x)
                                    .arg(drawntexts::drawnRuns(chart).join(u'|'))));
            // A touched month has one bubble for credit and one for debit, even when its amounts
            // are zero.
            const QRectF credit = chart->bubbleRect(x, true);
            const QRectF debit = chart->bubbleRect(x, false);
            QVERIFY(QRectF(chart->rect()).contains(credit) && QRectF(chart->rect()).contains(debit));
            QVERIFY(!credit.intersects(debit));
            QCOMPARE(chart->bubbleLines(x, true).first(), month.join(u' '));
        }
        saveWindowShot(f.screen.get(), QStringLiteral("reports-chart-bubble-%1").arg(width));
    }

    void chartTopsAtOneAndAFifthOfTheLargestMonth() {
        ReportsPageKit f;
        // In Toman these are 5000 in Farvardin and 2000 in Ordibehesht, the figures behind the
        // heights checked below.
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 50000, {}, QStringLiteral("2024-03-25T10:00:00")),
                              record(2, QStringLiteral("B1"), 20000, {}, QStringLiteral("2024-04-25T10:00:00"))};
        // 1 May comes after both sales, so a range ending now can hold them.
        f.clock.setNow(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
        f.summaryStatus = 500;
        awaitTask(f.ledgerService->pullAndMerge());
        f.open();
        QVERIFY(f.summaryLoaded());
        auto *chart = f.summaryPage()->findChild<ReportBarChart *>();
        QVERIFY(chart);
        // One and a fifth times 5000 is 6000, which leaves free space above the tallest bar.
        QCOMPARE(chart->axisTop(), 6000.0); // 5000 Toman in Farvardin
        // The largest bar reaches 1/1.2 of the plot's height.
        const QRectF largest = chart->barRect(0, true);
        // The plot is the chart's height less 8 pixels and the label band. The largest bar fills
        // 5000/6000 of it, compared within a hundredth of a pixel.
        QVERIFY(qAbs(largest.height() - (chart->height() - 8 - ReportBarChart::kLabelBand) / 1.2) < 0.01);
        // 2000 against 5000 Toman is two fifths.
        QCOMPARE(chart->barRect(1, true).height(), largest.height() * 2 / 5);
        // Twelve months of zeros still get a top of 100, because a top of zero would give the bars
        // no scale to be measured on.
        QCOMPARE(barChartTop(QList<MonthlyTotal>(12)), 100.0);
        // Month numbers start at 0, so 1 is Ordibehesht and 3 is Tir. 12 lies past the last month
        // and gives an empty label instead of reading out of bounds.
        QCOMPARE(ReportBarChart::monthLabel(1), QStringLiteral("ارد"));
        QCOMPARE(ReportBarChart::monthLabel(3), QStringLiteral("تیر"));
        QCOMPARE(ReportBarChart::monthLabel(12), QString());
        // Touching a bar picks its month; touching elsewhere clears it.
        chart->touch(largest.center());
        QCOMPARE(chart->touchedIndex(), 0);
        // The point near the top left corner belongs to no bar, and -1 means that no month is
        // touched.
        chart->touch(QPointF(1, 1));
        QCOMPARE(chart->touchedIndex(), -1);
    }

    void csvExportsFromTheScreen() {
        ReportsPageKit f;
        // The first buyer's name looks like a spreadsheet formula, so this export also shows that
        // the name is escaped on its way from the relations to the file.
        f.relations = QJsonArray{namedRelation(QStringLiteral("B9"), QStringLiteral("=1+2")),
                                 activeRelation(QStringLiteral("B1"))};
        f.ledger = QJsonArray{record(1, QStringLiteral("B9"), 50000,
                                     QJsonArray{installment(1, 20000, QStringLiteral("2024-04-01T08:00:00Z")),
                                                installment(2, 30000, QStringLiteral("2024-05-01T08:00:00Z"))},
                                     kToday),
                              record(2, QStringLiteral("B1"), 10000, {}, kToday)};
        // These figures differ from the ledger's 60000 rials on purpose: the income file has to
        // carry the server's summary. Neither divides evenly by ten, which brings out the
        // rounding.
        f.summary =
            QJsonObject{{QStringLiteral("overall_credit_rials"), 10007}, {QStringLiteral("overall_debit_rials"), 4}};
        f.open();
        QVERIFY(f.summaryLoaded());
        // File names are built from the range, so it is read from the page itself and not computed
        // again here.
        const DateRange range = f.screen->state().range;

        awaitTask(f.screen->runExport(E::transactionsCsv, ReportsTexts::tileTransactions));
        QCOMPARE(f.snack(), ReportsTexts::exportReady);
        const QStringList tx = f.dialogs.csvLines(csvFor(QStringLiteral("transactions"), range));
        QCOMPARE(tx.size(), 4); // header, two installments, one plain transaction
        // The search covers all lines, so the check doesn't depend on the order of the rows.
        QVERIFY(std::any_of(tx.begin(), tx.end(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("1,'=1+2,")); }));

        awaitTask(f.screen->runExport(E::installmentsCsv, ReportsTexts::tileInstallments));
        const QStringList installments = f.dialogs.csvLines(csvFor(QStringLiteral("installments"), range));
        // The ledger gives a transaction sold without a schedule its one implicit installment.
        QCOMPARE(installments.size(), 4);
        // A transaction without any installment has no row there.
        Transaction cash;
        // Built by hand and not through the ledger, so it keeps its empty list of installments.
        cash.id = 5;
        cash.counterpartyHash = QStringLiteral("H");
        // Only the header and its line feed remain after the three bytes of the byte-order mark
        // are cut off.
        QCOMPARE(QString::fromUtf8(buildInstallmentsReportCsvBytes({cash}, {}, {}).mid(3)),
                 kTransactionsCsvHeader + QLatin1Char('\n'));
        // The same transaction does get a row in the transactions file. The leading line feed ties
        // the 5 to the start of a row.
        QVERIFY(QString::fromUtf8(buildTransactionsCsvBytes({cash}, {}, {})).contains(QStringLiteral("\n5,")));

        awaitTask(f.screen->runExport(E::incomeExpenseCsv, ReportsTexts::tileIncome));
        const QStringList income = f.dialogs.csvLines(csvFor(QStringLiteral("income_expense"), range));
        QCOMPARE(income.size(), 2);
        // Rials become Toman by dropping the remainder: 10007 gives 1000, not 1001, and 4 gives 0,
        // which leaves a balance of 1000.
        QVERIFY2(income.at(1).endsWith(QStringLiteral(",1000,0,1000")), qPrintable(income.at(1)));
    }

    void csvCellsThatSpreadsheetsWouldRun_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cell");
        // A cell that a spreadsheet could take for a formula gets a leading apostrophe, which
        // makes it plain text.
        QTest::newRow("formula") << QStringLiteral("=1+2") << QStringLiteral("'=1+2");
        QTest::newRow("tab") << QStringLiteral("\tx") << QStringLiteral("'\tx");
        // A carriage return also forces the cell into quotes, and the apostrophe goes inside them,
        // since only there is it part of the value.
        QTest::newRow("carriage return") << QStringLiteral("\rx") << QStringLiteral("\"'\rx\"");
        // A leading minus is left alone when the whole cell is a plain number, so negative amounts
        // stay usable as numbers.
        QTest::newRow("plain negative number") << QStringLiteral("-12") << QStringLiteral("-12");
        QTest::newRow("plain negative fraction") << QStringLiteral("-12.5") << QStringLiteral("-12.5");
        QTest::newRow("minus and text") << QStringLiteral("-12x") << QStringLiteral("'-12x");
        QTest::newRow("minus alone") << QStringLiteral("-") << QStringLiteral("'-");
        // A point without digits after it doesn't count as a plain number, so this cell is
        // escaped.
        QTest::newRow("number without its fraction") << QStringLiteral("-12.") << QStringLiteral("'-12.");
        // A plus sign gets no such exception: even a plain number is escaped.
        QTest::newRow("plus number") << QStringLiteral("+12") << QStringLiteral("'+12");
    }
    void csvCellsThatSpreadsheetsWouldRun() {
        QFETCH(QString, name);
        QFETCH(QString, cell);
        // Its unchanged start day, 1 Farvardin 1403, supplies the date in the file name checked at
        // the end.
        ManualClock clock;
        Transaction t;
        t.id = 7;
        t.counterpartyName = name;
        t.counterpartyHash = QStringLiteral("H");
        const QByteArray bytes = buildTransactionsCsvBytes({t}, {}, {});
        // The row's id before the cell and the comma after it enclose the name, so the cell is
        // compared in full and stray characters on either side fail.
        QVERIFY2(QString::fromUtf8(bytes).contains(QStringLiteral("\n7,") + cell + QLatin1Char(',')),
                 qPrintable(QString::fromUtf8(bytes)));
        // A range without a start is named after today alone.
        QCOMPARE(exportFilename(QStringLiteral("transactions")), QStringLiteral("tessaro_transactions_14030101.csv"));
    }

    void pickedRangeCoversItsLastDay() {
        ReportsPageKit f;
        // Today is six days after the picked end, so the range's last day can't be mistaken for
        // the present.
        f.clock.setNow(QDateTime(QDate(2024, 5, 5), QTime(9, 0)));
        // 1403/02/10 is 29 April 2024.
        f.ledger = QJsonArray{record(31, QStringLiteral("B1"), 50000, {}, QStringLiteral("2024-04-29T10:00:00")),
                              record(32, QStringLiteral("B1"), 50000, {}, QStringLiteral("2024-04-30T00:00:00"))};
        // Gives the server export a row to deliver, since an export without content ends in an
        // error before anything is saved.
        f.exportBody = "local_id,counterparty_hash\n31,B1\n";
        awaitTask(f.ledgerService->pullAndMerge());
        f.open();
        // Record 31 falls in the middle of the last day and record 32 on the first moment after
        // it, so the two of them enclose the range's end from both sides.
        QVERIFY(f.screen->applyPickedRange(QDate(2024, 4, 20), QDate(2024, 4, 29)));
        QVERIFY(f.summaryLoaded());
        const DateRange range = f.screen->state().range;
        awaitTask(f.screen->runExport(E::transactionsCsv));
        // The name is written out in full here, which also fixes the order of the two dates, start
        // before end.
        const QStringList lines = f.dialogs.csvLines(QStringLiteral("tessaro_transactions_14030201_14030210.csv"));
        // The header and record 31; a third line would mean that midnight of the next day was let
        // in.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(1).startsWith(QStringLiteral("31,")));
        // The server's ledger export asks for the whole last day too.
        awaitTask(f.screen->runExport(E::serverLedgerCsv));
        // The last request is taken, so an earlier one to the same path can't be the one that is
        // checked.
        const RecordedRequest asked = f.server.requestsTo(kExportPath, "GET").last();
        // The value is fully decoded first because the colons of a timestamp may be
        // percent-encoded in the query.
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded),
                 range.endOfDay().toUTC().toString(Qt::ISODateWithMs));
        // The day's last millisecond, 23:59:59.999 at three and a half hours ahead of UTC, written
        // as a literal. The comparison above uses the range's own calculation and would pass along
        // with a mistake in it. The test therefore needs Tehran's time zone.
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded),
                 QStringLiteral("2024-04-29T20:29:59.999Z"));
    }

    void oneExportAtATime() {
        ReportsPageKit f;
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 50000, {}, kToday)};
        awaitTask(f.ledgerService->pullAndMerge());
        f.open();
        QVERIFY(f.summaryLoaded());
        // Must be set before the export starts, because the dialog looks at it once, when it is
        // asked.
        f.dialogs.hold = true;
        // Run detached because awaiting it here would never end: the export waits for the dialog,
        // and the dialog is released further down.
        runDetached(f.screen->runExport(E::transactionsCsv));
        QVERIFY(processEventsUntil([&] { return f.dialogs.requests.size() == 1; }));
        QVERIFY(f.screen->state().busy);
        // The tile is looked up on each pass, as the page may rebuild its content when the busy
        // state changes.
        QVERIFY(processEventsUntil([&] {
            auto *tile = f.summaryPage()->findChild<GlassCard *>(QStringLiteral("reportTile_2"));
            return tile && !tile->isEnabled();
        }));
        // A second tap does nothing.
        awaitTask(f.screen->runExport(E::installmentsCsv));
        // The second export returns while the first still holds the page, without asking for a
        // path.
        QCOMPARE(f.dialogs.requests.size(), 1);
        f.dialogs.release.fire();
        QVERIFY(processEventsUntil([&] { return !f.screen->state().busy; }));
        QCOMPARE(f.snack(), ReportsTexts::exportReady);
        // Checked again after the release, which shows that the refused export was not queued to
        // run later.
        QCOMPARE(f.dialogs.requests.size(), 1);
    }

    void emptyServerExportShowsItsError() {
        ReportsPageKit f;
        f.open();
        QVERIFY(f.summaryLoaded());
        // Emptied just before the export; the handler reads the field at the time of the request,
        // so the server now answers with no bytes.
        f.exportBody.clear();
        awaitTask(f.screen->runExport(E::serverLedgerCsv, ReportsTexts::tileLedger));
        // The expected text comes from the same error mapping the app uses, so a change of wording
        // needs no change here.
        QCOMPARE(f.snack(), mutationErrorMessage(StateError(QStringLiteral("export_empty"))));
        // The empty answer is noticed before the save dialog, so the user is never asked where to
        // put a file that won't exist.
        QVERIFY(f.dialogs.requests.isEmpty());
        // A failed export has to clear the busy state as well, or no later export could start.
        QVERIFY(!f.screen->state().busy);
    }

    void invoicesOfAnEmptyRangeSayNothing() {
        ReportsPageKit f;
        f.open();
        QVERIFY(f.summaryLoaded());
        awaitTask(f.screen->runExport(E::invoices));
        // Gives a late message the chance to appear, so that its absence below means something.
        QCoreApplication::processEvents();
        QVERIFY(!OverlayHost::of(f.screen.get())->currentSnackBar());
        QVERIFY(f.dialogs.requests.isEmpty());
    }

    // The period's invoices ask for their folder before anything is drawn, then show their
    // bar and cancel once they took a second. A cancel stops them and leaves nothing in the
    // chosen folder; left to run, they write every invoice there.
    void periodInvoicesShowProgressAndCancel_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("finished") << false;
    }
    void periodInvoicesShowProgressAndCancel() {
        QFETCH(bool, cancel);
        ReportsPageKit f;
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 50000, {}, kToday),
                              record(2, QStringLiteral("B1"), 60000, {}, kToday),
                              record(3, QStringLiteral("B1"), 70000, {}, kToday)};
        awaitTask(f.ledgerService->pullAndMerge());
        f.open();
        QVERIFY(f.summaryLoaded());
        // The document thread is held: no invoice can be drawn until it is let go.
        auto gate = std::make_shared<QSemaphore>();
        // The waiting task occupies the document thread, so drawing queued behind it can't start.
        // That keeps progress at 0 for as long as the test needs.
        pdf::startOnDocumentThread([gate] { gate->acquire(); });
        // A failed check returns early, and without this the thread would stay blocked. Being
        // declared after the kit, the guard runs before the kit's destructor. A second release
        // after the one below merely leaves a spare permit.
        const auto letGo = qScopeGuard([gate] { gate->release(); });
        runDetached(f.screen->runExport(E::invoices));
        // The folder is asked for while the document thread is still held, which proves that the
        // question comes before any drawing.
        QVERIFY(processEventsUntil([&] { return f.dialogs.folderAsks == 1; }));
        QVERIFY(f.screen->state().busy);
        QVERIFY(!f.screen->exportProgress()->isVisible());
        // Moves the manual clock by exactly the delay, so the bar is due without the test really
        // waiting a second.
        f.clock.advance(ReportsPageNotifier::kProgressDelay);
        QVERIFY(processEventsUntil([&] { return f.screen->exportProgress()->isVisible(); }));
        // Nothing could be drawn yet, so the bar has to start at zero.
        QCOMPARE(f.screen->exportProgress()->findChild<QProgressBar *>()->value(), 0);
        auto *cancelButton =
            f.screen->exportProgress()->findChild<QAbstractButton *>(QStringLiteral("reportsExportCancel"));
        QVERIFY(cancelButton && cancelButton->isVisible());
        // The picture is taken in one of the two data rows only, since both look the same at this
        // moment.
        if (const QString shots = qEnvironmentVariable("TESSARO_SCREENSHOTS"); !shots.isEmpty() && cancel)
            f.screen->grab().save(QDir(shots).filePath(QStringLiteral("reports_export_progress.png")));
        // Clicked before the gate opens, so the cancel always comes ahead of the first invoice and
        // the outcome doesn't depend on timing.
        if (cancel) cancelButton->click();
        gate->release();
        QVERIFY(processEventsUntil([&] { return !f.screen->state().busy; }));
        QCOMPARE(f.snack(), cancel ? ReportsTexts::exportCancelled : ReportsTexts::exportReady);
        QVERIFY(!f.screen->exportProgress()->isVisible());
        // Invoices go to a chosen folder, so the dialog for saving a single file must never have
        // been asked.
        QVERIFY(f.dialogs.requests.isEmpty());
        const QDir chosen(f.dialogs.dir.path());
        // Files and folders are both listed, so a stray file left beside the invoices' folder
        // fails the test too.
        const QStringList folders = chosen.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (cancel) {
            QVERIFY2(folders.isEmpty(), qPrintable(folders.join(u' ')));
            return;
        }
        // The three invoices go into one new folder inside the chosen one, not loose beside the
        // user's other files.
        QCOMPARE(folders.size(), 1);
        QVERIFY(folders.first().startsWith(kInvoicesFolderPrefix));
        const QDir folder(chosen.filePath(folders.first()));
        const QStringList invoices = folder.entryList(QDir::Files, QDir::Name);
        QCOMPARE(invoices.size(), 3);
        for (const QString &name : invoices) {
            // The marker "%PDF" opens every PDF file, so this tells a real document from an empty
            // or broken one.
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.readAll().startsWith("%PDF"), qPrintable(name));
        }
    }

    // The server's ledger export is made readable on a worker, never on the event loop's
    // thread, and saved as it was made readable.
    void serverCsvIsReadOffTheEventLoop() {
        ReportsPageKit f;
        QByteArray body = "local_id,counterparty_hash,type,amount_rials,transaction_date,status,installment_number,"
                          "installment_amount_rials,due_date,installment_status\n";
        // The day is 1 + i % 9 and stays between 1 and 9, so the fixed "0" before it always makes
        // a valid date: 8 gives 09 and 9 gives 01.
        for (int i = 1; i <= 200; ++i)
            body += QByteArray::number(i) + ",B1,credit,500000,2024-03-0" + QByteArray::number(1 + i % 9) +
                    "T08:00:00Z,synced,1,500000,2024-04-01T08:00:00Z,pending\n";
        f.exportBody = body;
        f.open();
        QVERIFY(f.summaryLoaded());
        awaitTask(f.screen->runExport(E::serverLedgerCsv));
        QCOMPARE(f.snack(), ReportsTexts::exportReady);
        // A null thread would differ from the current one as well, so the check below needs this
        // one first to prove that the reading took place.
        QVERIFY(report_exports::serverCsvReadOn());
        QVERIFY(report_exports::serverCsvReadOn() != QThread::currentThread());
        const DateRange range = f.screen->state().range;
        // The saved bytes are compared with the same conversion run here, so anything added or
        // changed between the worker and the file shows up.
        QCOMPARE(f.dialogs.written(csvFor(QStringLiteral("ledger_synced"), range)),
                 normalizeServerLedgerCsvBytes(body));
    }

    void periodPdfIsOfferedUnderItsName() {
        ReportsPageKit f;
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 50000, {}, kToday)};
        awaitTask(f.ledgerService->pullAndMerge());
        f.open();
        QVERIFY(f.summaryLoaded());
        awaitTask(f.screen->runExport(E::periodPdf));
        QCOMPARE(f.snack(), ReportsTexts::exportReady);
        QCOMPARE(f.dialogs.requests.size(), 1);
        // The dialog is offered a name with a single date, the clock's day, 1 Farvardin 1403.
        QCOMPARE(f.dialogs.requests.first().suggestedName, QStringLiteral("tessaro_report_14030101.pdf"));
        QVERIFY(f.dialogs.written(QStringLiteral("tessaro_report_14030101.pdf")).startsWith("%PDF"));
    }
    // The page at a desktop and a phone width; TESSARO_SCREENSHOTS names a folder to keep the
    // pictures in.
    void pageAtTwoWidths_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << 1280;
        QTest::newRow("phone") << 390;
    }
    void pageAtTwoWidths() {
        QFETCH(int, width);
        ReportsPageKit f;
        // 10 June lies after the last sale made below, so none of the sales is in the future.
        f.clock.setNow(QDateTime(QDate(2024, 6, 10), QTime(11, 0)));
        // Seven named buyers cover all the hashes the ledger uses, since i % 7 + 1 runs from 1 to
        // 7.
        for (int i = 1; i <= 7; ++i)
            f.relations.append(namedRelation(QStringLiteral("B%1").arg(i), QStringLiteral("خریدار %1").arg(i)));
        QJsonArray ledger;
        // The sales are three days apart, from 25 March to 2 June, and so spread over several
        // months. Amounts go from 150000 to 750000 rials, and each third sale has no schedule,
        // which puts both kinds of rows on the page.
        for (int i = 1; i <= 24; ++i)
            ledger.append(
                record(i, QStringLiteral("B%1").arg(i % 7 + 1), 150000 * (i % 5 + 1),
                       i % 3 ? QJsonArray{installment(1, 50000, QStringLiteral("2024-07-01T08:00:00Z"))} : QJsonArray{},
                       QDateTime(QDate(2024, 3, 22).addDays(3 * i), QTime(10, 0)).toString(Qt::ISODate)));
        f.ledger = ledger;
        f.summary = QJsonObject{
            {QStringLiteral("overall_credit_rials"), 42000000},  {QStringLiteral("overall_debit_rials"), 9000000},
            {QStringLiteral("accepted_credit_rials"), 30000000}, {QStringLiteral("accepted_debit_rials"), 4000000},
            {QStringLiteral("goods_profit_rials"), 2500000},     {QStringLiteral("net_settled_rials"), 26000000},
            {QStringLiteral("settled_installments"), 6}};
        awaitTask(f.ledgerService->pullAndMerge());
        f.open(width);
        // Only the height changes, so that more of the page fits into one picture.
        f.screen->resize(width, 1400);
        QVERIFY(f.summaryLoaded());
        QVERIFY(f.summaryPage()->findChild<QWidget *>(QStringLiteral("reportsPeriodSection")));
        const QString folder = qEnvironmentVariable("TESSARO_SCREENSHOTS");
        // Lets pending layout and paint events run, so the picture shows the finished page.
        QCoreApplication::processEvents();
        if (!folder.isEmpty())
            f.screen->grab().save(QDir(folder).filePath(QStringLiteral("reports_summary_%1.png").arg(width)));
        f.screen->setCurrentTab(1);
        QVERIFY(f.explorerLoaded());
        // All seven buyers have sales, but the explorer shows no more than five cards.
        QCOMPARE(f.inContent(QStringLiteral("reportUserCard")).size(), 5);
        // The explorer's page never scrolls sideways: its column fits the window.
        auto *body = f.explorer()->findChild<ResponsivePageBody *>(QStringLiteral("reportExplorerScroll"));
        QVERIFY(body);
        // Pending events run first, because the sizes are only right after layout. The scroll bar
        // must have nowhere to go, and the content must be no wider than the visible area.
        const auto fitsTheWidth = [&] {
            QCoreApplication::processEvents();
            QScrollArea *area = body->scrollArea();
            return area->horizontalScrollBar()->maximum() == 0 && area->widget()->width() <= area->viewport()->width();
        };
        // On failure the message gives the content's smallest possible width beside the visible
        // one, which shows how much too wide the column is.
        QVERIFY2(fitsTheWidth(), qPrintable(QStringLiteral("content %1 in %2")
                                                .arg(body->scrollArea()->widget()->minimumSizeHint().width())
                                                .arg(body->scrollArea()->viewport()->width())));
        QCoreApplication::processEvents();
        if (!folder.isEmpty())
            f.screen->grab().save(QDir(folder).filePath(QStringLiteral("reports_explorer_%1.png").arg(width)));
        f.page()->chooseKind(ReportKind::transactions);
        // The previous report can still be on show right after the choice, so the width is
        // measured only once the new kind has arrived.
        QVERIFY(processEventsUntil([&] { return f.explorer()->shownReport()->kind() == ReportKind::transactions; }));
        QVERIFY(fitsTheWidth());
        QCoreApplication::processEvents();
        if (!folder.isEmpty())
            f.screen->grab().save(QDir(folder).filePath(QStringLiteral("reports_explorer_rows_%1.png").arg(width)));
        // The other kinds lay out different rows, and each of them has to fit both widths on its
        // own.
        for (ReportKind kind : {ReportKind::installments, ReportKind::customers}) {
            f.page()->chooseKind(kind);
            QVERIFY(processEventsUntil([&] { return f.explorer()->shownReport()->kind() == kind; }));
            QVERIFY(fitsTheWidth());
        }
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the output of moc has to be included
// after it, at the very end.
TESSARO_TEST(ReportsScreenTest)
#include "reports_screen_test.moc"
