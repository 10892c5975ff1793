/*
 * Exercises the report explorer tab through the whole reports page, and some of its helper
 * functions directly. The page tests put sales, relations or quick records into the kit, open the
 * page, switch to tab 1 and wait for the explorer. Typing, choosing a kind or clicking a link
 * changes the page's state, and the shown report, user cards and rows follow from it. The kind
 * cards keep reports of their own, which the search leaves alone. As changes arrive through the
 * event loop, most checks wait for a condition first.
 */
#include "reports_page_kit.h"

#include "core/utils/number_format.h"
#include "features/seller/presentation/providers/report_exports.h"
#include "features/seller/presentation/reports_texts.h"
#include "features/seller/presentation/widgets/report_charts.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/window_shot.h"

#include <QAbstractButton>
#include <QTest>

using namespace reportstest;

namespace {

// `count` buyers B1…, each with one sale; a larger number sells more, so the order of the
// user cards is known.
QJsonArray buyers(int count, QJsonArray *relations) {
    QJsonArray ledger;
    for (int i = 1; i <= count; ++i) {
        const QString hash = QStringLiteral("B%1").arg(i);
        relations->append(namedRelation(hash, QStringLiteral("خریدار %1").arg(i)));
        ledger.append(record(i, hash, 10000 * i, {}, QStringLiteral("2024-03-20T08:00:00")));
    }
    return ledger;
}

// The ids run on from `from`: quickRecords(200, 100) gives 200 to 299. Name and amount are the
// same throughout, so two pages differ by their ids alone.
QJsonArray quickRecords(qint64 from, int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) out.append(quickRecord(from + i, QStringLiteral("شخص"), 1000));
    return out;
}

} // namespace

