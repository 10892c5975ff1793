/*
 * Checks the credit screens and the peer assessment sheet by what a user would see: texts,
 * colours, enabled buttons, notices and the requests sent. Apart from the policy page and month
 * label tests, a test scripts the server's replies first, builds a screen over the fixture's
 * container, and pumps the event loop until a named widget appears. Delayed replies are released
 * by advancing the fixture's manual clock, which works only once the request has reached the
 * server. The sheet's task ends when the sheet closes, so tests that open it drive the task in the
 * background. The last slot saves pictures and skips itself unless a folder is given.
 */
#include "credit_fixture.h"

#include "app/app_router.h"
#include "app/application_fonts.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/providers/app_container.h"
#include "core/sync/page_sync.h"
#include "features/credit/domain/credit_scoring_policy_content.h"
#include "features/credit/presentation/credit_texts.h"
#include "features/credit/presentation/providers/credit_flows.h"
#include "features/credit/presentation/screens/credit_events_screen.h"
#include "features/credit/presentation/screens/credit_score_screen.h"
#include "features/credit/presentation/screens/credit_scoring_policy_screen.h"
#include "features/credit/presentation/widgets/credit_event_row.h"
#include "features/credit/presentation/widgets/peer_assessment_sheet.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/score_gauge.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"
#include "support/widgets/gauge_check.h"
#include "support/widgets/layout_check.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace credittest;

namespace {

// Finds the first descendant of that type and name which is not hidden inside root, passing over
// hidden ones with the same name. The root itself is not searched. Null means nothing matched,
// which tests also use to assert that a widget is absent.
template<typename W = QWidget>
W *visible(QWidget *root, const QString &name) {
    for (W *w : root->findChildren<W *>(name))
        if (w->isVisibleTo(root)) return w;
    return nullptr;
}

// A missing or hidden text gives an empty string, so comparing the result with a non-empty text
// also proves that the widget is on view.
QString textOf(QWidget *root, const QString &name) {
    auto *text = visible<StyledText>(root, name);
    return text ? text->text() : QString();
}

// Null while no notice is showing, so tests can wait for it to become non-null or assert that none
// came.
GlassSnackBar *snack(QWidget *window) { return OverlayHost::of(window)->currentSnackBar(); }

// Each event's delta equals its index: the first is 0 and the rest are rises.
QJsonArray events(int count) {
    QJsonArray list;
    for (int i = 0; i < count; ++i) list.append(creditEvent(QStringLiteral("رویداد %1").arg(i), i));
    return list;
}

// The item count is independent of the totals, so a page can carry 10 rows while claiming 23 in
// all over 3 pages.
QJsonObject eventsPage(int page, int total, int totalPages, int items) {
    return QJsonObject{{QStringLiteral("items"), events(items)},
                       {QStringLiteral("page"), page},
                       {QStringLiteral("page_size"), 10},
                       {QStringLiteral("total"), total},
                       {QStringLiteral("total_pages"), totalPages}};
}

// A screen shown as its own window over the fixture's registry.
template<typename S>
std::unique_ptr<S> shown(std::unique_ptr<S> screen, int width = 1280) {
    // Sized before it is shown, so the first layout already has the wanted width. Callers declare
    // the result after the fixture, so the screen is destroyed before the container it points to.
    screen->resize(width, 900);
    screen->show();
    return screen;
}

// Pumps events until the named widget is visible and returns false if it never is, so callers wrap
// it in QVERIFY. Pick a name that appears only in the state being waited for; the same name in an
// earlier state would end the wait too soon.
bool settle(QWidget *root, const QString &name) {
    return processEventsUntil([&] { return visible(root, name) != nullptr; });
}

} // namespace

