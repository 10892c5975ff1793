#include "core/utils/number_format.h"
#include "features/quick_transaction/data/quick_record_pages.h"
#include "features/quick_transaction/presentation/providers/quick_report_flow.h"
#include "features/quick_transaction/presentation/screens/quick_transaction_report_screen.h"
#include "features/quick_transaction/presentation/widgets/quick_report_texts.h"
#include "quick_records_kit.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/styled_text.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QChartView>

namespace {

const QString kList = QStringLiteral("/api/v1/sync/manual/transactions");

// Records served page by page; `repeat` answers every page with the first one and more to come.
struct PagedRecords {
    QList<QJsonObject> records;
    // While this is set the answers never say that the list has ended, so the reader itself has to
    // notice the repetition and stop.
    bool repeat = false;

    // Pages count from 1. With 250 records and a size of 100, page 3 starts at index 200 and holds
    // 50 records; has_more is true for page 2, as 200 < 250, and false for page 3, as 300 is past
    // the end.
    ScriptedResponse answer(const RecordedRequest &r) const {
        const int page = repeat ? 1 : r.query.queryItemValue(QStringLiteral("page")).toInt();
        const int size = r.query.queryItemValue(QStringLiteral("page_size")).toInt();
        QJsonArray items;
        for (qsizetype i = qsizetype(page - 1) * size; i < records.size() && items.size() < size; ++i)
            items.append(records[i]);
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("transactions"), items},
                        {QStringLiteral("has_more"), repeat || qsizetype(page) * size < records.size()}});
    }
};

// The name follows the id ("n24"), so a search text can pick records by id. The time is 09:00 on 1
// March 2024 plus one minute per id, which gives each id a time of its own: record 250 falls at
// 13:10. Without a folder the folder_id key is left out.
QJsonObject record(qint64 id, qint64 rials, const QString &type, std::optional<qint64> folder = std::nullopt) {
    QJsonObject r = QuickRecordsKit::record(id, QStringLiteral("n%1").arg(id), rials);
    r.insert(QStringLiteral("type"), type);
    r.insert(QStringLiteral("transaction_date"),
             QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(id * 60).toUTC().toString(Qt::ISODate));
    if (folder) r.insert(QStringLiteral("folder_id"), *folder);
    return r;
}

struct ReportFixture {
    ManualClock clock;
    QuickRecordsKit kit;
    // Shared with the server's handler, so a test can fill the records or switch `repeat` after
    // the route was set up, and the next request sees it.
    std::shared_ptr<PagedRecords> store = std::make_shared<PagedRecords>();
    QWidget window;
    QuickTransactionReportScreen *screen = nullptr;

    // Sets up the routes but does not open the screen, which leaves the test time to fill the
    // store.
    explicit ReportFixture(QJsonArray folders = {}) {
        kit.answerFolders(folders);
        std::shared_ptr<PagedRecords> s = store;
        kit.server.on("GET", kList, [s](const RecordedRequest &r) { return s->answer(r); });
    }
    bool open(std::optional<qint64> folderId = std::nullopt, int width = 720) {
        window.resize(width, 900);
        screen = new QuickTransactionReportScreen(kit.source(), folderId, &window);
        // The window has no layout to stretch the screen, so the screen gets its size here.
        screen->resize(width, 900);
        window.show();
        return settled();
    }
    // Looks at the loading flag alone. Call it once a load has begun, or it returns at once with
    // the old state.
    bool settled() {
        return processEventsUntil([this] { return !screen->notifier()->state().loading; });
    }
    const QuickReportState &state() const { return screen->notifier()->state(); }
    // The visible widget under the key (a rebuilt one is hidden until it is deleted).
    template<typename W>
    W *shown(const QString &key) const {
        QCoreApplication::processEvents(); // rebuilt widgets are shown by a queued call
        // isVisibleTo asks whether the widget would show if the screen did, so the answer does not
        // depend on the window really being on display.
        for (W *w : screen->findChildren<W *>(key))
            if (w->isVisibleTo(screen)) return w;
        return nullptr;
    }
    // Takes the first match, hidden or not, and gives an empty text when there is none.
    QString textOf(const QString &key) const {
        auto *t = screen->findChild<StyledText *>(key);
        return t ? t->text() : QString();
    }
    // Rows are found by the start of their object name, and hidden ones left over from a rebuild
    // are not counted.
    int recordRows() const {
        QCoreApplication::processEvents();
        int n = 0;
        for (QWidget *w : screen->findChildren<QWidget *>())
            if (w->objectName().startsWith(QStringLiteral("quick-report-tx-")) && w->isVisibleTo(screen)) ++n;
        return n;
    }
};

} // namespace