// The report explorer tab of the reports page.
class ReportExplorerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cardCountsIgnoreTheSearch() {
        ReportsPageKit f;
        f.ledger = buyers(3, &f.relations);
        f.open();
        f.screen->setCurrentTab(1);
        QVERIFY(f.explorerLoaded());
        QCOMPARE(f.explorer()->cardReports().size(), 6);
        QCOMPARE(f.explorer()->cardReports().at(1).entries().size(), 3);
        // A search keeps the kind cards as they are; it only replaces the chosen report. (Once
        // the quick records and the contacts' names are in: they make the cards again.)
        QVERIFY(processEventsUntil([&] {
            return !f.container.read(reportQuickRecordsProvider).isLoading() &&
                   f.explorer()->shownReport()->entries().first().party.startsWith(QStringLiteral("خریدار"));
        }));
        QCoreApplication::processEvents();
        // A QPointer turns null when its widget is deleted. The check after the search therefore
        // shows that the very same grid survived, not that a new one took its place.
        QPointer<QWidget> grid;
        for (QWidget *w : f.explorer()->findChildren<QWidget *>(QStringLiteral("reportKindGrid")))
            if (!w->isHidden()) grid = w;
        QVERIFY(grid);
        f.explorer()->searchField()->lineEdit()->setFocus();
        // Goes through the line edit as a user would; the state's query is waited for, since it
        // need not change with the key press itself.
        QTest::keyClicks(f.explorer()->searchField()->lineEdit(), QStringLiteral("zzz"));
        QVERIFY(processEventsUntil([&] { return f.page()->state().query == QStringLiteral("zzz"); }));
        QCOMPARE(f.explorer()->shownReport()->entries().size(), 0);
        QCOMPARE(f.explorer()->cardReports().at(0).entries().size(), 3);
        QCOMPARE(f.explorer()->cardReports().at(1).entries().size(), 3);
        QCOMPARE(f.inContent<StyledText>(QStringLiteral("reportNoRecords")).size(), 1);
        // Lets pending events run before the grid is checked, so that a rebuild still in the queue
        // can come to light.
        QCoreApplication::processEvents();
        QVERIFY(grid && !grid->isHidden());
        // A report without entries cannot be exported.
        QVERIFY(!f.inContent<AppButton>(QStringLiteral("reportPdfButton")).first()->isEnabled());
        // The search matches the party case-insensitively.
        f.page()->setQuery(QStringLiteral("خریدار 2"));
        // Of the names ending in 1, 2 and 3 only the second contains the query, so one entry is
        // left.
        QVERIFY(processEventsUntil([&] { return f.explorer()->shownReport()->entries().size() == 1; }));
    }

    void summaryShowsFiveUsersAndLinksToAll() {
        ReportsPageKit f;
        f.ledger = buyers(7, &f.relations);
        f.open();
        f.screen->setCurrentTab(1);
        QVERIFY(f.explorerLoaded());
        // Seven buyers, but the summary stops at five cards; the link names the full count in
        // Persian digits.
        QCOMPARE(f.inContent(QStringLiteral("reportUserCard")).size(), 5);
        const QList<TextActionButton *> all = f.inContent<TextActionButton>(QStringLiteral("reportSeeAllUsers"));
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first()->text(), QStringLiteral("مشاهده همه ۷ کاربر"));
        all.first()->click();
        QVERIFY(processEventsUntil([&] { return f.page()->state().kind == ReportKind::customers; }));
        // All seven fit in the first batch of the customers kind, which shows cards and no
        // transaction rows.
        QVERIFY(processEventsUntil([&] { return f.inContent(QStringLiteral("reportUserCard")).size() == 7; }));
        QVERIFY(f.inContent(QStringLiteral("reportRow")).isEmpty());
    }

    void customersPageThroughTheirCards() {
        ReportsPageKit f;
        f.ledger = buyers(45, &f.relations);
        f.open();
        f.screen->setCurrentTab(1);
        QVERIFY(f.explorerLoaded());
        f.page()->chooseKind(ReportKind::customers);
        // The cards come in batches of 20: 20, then 40, then the remaining 5 make 45. Each round
        // clicks the button for the next one, and with the last batch the button is gone.
        for (int expected : {20, 40, 45}) {
            QVERIFY(
                processEventsUntil([&] { return f.inContent(QStringLiteral("reportUserCard")).size() == expected; }));
            const QList<TextActionButton *> more = f.inContent<TextActionButton>(QStringLiteral("reportShowMore"));
            QCOMPARE(more.size(), expected < 45 ? 1 : 0);
            if (!more.isEmpty()) more.first()->click();
        }
        // The customer card counts users and says it is a summary.
        QCOMPARE(f.explorer()->cardReports().at(5).parties(), 45);
    }

    // The two ways in which paging through the quick records is given up, each with its own
    // message.
    void quickRecordsFailures_data() {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QString>("message");
        QTest::newRow("the same page again") << true << kQuickPagingIncomplete;
        QTest::newRow("more than 4000") << false << kQuickReportTooLarge;
    }
    void quickRecordsFailures() {
        QFETCH(bool, repeat);
        QFETCH(QString, message);
        ReportsPageKit f;
        // Each reply claims that more follows, so the paging can end only by the loader's own
        // limits. With `repeat` the ids 1 to 100 come back every time; without it page 3 gives 300
        // to 399, which no other page repeats.
        f.quickPage = [repeat](int page) {
            return QJsonObject{{QStringLiteral("transactions"), quickRecords(repeat ? 1 : page * 100, 100)},
                               {QStringLiteral("has_more"), true}};
        };
        f.open();
        f.screen->setCurrentTab(1);
        f.page()->chooseKind(ReportKind::quick);
        QVERIFY(processEventsUntil([&] { return !f.inContent(QStringLiteral("reportExplorerFailure")).isEmpty(); }));
        auto *failure = f.inContent(QStringLiteral("reportExplorerFailure")).first();
        QCOMPARE(failure->findChild<StyledText *>()->text(), message);
        QVERIFY(failure->findChild<QAbstractButton *>(QStringLiteral("reportExplorerRetry")));
        // A repeated page is noticed at the second request. Otherwise 40 pages of 100 records
        // reach the limit of 4000 while more are still announced, and no further page is asked
        // for.
        QCOMPARE(f.server.countOf(kQuickPath, "GET"), repeat ? 2 : 40);
        // The grid counts no quick records meanwhile (it may still be building from the ledger).
        QVERIFY(processEventsUntil([&] { return f.explorer()->cardReports().size() > 2; }));
        QCOMPARE(f.explorer()->cardReports().at(2).entries().size(), 0);
    }

    void quickKindCountsManualNames() {
        ReportsPageKit f;
        f.quickPage = [](int) {
            QJsonArray records{quickRecord(1, QStringLiteral("علی"), 5000), quickRecord(2, QStringLiteral("علی"), 7000),
                               quickRecord(3, QStringLiteral("رضا"), 1000)};
            return QJsonObject{{QStringLiteral("transactions"), records}, {QStringLiteral("has_more"), false}};
        };
        f.open();
        f.screen->setCurrentTab(1);
        f.page()->chooseKind(ReportKind::quick);
        QVERIFY(processEventsUntil(
            [&] { return f.explorer()->shownReport() && f.explorer()->shownReport()->entries().size() == 3; }));
        // The party count goes by name here: two records of one name and one of another make two
        // parties, though all three rows are listed.
        QCOMPARE(f.explorer()->shownReport()->parties(), 2);
        QVERIFY(f.inContent(QStringLiteral("reportUserCard")).isEmpty());
        QCOMPARE(f.inContent(QStringLiteral("reportRow")).size(), 3);
    }

    void trendStripIsEightyAMonth() {
        // 15 months at 80 each give 1200. One month would give 80 and is raised to the least width
        // of 300; 400 months would give 32000 and are cut to 20000.
        QCOMPARE(trendStripWidth(15), 1200);
        QCOMPARE(trendStripWidth(1), 300);
        QCOMPARE(trendStripWidth(400), 20000);
        QList<ReportMonth> months;
        for (int i = 1; i <= 15; ++i) months.append(ReportMonth{QStringLiteral("1402/%1").arg(i), 10.0 * i, 1});
        QCOMPARE(ReportTrendChart(months).width(), 1200);
        // A range of 15 months in the page.
        ReportsPageKit f;
        QJsonArray ledger;
        // One sale on the 5th of each month from January 2023 to March 2024. Each falls into a
        // Jalali month of its own, from Dey 1401 to Esfand 1402, which makes 15.
        for (int m = 0; m < 15; ++m)
            ledger.append(record(m + 1, QStringLiteral("B1"), 10000, {},
                                 QDateTime(QDate(2023, 1, 5).addMonths(m), QTime(10, 0)).toString(Qt::ISODate)));
        f.ledger = ledger;
        // Puts the present after the end of the picked range, so the whole range lies in the past.
        f.clock.setNow(QDateTime(QDate(2024, 4, 1), QTime(10, 0)));
        f.open();
        f.screen->setCurrentTab(1);
        // The range also reaches into Farvardin 1403, a sixteenth month. It has no sale and adds
        // nothing to the strip, which stays at 15 * 80 = 1200.
        QVERIFY(f.screen->applyPickedRange(QDate(2023, 1, 1), QDate(2024, 3, 31)));
        QVERIFY(processEventsUntil(
            [&] { return !f.inContent<ReportTrendChart>(QStringLiteral("reportTrendChart")).isEmpty(); }));
        QCOMPARE(f.inContent<ReportTrendChart>(QStringLiteral("reportTrendChart")).first()->width(), 1200);
    }

    void reportPdfIsSavedUnderTheKindAndTheFirstDay() {
        ReportsPageKit f;
        f.ledger = buyers(2, &f.relations);
        f.open();
        f.screen->setCurrentTab(1);
        QVERIFY(f.explorerLoaded());
        f.page()->chooseKind(ReportKind::transactions);
        // The report of the chosen kind has to be in place before the button is pressed, or the
        // export could still take the earlier one.
        QVERIFY(processEventsUntil([&] { return f.explorer()->shownReport()->kind() == ReportKind::transactions; }));
        // Holds the save dialog open, so that the exporting state and the busy button can be seen
        // before the file is written; release.fire() lets the export go on.
        f.dialogs.hold = true;
        f.inContent<AppButton>(QStringLiteral("reportPdfButton")).first()->press();
        QVERIFY(processEventsUntil([&] { return f.dialogs.requests.size() == 1; }));
        QVERIFY(f.page()->state().exporting);
        QVERIFY(processEventsUntil([&] {
            // Looked up anew on each pass, since the content may be built again while the export
            // runs.
            const auto buttons = f.inContent<AppButton>(QStringLiteral("reportPdfButton"));
            return !buttons.isEmpty() && buttons.first()->isLoading();
        }));
        f.dialogs.release.fire();
        QVERIFY(processEventsUntil([&] { return !f.page()->state().exporting; }));
        // The number in the name is the local midnight of the first day, 20 March 2024, in
        // milliseconds since the epoch.
        const QString name = QStringLiteral("tessaro_transactions_%1.pdf")
                                 .arg(QDateTime(QDate(2024, 3, 20), QTime(0, 0)).toMSecsSinceEpoch());
        QCOMPARE(f.dialogs.requests.first().suggestedName, name);
        // A PDF file begins with these four bytes, so this tells a real document from an empty or
        // wrong one.
        QVERIFY(f.dialogs.written(name).startsWith("%PDF"));
    }

    // Users by the size of their net, the larger first, equal nets in the order they first
    // appear; a line without a key is grouped by its name; each group keeps its lines' order.
    void usersAreGroupedByTheirNet() {
        // Builds a line from just the fields that the grouping looks at; a debit keeps a positive
        // amount and is told apart by the flag.
        const auto line = [](const QString &party, const QString &key, double amount, bool credit) {
            ReportEntry e;
            e.party = party;
            e.partyKey = key;
            e.amount = amount;
            e.isCredit = credit;
            return e;
        };
        const QList<ReportEntry> lines = {
            line(QStringLiteral("a"), QStringLiteral("h1"), 100, true),
            line(QStringLiteral("b"), QStringLiteral("h2"), 300, false),
            line(QStringLiteral("x"), QString(), 50, true),
            line(QStringLiteral("a2"), QStringLiteral("h1"), 350, false),
            line(QStringLiteral("c"), QStringLiteral("h3"), 300, true),
            line(QStringLiteral("x"), QString(), 20, true),
        };
        const QList<QList<ReportEntry>> groups = groupByParty(lines);
        QStringList shape;
        for (const QList<ReportEntry> &group : groups) {
            QStringList names;
            for (const ReportEntry &e : group) names.append(e.party);
            shape.append(names.join(u','));
        }
        // The nets are 100 - 350 = -250 for h1, -300 for h2, 300 for h3 and 50 + 20 = 70 for x. By
        // size b and c tie at 300 and b came first; a and a2 follow with 250 because they share a
        // key, and x comes last.
        QCOMPARE(shape, (QStringList{"b", "c", "a,a2", "x,x"}));
        QVERIFY(groupByParty({}).isEmpty());
    }

    // A contact is found by its user hash as well as its own id, and its name only fills a gap: a
    // name the transaction already has is kept.
    void namelessTransactionsTakeTheirContactsNames() {
        Transaction nameless;
        nameless.counterpartyHash = QStringLiteral("U1");
        Transaction placeholder;
        placeholder.counterpartyHash = QStringLiteral("H2");
        placeholder.counterpartyName = QStringLiteral("کاربر");
        Transaction named;
        named.counterpartyHash = QStringLiteral("H1");
        named.counterpartyName = QStringLiteral("رضا");
        domain::Contact first;
        first.hashId = QStringLiteral("H1");
        first.userHash = QStringLiteral("U1");
        first.name = QStringLiteral(" علی ");
        domain::Contact second;
        second.hashId = QStringLiteral("H2");
        second.name = QStringLiteral("مشتری");
        const QList<Transaction> out = withContactNames({nameless, placeholder, named}, {first, second});
        // U1 is the first contact's user hash, not its id. The blanks around the contact's name
        // are trimmed off.
        QCOMPARE(out.at(0).counterpartyName, std::optional<QString>(QStringLiteral("علی")));
        // H2 does match the second contact, yet the transaction's general word stays; H1 likewise
        // keeps its own name against that of its contact.
        QCOMPARE(out.at(1).counterpartyName, std::optional<QString>(QStringLiteral("کاربر")));
        QCOMPARE(out.at(2).counterpartyName, std::optional<QString>(QStringLiteral("رضا")));
        // Without contacts the list stays as it is.
        QCOMPARE(withContactNames({nameless}, {}).at(0).counterpartyName, std::nullopt);
    }

    // The six kind cards at a phone's width and on the desktop, in the application's fonts:
    // titles and hints whole, nothing over anything else. (Last: the fonts stay for the run.)
    void kindCardsFitTheirWindow_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("390") << 390;
        QTest::newRow("1280") << 1280;
    }
    void kindCardsFitTheirWindow() {
        QFETCH(int, width);
        // Comes before the page is built, so that its widgets are measured in the application's
        // fonts from the start.
        layoutcheck::useApplicationLook();
        ReportsPageKit f;
        f.ledger = buyers(3, &f.relations);
        f.open(width);
        f.screen->resize(width, 844);
        f.screen->setCurrentTab(1);
        QVERIFY(f.explorerLoaded());
        QWidget *grid = nullptr;
        // More than one grid may carry this name, so the one that counts is the one visible within
        // the screen; the wait covers a grid that is still being built.
        QVERIFY(processEventsUntil([&] {
            for (QWidget *w : f.explorer()->findChildren<QWidget *>(QStringLiteral("reportKindGrid")))
                if (w->isVisibleTo(f.screen.get())) grid = w;
            return grid != nullptr;
        }));
        // Positions are final only after the layout has settled; both the picture and the search
        // for faults depend on that.
        layoutcheck::settleLayout();
        saveWindowShot(f.screen.get(), QStringLiteral("report-explorer-%1").arg(width));
        const QStringList found = layoutcheck::faults(grid);
        // Prints every fault found, one to a line, so a single run shows them all.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

TESSARO_TEST(ReportExplorerTest)
#include "report_explorer_test.moc"