// The credit pages and the peer assessment sheet over a stand-in credit service.
class CreditScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scorePage_data() {
        QTest::addColumn<bool>("seller");
        QTest::newRow("buyer") << false;
        QTest::newRow("seller") << true;
    }
    void scorePage() {
        QFETCH(bool, seller);
        // The role is written through the shared pointer before the screen exists, so the first
        // read of the seller provider already sees it.
        CreditFixture f;
        *f.seller = seller;
        // Starts from deltas 0 to 6, then replaces the first two with -15 and 0. The five visible
        // rows are therefore -15, 0, 2, 3 and 4, with the two cases of interest on top.
        QJsonArray list = events(7);
        list.replace(0, creditEvent(QStringLiteral("تأخیر"), -15));
        list.replace(1, creditEvent(QStringLiteral("بی‌اثر"), 0));
        f.server.on("GET", kScorePath,
                    ScriptedResponse::json(scoreBody(
                        430, QStringLiteral("C2"),
                        QJsonArray{QJsonObject{{QStringLiteral("score"), 430},
                                               {QStringLiteral("month_label"), CreditTexts::currentMonthLabel}}},
                        list)));
        auto screen = shown(std::make_unique<CreditScoreScreen>(&f.container));
        QVERIFY(settle(screen.get(), QStringLiteral("creditBody")));
        QCOMPARE(visible<ScoreGauge>(screen.get(), QStringLiteral("creditGauge"))->displayScore(), 430);
        // The C cell is filled; the others show their colour faded.
        QCOMPARE(visible(screen.get(), QStringLiteral("gradeCell-C"))->property("fill").value<QColor>().rgba(),
                 0xFFF39C12u);
        for (const char *letter : {"E", "D", "B", "A"}) {
            const QColor fill = visible(screen.get(), QStringLiteral("gradeCell-") + QLatin1String(letter))
                                    ->property("fill")
                                    .value<QColor>();
            // The tolerance absorbs colour rounding: 0.12 held in 8 bits is 31/255, about 0.1216.
            QVERIFY(qAbs(fill.alphaF() - 0.12) < 0.01);
        }
        // One history point: one label under a chart.
        QCOMPARE(visible(screen.get(), QStringLiteral("historyChart"))->property("labels").toStringList(),
                 QStringList{CreditTexts::currentMonthShort});
        // Seven events show five; the first two are a fall and a zero.
        QList<CreditEventRow *> rows;
        // The rows come back in child order, so at(0) is the first event as long as the page adds
        // them in list order. The size check that follows also guards the at() calls, since a
        // failed QCOMPARE leaves the function.
        for (auto *row : screen->findChildren<CreditEventRow *>())
            if (row->isVisibleTo(screen.get())) rows.append(row);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0)->delta()->text(), QStringLiteral("-۱۵"));
        QCOMPARE(rows.at(0)->delta()->textStyle().color.rgba(), CreditTexts::kRed);
        QVERIFY(!rows.at(0)->icon()->property("rising").toBool());
        // Zero counts as a rise: it gets a plus sign, the green colour and the rising icon. Only a
        // delta below zero turns red.
        QCOMPARE(rows.at(1)->delta()->text(), QStringLiteral("+۰"));
        QCOMPARE(rows.at(1)->delta()->textStyle().color.rgba(), CreditTexts::kGreen);
        QVERIFY(rows.at(1)->icon()->property("rising").toBool());
        QVERIFY(visible(screen.get(), QStringLiteral("allEvents")));
        // A seller has the report and the policy; a buyer the advanced inquiry too.
        QVERIFY(visible(screen.get(), QStringLiteral("creditPdfButton")));
        QVERIFY(visible(screen.get(), QStringLiteral("creditPolicyButton")));
        // Compares presence with the role, so one line covers both rows: the button must exist for
        // the buyer and must be missing for the seller.
        QCOMPARE(visible(screen.get(), QStringLiteral("creditInquiryButton")) != nullptr, !seller);
    }

    // The gauge's figures («A1», «۷۴۲», the label, «از ۹۰۰») stand off its arc in a phone's
    // window as on the desktop, with nothing drawn under «از ۹۰۰».
    void theGaugesFiguresStayOffItsArc_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desktop") << 1280;
    }
    void theGaugesFiguresStayOffItsArc() {
        QFETCH(int, width);
        // The application's look is applied before the screen is built, because the room the
        // figures take depends on the font they are drawn in.
        layoutcheck::useApplicationLook();
        CreditFixture f;
        f.server.on("GET", kScorePath, ScriptedResponse::json(scoreBody(742, QStringLiteral("A1"))));
        auto screen = shown(std::make_unique<CreditScoreScreen>(&f.container), width);
        QVERIFY(settle(screen.get(), QStringLiteral("creditGauge")));
        // A widget can be visible before its geometry is final, so the layout is settled before
        // anything is measured.
        layoutcheck::settleLayout();
        auto *gauge = visible<ScoreGauge>(screen.get(), QStringLiteral("creditGauge"));
        QCOMPARE(gauge->gradeText()->text(), QStringLiteral("A1"));
        QCOMPARE(gauge->scoreText()->text(), QStringLiteral("۷۴۲"));
        // The check returns one text per fault and an empty list when there is none. Joining them
        // puts every fault into the failure message at once.
        const QStringList faults = gaugecheck::faults(*gauge);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void scorePageWithoutEventsOrHistory() {
        CreditFixture f;
        // Score 0 with no grade stands for an account without a result. The page then shows 550 on
        // the gauge and selects the B cell, instead of an empty gauge at zero.
        f.server.on("GET", kScorePath, ScriptedResponse::json(scoreBody(0, QString())));
        auto screen = shown(std::make_unique<CreditScoreScreen>(&f.container), 390);
        QVERIFY(settle(screen.get(), QStringLiteral("creditBody")));
        QCOMPARE(textOf(screen.get(), QStringLiteral("noEvents")), CreditTexts::noEvents);
        QCOMPARE(textOf(screen.get(), QStringLiteral("noHistory")), CreditTexts::noHistory);
        QVERIFY(visible(screen.get(), QStringLiteral("allEvents")));
        QCOMPARE(visible<ScoreGauge>(screen.get(), QStringLiteral("creditGauge"))->displayScore(), 550);
        QCOMPARE(visible(screen.get(), QStringLiteral("gradeCell-B"))->property("selected").toBool(), true);
        // The refresh returns to the placeholder, then to the data.
        f.server.on("GET", kScorePath,
                    ScriptedResponse::json(scoreBody(700, QString())).after(std::chrono::seconds(1)));
        // The new reply is registered before the refresh, so the second request gets the delayed
        // answer and the placeholder stays up long enough to be seen.
        screen->refresh();
        QVERIFY(processEventsUntil([&] { return !screen->findChildren<SkeletonCreditScore *>().isEmpty(); }));
        // The clock may move only after the second request has arrived. Advanced earlier, the
        // one-second delay would start after the jump and the reply would never be released.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kScorePath) == 2; }));
        f.clock.advance(std::chrono::seconds(1));
        // The gauge is looked up afresh in each round, since the placeholder takes the place of
        // the body and an earlier pointer might no longer be valid.
        QVERIFY(processEventsUntil([&] {
            auto *gauge = visible<ScoreGauge>(screen.get(), QStringLiteral("creditGauge"));
            return gauge && gauge->displayScore() == 700;
        }));
    }

    void reportDownload_data() {
        // An empty message marks the row that succeeds; the test branches on it. The 402 row gets
        // the same error body as the 500 row, yet expects the wallet text, so for 402 the status
        // decides and not the server's wording.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << 200 << QString();
        QTest::newRow("wallet too low") << 402 << ErrorTexts::insufficientWalletBalance();
        QTest::newRow("server text") << 500 << mapApiError(QStringLiteral("خطای داخلی"));
    }
    void reportDownload() {
        QFETCH(int, status);
        QFETCH(QString, message);
        CreditFixture f;
        SavingDialogs dialogs;
        f.server.on("GET", kScorePath, ScriptedResponse::json(scoreBody(700, QStringLiteral("B3"))));
        // The success reply is plain JSON, while the saved bytes are later expected to start with
        // %PDF: the document is made on the client from this data.
        f.server.on("GET", kReportPath,
                    status == 200 ? ScriptedResponse::json(QJsonObject{{QStringLiteral("score"), 700}})
                                  : ScriptedResponse::json(
                                        QJsonObject{{QStringLiteral("error"), QStringLiteral("خطای داخلی")}}, status));
        auto screen = shown(std::make_unique<CreditScoreScreen>(&f.container));
        QVERIFY(settle(screen.get(), QStringLiteral("creditPdfButton")));
        auto *button = visible<AppButton>(screen.get(), QStringLiteral("creditPdfButton"));
        button->press();
        // The button must be busy as soon as press() returns, with no event processed in between;
        // that is what lets it ignore the second press.
        QVERIFY(button->isLoading());
        button->press(); // one request per press; a second press while it runs does nothing
        // This wait has its own limit because the saved case covers both the request and the
        // making of the PDF.
        QVERIFY(processEventsUntil([&] { return !screen->download()->isDownloading(); }, 30000));
        QVERIFY(!button->isLoading());
        // Two presses, one request: this count is the proof that the second press was ignored.
        QCOMPARE(f.server.countOf(kReportPath), 1);
        if (message.isEmpty()) {
            QCOMPARE(dialogs.suggested, QStringList{QStringLiteral("credit_report.pdf")});
            QVERIFY(dialogs.saved().startsWith("%PDF"));
            // Saved, it says so as every export does, not on red.
            QVERIFY(processEventsUntil([&] { return snack(screen.get()) != nullptr; }));
            QCOMPARE(snack(screen.get())->message(), CreditTexts::reportSaved);
            // The first half short-circuits, so the background is not dereferenced when the notice
            // has none.
            QVERIFY(!snack(screen.get())->data().background ||
                    snack(screen.get())->data().background->rgba() != CreditTexts::kRed);
            // Ends the success row here; the checks below need a red background and would not hold
            // for it.
            return;
        }
        QVERIFY(processEventsUntil([&] { return snack(screen.get()) != nullptr; }));
        QCOMPARE(snack(screen.get())->message(), message);
        QCOMPARE(snack(screen.get())->data().background->rgba(), CreditTexts::kRed);
    }

    void eventsPager() {
        CreditFixture f;
        // Pages 1 and 2 answer with ten rows out of 23. A delay of zero needs no clock movement,
        // so only page 2 waits for the test to advance the clock.
        f.server.on("GET", kEventsPath, [](const RecordedRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            if (page == 3) return ScriptedResponse::json(QJsonObject(), 500);
            // The second page takes a second, so the page before it can be seen meanwhile.
            return ScriptedResponse::json(eventsPage(page, 23, 3, 10)).after(std::chrono::seconds(page == 2 ? 1 : 0));
        });
        auto screen = shown(std::make_unique<CreditEventsScreen>(&f.container));
        QVERIFY(settle(screen.get(), QStringLiteral("eventsPageLabel")));
        QCOMPARE(textOf(screen.get(), QStringLiteral("eventsPageLabel")), QStringLiteral("۱ از ۳"));
        QCOMPARE(textOf(screen.get(), QStringLiteral("eventsCount")),
                 QStringLiteral("۲۳") + CreditTexts::eventsCountSuffix);
        // On page 1 there is nothing before it, so the previous button is disabled even when no
        // load is running.
        QVERIFY(!visible(screen.get(), QStringLiteral("eventsPrevious"))->isEnabled());
        visible<QAbstractButton>(screen.get(), QStringLiteral("eventsNext"))->click();
        // While page 2 loads, page 1 stays with both buttons disabled.
        QVERIFY(processEventsUntil([&] {
            QWidget *next = visible(screen.get(), QStringLiteral("eventsNext"));
            return next && !next->isEnabled();
        }));
        QVERIFY(!visible(screen.get(), QStringLiteral("eventsPrevious"))->isEnabled());
        QCOMPARE(textOf(screen.get(), QStringLiteral("eventsPageLabel")), QStringLiteral("۱ از ۳"));
        // Ten visible rows show that the old page is still drawn during the load and has not given
        // way to a placeholder.
        int rows = 0;
        for (auto *row : screen->findChildren<CreditEventRow *>()) rows += row->isVisibleTo(screen.get()) ? 1 : 0;
        QCOMPARE(rows, 10);
        // As with any delayed reply, the request must be at the server before the clock moves, or
        // its second would be counted from after the jump.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kEventsPath) == 2; }));
        f.clock.advance(std::chrono::seconds(1));
        QVERIFY(processEventsUntil(
            [&] { return textOf(screen.get(), QStringLiteral("eventsPageLabel")) == QStringLiteral("۲ از ۳"); }));
        // Compares the raw path, which pins down the page size and the order of the parameters as
        // well as the page number.
        QCOMPARE(f.server.requests().last().rawPath, QByteArray("/api/v1/credit/score/events?page=2&page_size=10"));
        // Page 3 fails; the retry goes back to page 1.
        visible<QAbstractButton>(screen.get(), QStringLiteral("eventsNext"))->click();
        QVERIFY(settle(screen.get(), QStringLiteral("eventsRetry")));
        QCOMPARE(textOf(screen.get(), QStringLiteral("eventsError")), CreditTexts::connectionError);
        visible<QAbstractButton>(screen.get(), QStringLiteral("eventsRetry"))->click();
        QVERIFY(processEventsUntil(
            [&] { return textOf(screen.get(), QStringLiteral("eventsPageLabel")) == QStringLiteral("۱ از ۳"); }));
        // The label alone could come from kept data. The last request's page number shows that the
        // retry asked the server for page 1 and did not repeat page 3.
        QCOMPARE(f.server.requests().last().query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
    }

    void eventsEmptyAndCards() {
        CreditFixture f;
        // With zero total pages the pager is left out, while the count line still appears and
        // reads zero.
        f.server.on("GET", kEventsPath, ScriptedResponse::json(eventsPage(1, 0, 0, 0)));
        auto screen = shown(std::make_unique<CreditEventsScreen>(&f.container), 390);
        QVERIFY(settle(screen.get(), QStringLiteral("eventsCount")));
        QCOMPARE(textOf(screen.get(), QStringLiteral("eventsCount")),
                 QStringLiteral("۰") + CreditTexts::eventsCountSuffix);
        QCOMPARE(textOf(screen.get(), QStringLiteral("eventsEmpty")), CreditTexts::noEvents);
        QVERIFY(!visible(screen.get(), QStringLiteral("eventsPager")));
        // A card: Persian digits, a sign, the local date and time.
        CreditEvent e;
        e.description = QStringLiteral("x");
        e.delta = -30;
        // 05:35 UTC becomes 09:05 at an offset of +03:30, and 1 March 2024 is 11 Esfand 1402 in
        // the Persian calendar. The expected text therefore holds only where the row uses that
        // offset.
        e.date = QDateTime(QDate(2024, 3, 1), QTime(5, 35), Qt::UTC);
        CreditEventRow card(e, true);
        QCOMPARE(card.delta()->text(), QStringLiteral("-۳۰"));
        // Zero gets a plus sign here too, matching the rows on the score page.
        QCOMPARE(CreditEventRow::deltaText(5), QStringLiteral("+۵"));
        QCOMPARE(CreditEventRow::deltaText(0), QStringLiteral("+۰"));
        QCOMPARE(textOf(&card, QStringLiteral("eventDate")), QStringLiteral("۱۴۰۲/۱۲/۱۱ — ۰۹:۰۵"));
    }

    void monthLabels_data() {
        // The rows cover three rules. The current month and "n months ago" have fixed short forms,
        // the second keeping its digit in the script it came in. Other labels are kept up to eight
        // characters: "فروردین ۳" has nine, so its first eight, the space included, are followed
        // by an ellipsis, while "اسفند ۲۳" has exactly eight and stays whole.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shortLabel");
        QTest::newRow("current") << QStringLiteral("ماه جاری") << QStringLiteral("جاری");
        QTest::newRow("Persian digit") << QStringLiteral("۳ ماه قبل") << QStringLiteral("۳م");
        QTest::newRow("ASCII digit, no space") << QStringLiteral("3ماه قبل") << QStringLiteral("3م");
        QTest::newRow("nine characters") << QStringLiteral("فروردین ۳") << QStringLiteral("فروردین …");
        QTest::newRow("eight characters") << QStringLiteral("اسفند ۲۳") << QStringLiteral("اسفند ۲۳");
    }
    void monthLabels() {
        QFETCH(QString, label);
        QFETCH(QString, shortLabel);
        // A static function, so this test needs neither a server nor a screen.
        QCOMPARE(CreditScoreScreen::shortMonthLabel(label), shortLabel);
    }

    void policyPage() {
        const QList<QStringList> grades = CreditScoringPolicyContent::gradeBandRows();
        // Fifteen rows share the range 0 to 900 from the highest down. The two ends checked here
        // are 60 points apart from their neighbours: the lowest runs from 0 to 59, and the highest
        // starts at 840 and also takes in 900.
        QCOMPARE(grades.size(), 15);
        QCOMPARE(grades.first(), QStringList({QStringLiteral("۸۴۰ – ۹۰۰"), QStringLiteral("A3")}));
        QCOMPARE(grades.last(), QStringList({QStringLiteral("۰ – ۵۹"), QStringLiteral("E1")}));
        QCOMPARE(CreditScoringPolicyContent::delayDeductionRows().first().at(1), QStringLiteral("۰ — بدون کسر"));
        // The policy text uses the real minus sign, U+2212. It is written as an escape because it
        // looks like the hyphen that the event rows put before a fall.
        QCOMPARE(CreditScoringPolicyContent::delayDeductionRows().at(1).at(1), QStringLiteral("\u2212۵"));
        // This screen takes no container, so it is built without a fixture and no reply is
        // scripted.
        CreditScoringPolicyScreen screen;
        screen.resize(390, 900);
        screen.show();
        QVERIFY(settle(&screen, QStringLiteral("policySection-7")));
        // The table in section 1 must have as many rows as the grade list above, which ties the
        // drawn page to its content.
        QCOMPARE(visible(&screen, QStringLiteral("policySection-1"))
                     ->findChild<QWidget *>(QStringLiteral("policyTable"))
                     ->property("rowCount")
                     .toInt(),
                 15);
        // Sections 6 and 7 have no table.
        for (const char *name : {"policySection-6", "policySection-7"})
            QVERIFY(!visible(&screen, QLatin1String(name))->findChild<QWidget *>(QStringLiteral("tableTitle")));
        QVERIFY(
            visible(&screen, QStringLiteral("policySection-4"))->findChild<QWidget *>(QStringLiteral("policyTable")));
    }

    void routesAndNavigation() {
        CreditFixture f;
        f.server.on("GET", kScorePath, ScriptedResponse::json(scoreBody(700, QStringLiteral("B3"))));
        f.server.on("GET", kEventsPath, ScriptedResponse::json(eventsPage(1, 0, 0, 0)));
        // Set before the router is created, as the screens it opens are given no container by this
        // test and have to find it through AppContainer.
        AppContainer::instance().container = &f.container;
        std::unique_ptr<Router> router = createAppRouter();
        router->view()->resize(1280, 820);
        router->view()->show();
        // Navigation is a task, so waitFor runs the event loop until it has finished; only then is
        // currentScreen() the new page.
        QVERIFY(QCoro::waitFor(router->navigate(Router::NavigationKind::Go, QStringLiteral("/credit"))));
        auto *page = qobject_cast<CreditScoreScreen *>(router->currentScreen());
        QVERIFY(page);
        QVERIFY(settle(page, QStringLiteral("allEvents")));
        visible<QAbstractButton>(page, QStringLiteral("allEvents"))->click();
        // The click starts a navigation whose task the test does not hold, so it polls for the new
        // screen instead of waiting on a task.
        QVERIFY(processEventsUntil([&] { return qobject_cast<CreditEventsScreen *>(router->currentScreen()); }));
        // Both addresses must open the same policy screen.
        for (const QString &path : {QStringLiteral("/credit/policy"), QStringLiteral("/settings/credit-policy")}) {
            QVERIFY(QCoro::waitFor(router->navigate(Router::NavigationKind::Go, path)));
            QVERIFY(qobject_cast<CreditScoringPolicyScreen *>(router->currentScreen()));
        }
        // The events page was left straight after it opened. Waiting for its request here keeps it
        // from still being on its way when the router is taken down.
        processEventsUntil([&] { return f.server.countOf(kEventsPath) > 0; });
        // The router goes first, with its screens, while the global pointer still leads to a live
        // container. The pointer is cleared afterwards because the container ends with this
        // function.
        router.reset();
        AppContainer::instance().container = nullptr;
    }

    // ---- the peer assessment ----------------------------------------------------------------------

    void assessmentRefusesBadAndAssessedIds() {
        CreditFixture f;
        f.server.on(
            "POST", kStatusPath,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("reviewed_local_transaction_ids"), QJsonArray{9}}}));
        QWidget window;
        window.resize(800, 700);
        window.show();
        // Ids of zero or below are refused before anything else happens: the task gives false, no
        // request is sent and no notice appears.
        QVERIFY(!awaitTask(PeerAssessmentSheet::show(&window, 0, QStringLiteral("h"), &f.container)));
        QVERIFY(!awaitTask(PeerAssessmentSheet::show(&window, -5, QStringLiteral("h"), &f.container)));
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(!snack(&window));
        QList<bool> seen;
        // The final true asks for the present value at once, which accounts for the leading false
        // in the expected list; the true follows when the server's answer is recorded.
        f.container.listen(
            transactionAssessmentReviewedProvider(9), &window, [&](bool reviewed) { seen.append(reviewed); }, true);
        // Here the server is asked, and its list names 9. The refusal therefore comes with an
        // amber notice, unlike the silent one for bad ids.
        QVERIFY(!awaitTask(PeerAssessmentSheet::show(&window, 9, QStringLiteral("h"), &f.container)));
        QCOMPARE(snack(&window)->message(), CreditTexts::alreadyAssessed);
        QCOMPARE(snack(&window)->data().background->rgba(), CreditTexts::kAmber);
        QVERIFY(processEventsUntil([&] { return seen == QList<bool>({false, true}); }));
        // Known locally now: no second request.
        QVERIFY(!awaitTask(PeerAssessmentSheet::show(&window, 9, QStringLiteral("h"), &f.container)));
        QCOMPARE(f.server.countOf(kStatusPath), 1);
        // None of the four calls may have opened the sheet, not even for a moment that left a
        // route behind.
        QVERIFY(!OverlayHost::of(&window)->topRoute());
    }

    void assessmentQuestionsStates_data() {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << QJsonValue(QJsonObject{{QStringLiteral("questions"), QJsonArray()}}) << 200
                                    << CreditTexts::noQuestionsDefined;
        // The only question has id 0 and is dropped as unusable. A list that becomes empty this
        // way gets a different message from one that arrived empty.
        QTest::newRow("none usable") << QJsonValue(
                                            QJsonObject{{QStringLiteral("questions"), QJsonArray{question(0, "q")}}})
                                     << 200 << CreditTexts::noQuestionsForRole;
        QTest::newRow("failed") << QJsonValue(QJsonObject()) << 500 << CreditTexts::questionsFailed;
    }
    void assessmentQuestionsStates() {
        QFETCH(QJsonValue, answer);
        QFETCH(int, status);
        QFETCH(QString, message);
        CreditFixture f;
        // An empty object lists no reviewed ids, so transaction 4 passes the first check and the
        // sheet opens.
        f.server.on("POST", kStatusPath, ScriptedResponse::json(QJsonObject()));
        f.server.on("GET", kQuestionsPath, ScriptedResponse::json(answer, status));
        QWidget window;
        window.resize(800, 700);
        window.show();
        auto shownTask = PeerAssessmentSheet::show(&window, 4, QStringLiteral("h"), &f.container);
        auto outcome = std::make_shared<async_detail::Outcome<bool>>();
        // The task ends only when the sheet is closed, so waiting for it here would block the
        // test. It is driven in the background and leaves its result in outcome.
        async_detail::driveInto<bool>(std::move(shownTask), outcome);
        QVERIFY(processEventsUntil([&] { return OverlayHost::of(&window)->topRoute() != nullptr; }));
        QWidget *sheet = OverlayHost::of(&window)->topRoute()->content();
        QVERIFY(settle(sheet, QStringLiteral("questionsMessage")));
        QCOMPARE(textOf(sheet, QStringLiteral("questionsMessage")), message);
        OverlayHost::of(&window)->dismissTop();
        QVERIFY(processEventsUntil([&] { return outcome->done; }));
        // True means that the sheet was opened, even though nothing was answered or sent; false is
        // what the refused calls return.
        QVERIFY(outcome->take());
    }

    void assessmentSubmit_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("snackText");
        // A colour of 0 stands for a notice with no background of its own, and the test branches
        // on it further down.
        QTest::addColumn<QRgb>("snackColour");
        QTest::addColumn<bool>("closes");
        QTest::newRow("sent") << 200 << CreditTexts::sent << QRgb(0) << true;
        // A 409 closes the sheet like a success, since the server already holds an assessment;
        // only the notice and the sync count differ.
        QTest::newRow("already assessed") << 409 << CreditTexts::alreadyAssessed << QRgb(CreditTexts::kAmber) << true;
        QTest::newRow("server error") << 500 << mapApiError(QStringLiteral("خطای سرور")) << QRgb(CreditTexts::kRed)
                                      << false;
    }
    void assessmentSubmit() {
        QFETCH(int, status);
        QFETCH(QString, snackText);
        QFETCH(QRgb, snackColour);
        QFETCH(bool, closes);
        CreditFixture f;
        f.server.on("POST", kStatusPath, ScriptedResponse::json(QJsonObject()));
        // Questions 1 and 3 come without options and get the sheet's own yes and no chips, while
        // question 2 brings two of its own.
        f.server.on(
            "GET", kQuestionsPath,
            ScriptedResponse::json(QJsonObject{
                {QStringLiteral("questions"),
                 QJsonArray{question(1, QStringLiteral("اول")),
                            question(2, QStringLiteral("دوم"), QJsonArray{QStringLiteral("خوب"), QStringLiteral("بد")}),
                            question(3, QStringLiteral("سوم"))}}}));
        f.server.on(
            "POST", kAssessmentPath,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("خطای سرور")}}, status));
        QWidget window;
        window.resize(1280, 800);
        window.show();
        auto outcome = std::make_shared<async_detail::Outcome<bool>>();
        async_detail::driveInto<bool>(PeerAssessmentSheet::show(&window, 12, QStringLiteral("cust"), &f.container),
                                      outcome);
        QVERIFY(processEventsUntil([&] { return OverlayHost::of(&window)->topRoute() != nullptr; }));
        // A QPointer, because the route may be deleted once the sheet closes; it then turns null
        // and does not dangle.
        QPointer<GlassModalRoute> route = OverlayHost::of(&window)->topRoute();
        auto *sheet = qobject_cast<PeerAssessmentSheet *>(route->content());
        QVERIFY(sheet);
        // The save button is null until the questions have loaded, so its presence also shows that
        // the chips can be searched.
        QVERIFY(processEventsUntil([&] { return sheet->saveButton() != nullptr; }));
        // Picks a chip by question id and position, searching again on each call so that no
        // pointer is kept across a rebuild. value() gives null for a position that does not exist.
        auto chip = [&](int question, int index) {
            QList<AppChoiceChip *> chips;
            for (auto *c : sheet->findChildren<AppChoiceChip *>(QStringLiteral("option")))
                if (c->property("questionId").toInt() == question) chips.append(c);
            return chips.value(index);
        };
        // The clicks run 2, 1, 2 again, then 3. Changing an answer replaces it in place, so the
        // order sent must be 2, 1, 3 and not 1, 2, 3.
        chip(2, 1)->click(); // "بد"
        chip(1, 1)->click(); // "خیر"
        QVERIFY(!sheet->saveButton()->isPressable());
        chip(2, 0)->click(); // changed to "خوب", still in its first place
        QVERIFY(chip(2, 0)->isSelected());
        QVERIFY(!chip(2, 1)->isSelected());
        // Two of three questions are answered, as the second click on question 2 added none.
        // Saving stays blocked until the last one has an answer.
        QVERIFY(!sheet->saveButton()->isPressable());
        chip(3, 0)->click();
        QVERIFY(sheet->saveButton()->isPressable());
        // Read just before saving, so the later comparison measures only what this save changed.
        const int generation = f.container.read(syncGenerationProvider);
        sheet->saveButton()->press();
        QVERIFY(sheet->saveButton()->isLoading());
        QVERIFY(processEventsUntil([&] { return snack(&window) != nullptr; }));
        QCOMPARE(f.server.countOf(kAssessmentPath), 1);
        const QJsonObject sent = f.server.requestsTo(kAssessmentPath).first().json().toObject();
        // The hash given to show() must reach the server unchanged.
        QCOMPARE(sent.value(QStringLiteral("national_id_hash")).toString(), QStringLiteral("cust"));
        QJsonArray order;
        for (const QJsonValue &a : sent.value(QStringLiteral("answers")).toArray())
            order.append(a.toObject().value(QStringLiteral("question_id")));
        QCOMPARE(order, QJsonArray({2, 1, 3}));
        QCOMPARE(snack(&window)->message(), snackText);
        if (snackColour)
            QCOMPARE(snack(&window)->data().background->rgba(), snackColour);
        else
            QVERIFY(!snack(&window)->data().background);
        // The result is in once the notice shows: a sheet that stays is still open then.
        if (closes)
            QVERIFY(processEventsUntil([&] { return outcome->done; }));
        else
            QVERIFY(route && route->isOpen() && !outcome->done);
        // Both 200 and 409 mark transaction 12 as reviewed; after a 500 it must stay open to
        // another attempt.
        QCOMPARE(f.reviewed()->isReviewed(12), closes);
        // Only a real success raises the sync generation, by exactly one. A 409 stored nothing
        // new, so it leaves the number alone.
        QCOMPARE(f.container.read(syncGenerationProvider), generation + (status == 200 ? 1 : 0));
        if (!closes) {
            // The sheet stays with its answers, ready to save again.
            QVERIFY(sheet->saveButton()->isPressable());
            // Three answers and not four: the changed choice for question 2 did not leave a second
            // entry.
            QCOMPARE(sheet->form()->state().answers.size(), 3);
            OverlayHost::of(&window)->dismissTop();
            QVERIFY(processEventsUntil([&] { return outcome->done; }));
        }
        // True in all three rows, the failed save included: the result tells that the sheet was
        // shown, not that an assessment was stored.
        QVERIFY(outcome->take());
    }

    // Pictures of the pages for review, written only when TESSARO_SHOTS_DIR names a folder.
    void pictures() {
        const QString dir = qEnvironmentVariable("TESSARO_SHOTS_DIR");
        if (dir.isEmpty()) QSKIP("no picture folder");
        QDir().mkpath(dir);
        // As the application shows them: right to left, in its own font and theme.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // Direction, fonts and theme apply to the whole application and are not undone here. As
        // this is the last slot of the class, none of its other slots run after the change.
        registerApplicationFonts();
        applyApplicationTheme(*qApp);
        CreditFixture f;
        QJsonArray history;
        const QStringList months = {QStringLiteral("۵ ماه قبل"), QStringLiteral("۴ ماه قبل"),
                                    QStringLiteral("۳ ماه قبل"), QStringLiteral("۲ ماه قبل"),
                                    QStringLiteral("۱ ماه قبل"), CreditTexts::currentMonthLabel};
        const int scores[] = {640, 655, 690, 672, 701, 712};
        // Pairs scores with month labels by index, oldest first, so both lists need six entries
        // and the last point is the current month at 712.
        for (int i = 0; i < 6; ++i)
            history.append(
                QJsonObject{{QStringLiteral("score"), scores[i]}, {QStringLiteral("month_label"), months[i]}});
        QJsonArray recent{creditEvent(QStringLiteral("پرداخت به‌موقع قسط"), 2),
                          creditEvent(QStringLiteral("تأخیر ۸ روزه در پرداخت قسط"), -15),
                          creditEvent(QStringLiteral("ارزیابی مثبت فروشنده"), 4),
                          creditEvent(QStringLiteral("شروع امتیاز"), 0)};
        f.server.on("GET", kScorePath, ScriptedResponse::json(scoreBody(712, QStringLiteral("b3"), history, recent)));
        // Fills ten rows by cycling through the four recent events (0, 1, 2, 3, 0 and so on) and
        // gives the same page whatever is asked. The total of 23 over three pages makes the pager
        // appear.
        f.server.on("GET", kEventsPath, [recent](const RecordedRequest &) {
            QJsonArray items;
            for (int i = 0; i < 10; ++i) items.append(recent.at(i % 4));
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                      {QStringLiteral("page"), 1},
                                                      {QStringLiteral("total"), 23},
                                                      {QStringLiteral("total_pages"), 3}});
        });
        f.server.on("POST", kStatusPath, ScriptedResponse::json(QJsonObject()));
        f.server.on(
            "GET", kQuestionsPath,
            ScriptedResponse::json(QJsonObject{
                {QStringLiteral("questions"),
                 QJsonArray{
                     question(
                         1, QStringLiteral(
                                "آیا طرف مقابل تعهدات مالی خود را به‌موقع انجام "
                                "داد؟")),
                     question(
                         2, QStringLiteral("برخورد و پاسخ‌گویی طرف مقابل چگونه بود؟"),
                         QJsonArray{QStringLiteral("عالی"), QStringLiteral("خوب"), QStringLiteral("متوسط"),
                                    QStringLiteral("ضعیف")}),
                     question(3, QStringLiteral(
                                     "آیا دوباره با این طرف معامله می‌کنید؟"))}}}));
        // Each pass builds its own windows over the same container, so the second may find data
        // that the first has already loaded.
        for (const int width : {1280, 390}) {
            const QString suffix = QStringLiteral("_%1.png").arg(width);
            // Lets real time pass after the resize, moves the manual clock two seconds so that
            // whatever waits on it can finish, then pumps events once more before the widget is
            // grabbed. The width goes into the file name, so the two passes do not overwrite each
            // other.
            auto save = [&](QWidget *w, const QString &name, int height) {
                w->resize(width, height);
                processEventsFor(300);
                f.clock.advance(std::chrono::seconds(2));
                processEventsFor(100);
                w->grab().save(dir + QLatin1Char('/') + name + suffix);
            };
            auto score = shown(std::make_unique<CreditScoreScreen>(&f.container), width);
            QVERIFY(settle(score.get(), QStringLiteral("creditBody")));
            // The narrow page stacks its content higher, so it gets a taller window to fit into
            // one picture.
            save(score.get(), QStringLiteral("credit_score"), width > 500 ? 1250 : 1500);
            auto eventsScreen = shown(std::make_unique<CreditEventsScreen>(&f.container), width);
            QVERIFY(settle(eventsScreen.get(), QStringLiteral("eventsPager")));
            save(eventsScreen.get(), QStringLiteral("credit_events"), 1100);
            CreditScoringPolicyScreen policy;
            policy.show();
            save(&policy, QStringLiteral("credit_policy"), 900);
            QWidget window;
            window.resize(width, 800);
            window.show();
            // The result is of no use here, and the task cannot end before the sheet is dismissed
            // below, so it is left to run on its own.
            runDetached(PeerAssessmentSheet::show(&window, 5, QStringLiteral("h"), &f.container));
            QVERIFY(processEventsUntil([&] { return OverlayHost::of(&window)->topRoute() != nullptr; }));
            auto *sheet = qobject_cast<PeerAssessmentSheet *>(OverlayHost::of(&window)->topRoute()->content());
            QVERIFY(processEventsUntil([&] { return sheet->saveButton() != nullptr; }));
            // Answers one question directly through the form, so the picture shows a selected chip
            // beside unanswered questions.
            sheet->form()->choose(2, QStringLiteral("خوب"));
            save(&window, QStringLiteral("peer_assessment"), 800);
            // Nothing was sent, so transaction 5 is still unreviewed and the sheet can open again
            // in the second pass. The short wait after this lets the closing finish before the
            // window is destroyed.
            OverlayHost::of(&window)->dismissTop();
            processEventsFor(100);
        }
    }
};

// The Q_OBJECT class is defined in a .cpp, so the moc file has to be included after it; without
// that its meta-object would be missing at link time.
TESSARO_TEST(CreditScreensTest)
#include "credit_screens_test.moc"