// The quick record report over the stand-in server.
class QuickReportScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPageIsReadAndEightRowsAreShown() {
        ReportFixture f;
        // 250 records at 100 a page make three requests, of 100, 100 and 50; the third answer says
        // that no more follow.
        for (int i = 1; i <= 250; ++i) f.store->records.append(record(i, 1000, QStringLiteral("credit")));
        QVERIFY(f.open());
        const QList<RecordedRequest> pages = f.kit.server.requestsTo(kList, "GET");
        QCOMPARE(pages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pages[i].query.queryItemValue(QStringLiteral("page")), QString::number(i + 1));
            QCOMPARE(pages[i].query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("100"));
        }
        QCOMPARE(f.state().records.size(), 250);
        // Eight rows are drawn although the state holds 250 records; the button below offers the
        // rest.
        QCOMPARE(f.recordRows(), 8);
        auto *more = f.shown<GlassFilledButton>(QStringLiteral("quick-report-show-all"));
        QVERIFY(more);
        QCOMPARE(more->label(), QStringLiteral("نمایش همه ۲۵۰ تراکنش"));

        // Past eight records the button stays; with two it goes.
        f.screen->notifier()->setQuery(QStringLiteral("n24")); // n24 and n240 to n249
        QCoreApplication::processEvents();
        // The list may have been rebuilt, so the button is looked up again rather than read
        // through the old pointer.
        more = f.shown<GlassFilledButton>(QStringLiteral("quick-report-show-all"));
        QVERIFY(more);
        QCOMPARE(more->label(), QStringLiteral("نمایش همه ۱۱ تراکنش"));
        f.screen->notifier()->setQuery(QStringLiteral("n25")); // n25 and n250
        QCoreApplication::processEvents();
        QCOMPARE(f.recordRows(), 2);
        QVERIFY(!f.shown<GlassFilledButton>(QStringLiteral("quick-report-show-all")));
        // The stored records are credits, so the debit filter leaves nothing and the empty view
        // appears.
        f.screen->notifier()->chooseType(QuickReportTypeFilter::debit);
        QCoreApplication::processEvents();
        QVERIFY(f.shown<QWidget>(QStringLiteral("quick-report-empty")));
    }

    // A folder id of -1 stands for none.
    void scopeFollowsTheFolderItWasOpenedWith_data() {
        QTest::addColumn<qint64>("opened");
        QTest::addColumn<qint64>("scope");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("matching");
        // A scope of 0 means records without a folder and is not the same as no scope: of the
        // three records only the first matches.
        QTest::newRow("no folder") << qint64(0) << qint64(0) << QuickReportTexts::unfiledScope << 1;
        // Folder 99 is not among the server's folders, so the report falls back to all records
        // instead of showing an empty scope.
        QTest::newRow("deleted folder") << qint64(99) << qint64(-1) << QuickReportTexts::allScope << 3;
        // Folder 7 lies in folder 5, so the record in 7 is counted along with the one in 5.
        QTest::newRow("folder and below") << qint64(5) << qint64(5) << QStringLiteral("پوشه خانه") << 2;
        QTest::newRow("all") << qint64(-1) << qint64(-1) << QuickReportTexts::allScope << 3;
    }
    void scopeFollowsTheFolderItWasOpenedWith() {
        QFETCH(qint64, opened);
        QFETCH(qint64, scope);
        QFETCH(QString, label);
        QFETCH(int, matching);
        ReportFixture f(
            {QuickRecordsKit::folder(5, QStringLiteral("خانه")), QuickRecordsKit::folder(7, QStringLiteral("قبض"), 5)});
        f.store->records = {record(1, 10, QStringLiteral("credit")), record(2, 10, QStringLiteral("credit"), 5),
                            record(3, 10, QStringLiteral("credit"), 7)};
        // A negative id is turned into no folder, while 0 is passed on as a real value.
        QVERIFY(f.open(opened < 0 ? std::nullopt : std::optional<qint64>(opened)));
        QCOMPARE(f.state().folderValue(), scope);
        QCOMPARE(f.state().scopeLabel(), label);
        QCOMPARE(f.textOf(QStringLiteral("quick-report-scope")), label);
        QCOMPARE(f.state().report().transactions.size(), matching);
        // Clearing the filters leaves every folder.
        f.screen->notifier()->clearFilters();
        QVERIFY(!f.state().folderScope);
    }

    void heroShowsTheBalance_data() {
        QTest::addColumn<qint64>("creditRials");
        QTest::addColumn<qint64>("debitRials");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("balance");
        QTest::newRow("balanced") << qint64(5000) << qint64(5000) << QuickReportScreenTexts::balanced
                                  << QStringLiteral("۰ تومان");
        // 25,000 - 5,000 = 20,000 rials, shown as 2,000 Toman at ten rials each.
        QTest::newRow("credit") << qint64(25000) << qint64(5000) << QuickReportScreenTexts::creditBalance
                                << QStringLiteral("۲٬۰۰۰ تومان");
        // 5,000 - 12,345 = -7,345 rials, or 734.5 Toman. The half is dropped, and the direction is
        // told by the status, not by a minus sign.
        QTest::newRow("debit") << qint64(5000) << qint64(12345) << QuickReportScreenTexts::debitBalance
                               << QStringLiteral("۷۳۴ تومان");
    }
    void heroShowsTheBalance() {
        QFETCH(qint64, creditRials);
        QFETCH(qint64, debitRials);
        ReportFixture f;
        f.store->records = {record(1, creditRials, QStringLiteral("credit")),
                            record(2, debitRials, QStringLiteral("debit"))};
        QVERIFY(f.open());
        QTEST(f.textOf(QStringLiteral("quick-report-status")), "status");
        QTEST(f.textOf(QStringLiteral("quick-report-balance")), "balance");
    }

    void currentMonthEndsOnTheMonthsLastDay_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        // 1403 is a leap year: Esfand has 30 days; 1402's has 29.
        QTest::newRow("esfand of a leap year") << QDate(2025, 2, 28) << QDate(2025, 2, 19) << QDate(2025, 3, 20);
        QTest::newRow("esfand of a common year") << QDate(2024, 2, 29) << QDate(2024, 2, 20) << QDate(2024, 3, 19);
        // Farvardin has 31 days and Mehr 30, so with the two Esfand rows the month lengths 29, 30
        // and 31 are covered.
        QTest::newRow("farvardin") << QDate(2024, 3, 24) << QDate(2024, 3, 20) << QDate(2024, 4, 19);
        QTest::newRow("mehr") << QDate(2024, 10, 1) << QDate(2024, 9, 22) << QDate(2024, 10, 21);
    }
    void currentMonthEndsOnTheMonthsLastDay() {
        QFETCH(QDate, today);
        ManualClock clock(QDateTime(today, QTime(15, 0)));
        // The range is worked out from the clock and the preset, so no api is given and nothing is
        // loaded. The clock has to be set before the preset is chosen.
        QuickReportNotifier n({}, std::nullopt);
        n.setPreset(QuickDatePreset::currentMonth);
        QTEST(n.state().rangeStart->date(), "first");
        QTEST(n.state().rangeEnd->date(), "last");
        // The end is kept as midnight at the start of the last day. The filter must take that
        // whole day in, as the next test shows with a record at 23:00.
        QCOMPARE(n.state().rangeEnd->time(), QTime(0, 0));
    }

    void lastNinetyDaysIncludesTodayAndEightyNineDaysBefore() {
        ManualClock clock(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
        QuickReportNotifier n({}, std::nullopt);
        n.setPreset(QuickDatePreset::last90Days);
        QuickTransaction oldest;
        // 89 days before 1 June is 4 March. Days count whole: 00:05 on 4 March is in, though it is
        // earlier in the day than the clock's 10:00, and 23:50 on 3 March is out. A record later
        // today is in as well, which makes two.
        oldest.transactionDate = QDateTime(QDate(2024, 6, 1).addDays(-89), QTime(0, 5));
        QuickTransaction tooOld;
        tooOld.transactionDate = QDateTime(QDate(2024, 6, 1).addDays(-90), QTime(23, 50));
        QuickTransaction today;
        today.transactionDate = QDateTime(QDate(2024, 6, 1), QTime(23, 0));
        QCOMPARE(QuickTransactionReport::build(n.state().filter(), {}, {oldest, tooOld, today}).transactions.size(), 2);
    }

    void customRangeNeedsBothDays() {
        QuickReportNotifier n({}, std::nullopt);
        n.setPreset(QuickDatePreset::currentMonth);
        const QuickReportState before = n.state();
        // A range whose end lies before its start is refused, and the earlier preset and range
        // stay as they were.
        QVERIFY(!n.pickCustomRange(QDate(2024, 5, 2), QDate(2024, 5, 1)));
        QCOMPARE(n.state(), before);
        QVERIFY(n.pickCustomRange(QDate(2024, 3, 20), QDate(2024, 4, 19)));
        QCOMPARE(n.state().preset, QuickDatePreset::custom);
        // 20 March to 19 April 2024 is exactly Farvardin 1403, so the label runs from day 1 to day
        // 31.
        QCOMPARE(n.state().customRangeLabel(), QStringLiteral("۱۴۰۳/۰۱/۰۱ تا ۱۴۰۳/۰۱/۳۱"));
    }

    void aRepeatingPageEndsInTheErrorAndRetryKeepsTheFilters() {
        ReportFixture f;
        f.store->records = {record(1, 100, QStringLiteral("credit")), record(2, 300, QStringLiteral("debit"))};
        QVERIFY(f.open());
        f.screen->notifier()->chooseType(QuickReportTypeFilter::debit);
        f.screen->notifier()->setPreset(QuickDatePreset::last90Days);
        f.screen->notifier()->setView(QuickReportView::charts);
        // A copy is needed: state() returns a reference that would follow the later changes.
        const QuickReportState chosen = f.state();

        f.store->repeat = true;
        f.screen->reload();
        QVERIFY(f.settled());
        QCOMPARE(f.state().error.value_or(QString()), kQuickPagingIncomplete);
        QCOMPARE(f.textOf(QStringLiteral("quick-report-error")), kQuickPagingIncomplete);
        // The first open sent one request, as its two records fit on one page. The bound therefore
        // allows the reload at most kQuickMaxPages requests.
        QVERIFY(f.kit.server.requestsTo(kList, "GET").size() < 2 + kQuickMaxPages);

        f.store->repeat = false;
        auto *retry = f.shown<GlassFilledButton>(QStringLiteral("quick-report-retry"));
        QVERIFY(retry);
        retry->tap();
        // Waiting for the loading flag alone could end before the retry has begun, so the error
        // has to be gone too.
        QVERIFY(processEventsUntil([&] { return !f.state().loading && !f.state().error; }));
        QCOMPARE(f.state().type, chosen.type);
        QCOMPARE(f.state().preset, chosen.preset);
        QCOMPARE(f.state().view, chosen.view);
        QVERIFY(f.shown<QWidget>(QStringLiteral("quick-report-charts")));
    }

    // At phone width in a right-to-left window: the months run from the right edge and the
    // average under the count is shown whole.
    void narrowChartsReadRightToLeft() {
        // The layout direction belongs to the whole application. The guard puts it back even when
        // a check below returns early, so later tests are not mirrored.
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
        ReportFixture f;
        // Twelve-digit amounts make the average long, which is what strains the card at a width of
        // 390.
        QJsonObject later = record(2, 987654321098, QStringLiteral("debit"));
        later.insert(QStringLiteral("transaction_date"),
                     QDateTime(QDate(2024, 5, 1), QTime(9, 0)).toUTC().toString(Qt::ISODate));
        f.store->records = {record(1, 123456789012, QStringLiteral("credit")), later};
        QVERIFY(f.open(std::nullopt, 390));
        QCoreApplication::processEvents();
        auto *average = f.shown<QWidget>(QStringLiteral("quick-report-count"));
        QVERIFY(average);
        // Without this flag the loop would pass even if no text with the average were found.
        bool averageShown = false;
        for (StyledText *t : average->findChildren<StyledText *>())
            if (t->text().startsWith(QuickReportScreenTexts::averagePrefix)) {
                averageShown = true;
                QVERIFY2(!t->isElided(), qPrintable(t->text()));
            }
        QVERIFY(averageShown);

        f.screen->notifier()->setView(QuickReportView::charts);
        auto *view = f.shown<QChartView>(QStringLiteral("quick-report-trend-chart"));
        QVERIFY(view);
        const QList<QAbstractAxis *> axes = view->chart()->axes(Qt::Horizontal);
        QCOMPARE(axes.size(), 1);
        const QList<QuickReportTrendPoint> trend = f.state().report().trend;
        // The records fall in Esfand 1402 and Ordibehesht 1403. Farvardin between them has no
        // records and gets no point.
        QCOMPARE(trend.size(), 2);
        // The axis places its categories from left to right, so for a right-to-left reader the
        // newest month must come first in the list, the reverse of the trend's order.
        const QStringList leftToRight{quick_report_charts::trendLabel(trend.last()),
                                      quick_report_charts::trendLabel(trend.first())};
        QCOMPARE(qobject_cast<QBarCategoryAxis *>(axes.first())->categories(), leftToRight);
    }

    // 23,200,000 Toman over 18 records: the average is rounded to the Toman, not cut.
    void averageIsRoundedToTheToman() {
        ReportFixture f;
        for (int i = 1; i <= 17; ++i) f.store->records.append(record(i, 12000000, QStringLiteral("debit")));
        f.store->records.append(record(18, 28000000, QStringLiteral("credit")));
        QVERIFY(f.open());
        // 17 x 12,000,000 + 28,000,000 = 232,000,000 rials. Debits and credits are added here, not
        // set against each other. Divided by 18 this is 1,288,888.9 Toman, so cutting would show
        // 888 at the end and rounding shows 889.
        QCOMPARE(f.state().report().creditRials + f.state().report().debitRials, 232000000);
        auto *card = f.shown<QWidget>(QStringLiteral("quick-report-count"));
        QVERIFY(card);
        QStringList texts;
        for (StyledText *t : card->findChildren<StyledText *>()) texts.append(t->text());
        QVERIFY2(texts.contains(QuickReportScreenTexts::averagePrefix + QStringLiteral("۱٬۲۸۸٬۸۸۹ تومان")),
                 qPrintable(texts.join(u'|')));
    }

    void chartsFollowTheTrend() {
        QList<QuickReportTrendPoint> eleven;
        for (int m = 1; m <= 11; ++m) eleven.append(QuickReportTrendPoint{1403, m, m * 10, 0});
        const QList<QuickReportTrendPoint> shown = quick_report_charts::shownTrend(eleven);
        // Of eleven months the last eight are shown, so the first is month 4.
        QCOMPARE(shown.size(), 8);
        QCOMPARE(shown.first().month, 4);
        // Even a tiny month gets an axis with some height: a value of 5 gives a top of 1.18.
        QCOMPARE(quick_report_charts::trendAxisTop({QuickReportTrendPoint{1403, 7, 5, 0}}), 1.18);
        // A bar's month is named, with its year.
        QCOMPARE(quick_report_charts::trendLabel(QuickReportTrendPoint{1403, 7, 0, 0}), QStringLiteral("مهر ۱۴۰۳"));
        QCOMPARE(quick_report_charts::trendLabel(QuickReportTrendPoint{1405, 9, 0, 0}), QStringLiteral("آذر ۱۴۰۵"));
        QCOMPARE(quick_report_charts::trendLabel(QuickReportTrendPoint{1404, 12, 0, 0}), QStringLiteral("اسفند ۱۴۰۴"));
        // With nothing on either side the share is 0 and does not divide by zero. One of eight is
        // 12.5 percent, which rounds up to 13.
        QCOMPARE(quick_report_charts::sharePercent(quick_report_charts::share(0, 0)), 0);
        QCOMPARE(quick_report_charts::sharePercent(quick_report_charts::share(1, 8)), 13);
    }
};

TESSARO_TEST(QuickReportScreenTest)
#include "quick_report_screen_test.moc"
