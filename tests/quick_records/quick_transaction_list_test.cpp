/*
 * Runs the quick-transaction list screen against a scripted server and a manual clock, then checks
 * what it shows and which requests it sent. A test builds a ListFixture, fills its RecordStore or
 * scripts further routes, and only then creates the screen, usually through open(). The list route
 * reads the store again at each request, so a change made in mid-test shows in the next page
 * fetched. Loading is asynchronous, so tests wait on a condition or await a task before they
 * compare, and advance the clock where time has to pass.
 */
#include "features/quick_transaction/presentation/quick_texts.h"
#include "features/quick_transaction/presentation/screens/quick_transaction_list_screen.h"
#include "features/quick_transaction/presentation/widgets/quick_list_widgets.h"
#include "features/quick_transaction/presentation/widgets/quick_reminder_sheet.h"
#include "features/quick_transaction/presentation/widgets/quick_text_prompt_dialog.h"
#include "quick_records_kit.h"
#include "shared/navigation/page_snack_bars.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/reorderable_list.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "support/await_task.h"
#include "support/test_registry.h"
#include "support/widgets/overlay_waits.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Also the prefix of a single record's path: the delete test appends "/3" to it.
const QString kQuickTransactionListList = QStringLiteral("/api/v1/sync/manual/transactions");

// A folder's records, numbered from `first`, served page by page from a list the test can change.
struct RecordStore {
    // Served in this order; the "sort_order" values inside the records are not consulted.
    QList<QJsonObject> records;
    // The page number that is answered with status 500. While it is empty, every page succeeds.
    std::optional<qint64> failPage;

    // Gives consecutive ids and a sort_order that counts from 0: numbered(3) holds ids 1, 2, 3,
    // named r1, r2, r3, with sort_order 0, 1, 2.
    static RecordStore numbered(int count, qint64 first = 1) {
        RecordStore store;
        for (int i = 0; i < count; ++i) {
            QJsonObject r = QuickRecordsKit::record(first + i, QStringLiteral("r%1").arg(first + i));
            r.insert(QStringLiteral("sort_order"), i);
            store.records.append(r);
        }
        return store;
    }
    // Cuts the page out of the list as it stands now, so removing a record moves all later ones
    // forward by one. With 25 records and a size of 10, page 3 starts at index 20 and holds 5.
    // Pages count from 1, and the request must carry both parameters, since a missing one reads as
    // 0.
    ScriptedResponse answer(const RecordedRequest &r) const {
        const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
        const int size = r.query.queryItemValue(QStringLiteral("page_size")).toInt();
        if (failPage && *failPage == page) return ScriptedResponse::json(QJsonObject{}, 500);
        QJsonArray items;
        for (qsizetype i = qsizetype(page - 1) * size; i < records.size() && items.size() < size; ++i)
            items.append(records[i]);
        // An exactly full last page reports no more: with 20 records, page 2 of 10 compares 20 <
        // 20, which is false.
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("transactions"), items},
                        {QStringLiteral("has_more"), qsizetype(page) * size < records.size()}});
    }
};

// Members are destroyed in reverse order, so the window, with the screen parented to it, goes
// before the store, the kit and the clock.
struct ListFixture {
    ManualClock clock;
    QuickRecordsKit kit;
    // Shared with the list route's handler. Tests must change the object it points to, as in
    // `*f.store = ...`; pointing it at a new store would leave the handler with the old one.
    std::shared_ptr<RecordStore> store = std::make_shared<RecordStore>();
    QWidget window;
    // Null until open() runs. The router test never calls open() and keeps its own pointer to a
    // screen.
    QuickTransactionListScreen *screen = nullptr;

    // How many folders the server was given; open() waits until the screen holds as many.
    qsizetype folderCount = 0;

    // Read when open() creates the screen, so it has to be set before that call.
    bool embedded = false;

    explicit ListFixture(QJsonArray folders = {}) {
        folderCount = folders.size();
        // Later routes win: the catch-all goes first.
        kit.server.on("*", "/api/v1/sync/manual/*", ScriptedResponse::json(QJsonObject{}));
        kit.answerFolders(folders);
        kit.server.on("GET", "/api/v1/sync/manual/reminders", ScriptedResponse::json(QJsonObject{}));
        std::shared_ptr<RecordStore> s = store;
        // The handler captures the shared pointer rather than the fixture, which keeps the store
        // alive for as long as the route exists.
        kit.server.on("GET", kQuickTransactionListList, [s](const RecordedRequest &r) { return s->answer(r); });
    }
    // Creates the screen and gives the result of waiting for its first load, so callers wrap it in
    // QVERIFY. Three things must hold: loading has ended, the folders have arrived and the
    // reminders have been asked for. A counted reminder request does not mean that its answer has
    // been applied, so a test that needs reminders waits once more.
    bool open(int width = 500, int height = 700) {
        window.resize(width, height);
        screen = new QuickTransactionListScreen(kit.source(), embedded, &window);
        screen->resize(width, height);
        window.show();
        window.activateWindow();
        return processEventsUntil([this] {
            return !screen->isLoading() && screen->folders().size() == folderCount &&
                   kit.server.countOf(QStringLiteral("/api/v1/sync/manual/reminders")) > 0;
        });
    }
    // The first entry is the load made by open(); tests count further requests from there.
    QList<RecordedRequest> listRequests() const { return kit.server.requestsTo(kQuickTransactionListList, "GET"); }
    QList<RecordedRequest> reorders() const {
        return kit.server.requestsTo(QStringLiteral("/api/v1/sync/manual/reorder"));
    }
    // The local ids of organize mode's rows, in order.
    QList<qint64> organizedIds() const {
        QList<qint64> ids;
        // std::get throws if the node is a folder, so this suits only lists without subfolders.
        for (const QuickNode &node : screen->nodeOrder()) ids.append(std::get<QuickTransaction>(node).localId);
        return ids;
    }
    // Sends the event straight to `target` instead of to whatever lies under the point. A dragged
    // row therefore keeps getting its moves and its release even when the point is over another
    // row, as it would with a real mouse grab.
    void mouse(QWidget *target, QEvent::Type type, const QPoint &global) {
        const QPoint local = target->mapFromGlobal(global);
        // Qt's buttons() describes the state after the event, so a release of the only pressed
        // button reports none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // Closes the dialog on top with `value` (as its buttons do).
    bool answerDialog(const QVariant &value) {
        // The dialog opens asynchronously, so this waits for it first; false means none appeared.
        if (!processEventsUntil([this] { return OverlayHost::of(&window)->topRoute() != nullptr; })) return false;
        // The value becomes the dialog's result: the delete test passes true to confirm, the
        // message test an invalid QVariant to leave without a result.
        OverlayHost::of(&window)->topRoute()->close(value);
        return true;
    }
    QuickTextPromptDialog *promptDialog() { return awaitInTopRoute<QuickTextPromptDialog>(&window); }
};

// Collects the texts of the labels named "quick-meta" at any depth below the card; the list is
// empty if there are none.
QStringList metaChips(QWidget *card) {
    QStringList out;
    for (StyledText *t : card->findChildren<StyledText *>(QStringLiteral("quick-meta"))) out.append(t->text());
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. Each test has a fixture of its own; the page animation switch in the router
// test is a static setting that outlasts it.
class QuickTransactionListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The page's title is read whole at a phone's width; the report action keeps its label
    // where there is room for it.
    void theTitleFitsAPhone_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("reportLabel");
        // An empty label is expected at 390 pixels, where the action shows no text.
        QTest::newRow("phone") << 390 << QString();
        QTest::newRow("desktop") << 1280 << QuickTexts::report;
    }
    void theTitleFitsAPhone() {
        QFETCH(int, width);
        QFETCH(QString, reportLabel);
        ListFixture f;
        QVERIFY(f.open(width));
        // Lets pending layout events run, so that the title has its final width before isElided()
        // is read.
        QCoreApplication::processEvents();
        auto *bar = f.screen->findChild<GlassAppBar *>();
        QVERIFY(bar);
        auto *title = qobject_cast<StyledText *>(bar->title());
        QVERIFY(title);
        QCOMPARE(title->text(), QuickTexts::listTitle);
        QVERIFY(!title->isElided());
        auto *report = f.screen->findChild<TextActionButton *>(QStringLiteral("quick-report-action"));
        QCOMPARE(report->text(), reportLabel);
        // Checked at both widths: without its label, the tooltip is what still names the action.
        QVERIFY(!report->toolTip().isEmpty());
    }

    void theListAsksForTheOpenFolder() {
        ListFixture f({QuickRecordsKit::folder(5, QStringLiteral("A"))});
        QVERIFY(f.open());
        // The root is asked for as folder 0, and the first load uses pages of 10.
        QCOMPARE(f.listRequests().last().query.queryItemValue(QStringLiteral("folder_id")), QStringLiteral("0"));
        QCOMPARE(f.listRequests().last().query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("10"));
        f.screen->openFolder(f.screen->visibleFolders().first());
        // Two requests are the first load and the opened folder's. The count is tested along with
        // isLoading(), which could still be false before the second load starts.
        QVERIFY(processEventsUntil([&] { return f.listRequests().size() == 2 && !f.screen->isLoading(); }));
        QCOMPARE(f.listRequests().last().query.queryItemValue(QStringLiteral("folder_id")), QStringLiteral("5"));
        // Only the open folder is counted; the root is not an entry of the breadcrumb.
        QCOMPARE(f.screen->breadcrumb().size(), 1);
    }

    // Folder 1 has parent 2 and folder 2 has parent 1. Walking up from A gives A, then B, then A
    // again, where the walk has to end or it would never finish. Read from the top down, that
    // leaves B / A.
    void aParentCycleEndsTheBreadcrumbAndThePath() {
        ListFixture f(
            {QuickRecordsKit::folder(1, QStringLiteral("A"), 2), QuickRecordsKit::folder(2, QStringLiteral("B"), 1)});
        QVERIFY(f.open());
        f.screen->goToBreadcrumb(1);
        const QList<QuickFolder> path = f.screen->breadcrumb();
        QCOMPARE(path.size(), 2);
        QCOMPARE(path.first().name, QStringLiteral("B"));
        QCOMPARE(path.last().name, QStringLiteral("A"));
        QCOMPARE(f.screen->folderPathLabel(1), std::optional<QString>(QStringLiteral("B / A")));
        // An id that no folder has gives no label at all, rather than an empty one.
        QCOMPARE(f.screen->folderPathLabel(77), std::nullopt);
    }

    // The breadcrumb reads from the root on the left to the open folder, in a right-to-left page.
    void theBreadcrumbStandsLeftToRight() {
        ListFixture f(
            {QuickRecordsKit::folder(1, QStringLiteral("A")), QuickRecordsKit::folder(2, QStringLiteral("B"), 1)});
        // Set before open(), so that the screen is created inside a right-to-left window.
        f.window.setLayoutDirection(Qt::RightToLeft);
        QVERIFY(f.open());
        f.screen->goToBreadcrumb(2);
        QVERIFY(processEventsUntil([&] { return !f.screen->isLoading(); }));
        QWidget *root = f.screen->findChild<QWidget *>(QStringLiteral("quick-breadcrumb-root"));
        QWidget *a = f.screen->findChild<QWidget *>(QStringLiteral("quick-breadcrumb-1"));
        QWidget *b = f.screen->findChild<QWidget *>(QStringLiteral("quick-breadcrumb-2"));
        QVERIFY(root && a && b);
        // Positions are mapped into the screen's coordinates, because x() alone is relative to
        // each widget's own parent.
        const auto x = [&](QWidget *w) { return w->mapTo(f.screen, QPoint(0, 0)).x(); };
        QVERIFY2(x(root) < x(a) && x(a) < x(b),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(x(root)).arg(x(a)).arg(x(b))));
        // The crumb of the open folder is the one marked as checked.
        QVERIFY(b->property("checked").toBool());
    }

    void installmentChipsShowFromTwo() {
        ListFixture f;
        QJsonObject one = QuickRecordsKit::record(1);
        QJsonObject installment{{QStringLiteral("number"), 1}, {QStringLiteral("amount_rials"), 10}};
        one.insert(QStringLiteral("installments"), QJsonArray{installment});
        QJsonObject two = QuickRecordsKit::record(2);
        // The same installment twice, both with number 1: the chip counts entries and does not
        // look at their numbers.
        two.insert(QStringLiteral("installments"), QJsonArray{installment, installment});
        f.store->records = {one, two};
        QVERIFY(f.open());
        QWidget *first = f.screen->rowFor(QStringLiteral("transaction-1"));
        QWidget *second = f.screen->rowFor(QStringLiteral("transaction-2"));
        QVERIFY(first && second);
        for (const QString &chip : metaChips(first)) QVERIFY(!chip.endsWith(QuickTexts::installmentsSuffix));
        // The count is written with a Persian digit, directly followed by the suffix.
        QVERIFY(metaChips(second).contains(QStringLiteral("۲") + QuickTexts::installmentsSuffix));
    }

    // A phone number is shown in Persian digits, left to right as it is dialled.
    void thePhoneChipReadsPersianDigits_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("shown");
        // Only the digits are replaced; the leading plus sign stays as it is.
        QTest::newRow("international") << QStringLiteral("+989123334455") << QStringLiteral("+۹۸۹۱۲۳۳۳۴۴۵۵");
        // The spaces around the number are dropped before it is shown.
        QTest::newRow("local") << QStringLiteral(" 09123334455 ") << QStringLiteral("۰۹۱۲۳۳۳۴۴۵۵");
    }
    void thePhoneChipReadsPersianDigits() {
        QFETCH(QString, phone);
        QFETCH(QString, shown);
        ListFixture f;
        QJsonObject record = QuickRecordsKit::record(1);
        record.insert(QStringLiteral("phone"), phone);
        f.store->records = {record};
        QVERIFY(f.open(390, 844));
        QWidget *card = f.screen->rowFor(QStringLiteral("transaction-1"));
        QVERIFY(card);
        QVERIFY2(metaChips(card).contains(shown), qPrintable(metaChips(card).join(QLatin1Char('|'))));
        // The message form names the number the same way.
        auto *recordCard = qobject_cast<QuickRecordCard *>(card);
        QVERIFY(recordCard && recordCard->smsButton());
        recordCard->smsButton()->click();
        QVERIFY(f.promptDialog());
        QStringList texts;
        for (const StyledText *t : OverlayHost::of(&f.window)->topRoute()->findChildren<StyledText *>())
            texts.append(t->text());
        // U+2066 and U+2069 isolate the number as left-to-right text, so the plus sign and the
        // digits keep their order inside a right-to-left sentence.
        QVERIFY2(texts.contains(QuickTexts::smsTo + QChar(0x2066) + shown + QChar(0x2069)),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(f.answerDialog(QVariant()));
    }

    void organizeModeTakesAtMost500Nodes_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("subfolder");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("500") << 500 << false << true;
        QTest::newRow("501") << 501 << false << false;
        // Subfolders are nodes too: 500 records and one folder make 501, one over the limit.
        QTest::newRow("500 and a folder") << 500 << true << false;
    }
    void organizeModeTakesAtMost500Nodes() {
        QFETCH(int, records);
        QFETCH(bool, subfolder);
        QFETCH(bool, allowed);
        ListFixture f(subfolder ? QJsonArray{QuickRecordsKit::folder(9, QStringLiteral("S"))} : QJsonArray{});
        *f.store = RecordStore::numbered(records);
        QVERIFY(f.open());
        // Organize mode needs the whole folder, not just the loaded page. At 100 records a page,
        // 500 records take five requests, so this wait gets a larger limit than the others.
        awaitTask(f.screen->toggleOrganize(), 60000);
        QCOMPARE(f.screen->isOrganizing(), allowed);
        if (allowed)
            QCOMPARE(f.screen->nodeOrder().size(), 500);
        else
            QCOMPARE(snackText(f.screen), QuickTexts::organizeLimit);
        // Skips the first load, which asks for pages of 10; all the later requests come from
        // entering organize mode.
        for (const RecordedRequest &r : f.listRequests().mid(1))
            QCOMPARE(r.query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("100"));
    }

    void aDraggedRowLandsBeforeItsDropIndexAndTheWholeOrderIsSent() {
        ListFixture f;
        *f.store = RecordStore::numbered(7);
        QVERIFY(f.open());
        awaitTask(f.screen->toggleOrganize());
        QVERIFY(f.screen->isOrganizing());
        // The drop index refers to the list before the row is taken out. Id 3 at index 2 is to
        // land before index 5, which holds id 6. Taking it out moves the rows after it up by one,
        // so it ends at index 4 and the order is 1, 2, 4, 5, 3, 6, 7.
        awaitTask(f.screen->onReorder(2, 5));
        QCOMPARE(std::get<QuickTransaction>(f.screen->nodeOrder()[4]).localId, 3);
        const RecordedRequest put = f.kit.server.requestsTo(QStringLiteral("/api/v1/sync/manual/reorder")).last();
        QCOMPARE(put.method, QByteArray("PUT"));
        // Compared byte for byte, so the order of the keys counts as well. QJsonObject keeps its
        // keys sorted and would write "items" before "parent_id". The root is null here, while the
        // list request calls it folder 0.
        QCOMPARE(put.body, QByteArray("{\"parent_id\":null,\"items\":[{\"kind\":\"transaction\",\"id\":1},"
                                      "{\"kind\":\"transaction\",\"id\":2},{\"kind\":\"transaction\",\"id\":4},"
                                      "{\"kind\":\"transaction\",\"id\":5},{\"kind\":\"transaction\",\"id\":3},"
                                      "{\"kind\":\"transaction\",\"id\":6},{\"kind\":\"transaction\",\"id\":7}]}"));
        QVERIFY(!f.screen->isSavingOrder());
    }

    void aFailedReorderShowsTheServersOrderAgain() {
        ListFixture f;
        *f.store = RecordStore::numbered(3);
        // Registered after the fixture's catch-all route, so this answer wins.
        f.kit.server.on("PUT", "/api/v1/sync/manual/reorder", ScriptedResponse::json(QJsonObject{}, 500));
        QVERIFY(f.open());
        awaitTask(f.screen->toggleOrganize());
        // A drop index equal to the row count means the end of the list: 1, 2, 3 would become 2,
        // 3, 1.
        awaitTask(f.screen->onReorder(0, 3));
        // A failed save leaves organize mode and drops its nodes, so the list shows id 1 first
        // again instead of the order that was not stored.
        QVERIFY(!f.screen->isOrganizing());
        QVERIFY(f.screen->nodeOrder().isEmpty());
        QCOMPARE(f.screen->items().first().localId, 1);
        QVERIFY(!snackText(f.screen).isEmpty());
    }

    void aFailedFurtherPageIsAskedAgain() {
        ListFixture f;
        *f.store = RecordStore::numbered(25);
        f.store->failPage = 2;
        QVERIFY(f.open());
        awaitTask(f.screen->loadMore());
        QVERIFY(!snackText(f.screen).isEmpty());
        // The failure keeps the ten records already loaded.
        QCOMPARE(f.screen->items().size(), 10);
        f.store->failPage.reset();
        QScrollBar *bar = f.screen->scrollArea()->verticalScrollBar();
        // Without room to scroll, setValue() would change nothing and the load at the end of the
        // list would not be triggered.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QVERIFY(processEventsUntil([&] { return f.screen->items().size() == 20; }));
        const QList<RecordedRequest> requests = f.listRequests();
        // The pages asked for are 1, 2 and 2: a failed page must not advance the counter, or
        // records 11 to 20 would be missing.
        QCOMPARE(requests[requests.size() - 2].query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
        QCOMPARE(requests.last().query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    }

    void afterADeleteNoRecordIsSkipped() {
        ListFixture f;
        *f.store = RecordStore::numbered(25);
        QVERIFY(f.open());
        // A copy, because the deletion takes the entry out of the screen's list.
        QuickTransaction third = f.screen->items()[2];
        // The task starts at once and stops at the confirmation dialog. It can be awaited only
        // after the dialog has been answered, since nothing else would let it go on.
        QCoro::Task<void> deleting = f.screen->deleteRecord(third);
        QVERIFY(f.answerDialog(true));
        awaitTask(std::move(deleting));
        f.store->records.removeAt(2); // the server forgot it too
        QCOMPARE(f.screen->items().size(), 9);
        QCOMPARE(snackText(f.screen), QuickTexts::recordDeleted);
        QCOMPARE(f.kit.server.requestsTo(kQuickTransactionListList + QStringLiteral("/3")).first().method,
                 QByteArray("DELETE"));
        // The server now holds 1, 2, 4, 5 and so on, so its second page of ten starts at id 12.
        // Going straight to that page would lose id 11, which has moved into the first page. The
        // first page has to be read again, which adds 11 without repeating the nine records
        // already shown.
        awaitTask(f.screen->loadMore());
        QList<qint64> ids;
        for (const QuickTransaction &r : f.screen->items()) ids.append(r.localId);
        QCOMPARE(ids, (QList<qint64>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
        awaitTask(f.screen->loadMore());
        QCOMPARE(f.screen->items().size(), 20);
        // Page 2 now covers ids 12 to 21, which brings the list to 20 records.
        QCOMPARE(f.screen->items().last().localId, 21);
    }

    void aLateAnswerOfAnotherFolderIsDropped() {
        ListFixture f(
            {QuickRecordsKit::folder(1, QStringLiteral("A")), QuickRecordsKit::folder(2, QStringLiteral("B"))});
        QVERIFY(f.open());
        // Shared, so that the handler can change the flag although its own captures are constant.
        auto delayed = std::make_shared<bool>(false);
        f.kit.server.on("GET", kQuickTransactionListList, [delayed](const RecordedRequest &r) {
            const QString folder = r.query.queryItemValue(QStringLiteral("folder_id"));
            // The id tells which folder an answer belongs to: 100 for folder 1, 200 for any other.
            const qint64 id = folder == QStringLiteral("1") ? 100 : 200;
            QJsonObject page{{QStringLiteral("transactions"), QJsonArray{QuickRecordsKit::record(id)}}};
            ScriptedResponse answer = ScriptedResponse::json(page);
            // Only the screen's first request for folder A is held back.
            if (folder != QStringLiteral("1") || *delayed) return answer;
            *delayed = true;
            return answer.after(std::chrono::seconds(5));
        });
        f.screen->goToBreadcrumb(1);
        // Folder 1's request has to be on its way before the screen moves on, or there would be no
        // late answer to drop.
        QVERIFY(processEventsUntil([&] { return f.listRequests().size() == 2; }));
        f.screen->goToBreadcrumb(2);
        QVERIFY(processEventsUntil([&] { return !f.screen->isLoading(); }));
        // Passes the five seconds for which the answer is held, without any real waiting.
        f.clock.advance(std::chrono::seconds(6));
        QVERIFY(processEventsUntil([&] { return f.kit.server.requests().size() >= 4; }));
        // Gives the late answer a chance to reach the screen; comparing earlier would pass without
        // having tested anything.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(f.screen->items().size(), 1);
        QCOMPARE(f.screen->items().first().localId, 200);
    }

    // Organize mode's rows move from the keyboard and by a long-press drag; every move sends
    // the whole order, and the keyboard focus stays on the moved row.
    void organizeRowsMoveByKeyboardAndByDrag() {
        ListFixture f;
        *f.store = RecordStore::numbered(4);
        QVERIFY(f.open());
        // Keyboard focus is only given in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        awaitTask(f.screen->toggleOrganize());
        ReorderableList *list = f.screen->reorderList();
        QVERIFY(list);
        QCOMPARE(list->rows().size(), 4);
        QCOMPARE(list->rows().first()->accessibleName(), QStringLiteral("جابجایی تراکنش r1"));
        QVERIFY(!f.screen->pullToRefresh()->isEnabled());

        list->rows().first()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
        // Waits for the save to end as well as for the request, so the drag below does not start
        // during a save.
        QVERIFY(processEventsUntil([&] { return f.reorders().size() == 1 && !f.screen->isSavingOrder(); }));
        QCOMPARE(f.organizedIds(), (QList<qint64>{2, 1, 3, 4}));
        // rows() is read again after the move: id 1 now stands at index 1 and must have kept the
        // focus.
        QCOMPARE(QApplication::focusWidget(), list->rows()[1]);
        QVERIFY(f.reorders().last().body.contains(
            "{\"kind\":\"transaction\",\"id\":2},{\"kind\":\"transaction\",\"id\":1}"));

        ReorderableRow *last = list->rows()[3];
        f.mouse(last, QEvent::MouseButtonPress, last->mapToGlobal(last->rect().center()));
        // Moving the clock by the long-press time starts the drag; the pointer has not moved yet.
        f.clock.advance(std::chrono::milliseconds(ReorderableList::kLongPressMs));
        QVERIFY(list->isDragging());
        // One pixel below the list's top edge, so the row is dropped before the first one: 2, 1,
        // 3, 4 becomes 4, 2, 1, 3.
        const QPoint top = list->mapToGlobal(QPoint(20, 1));
        f.mouse(last, QEvent::MouseMove, top);
        f.mouse(last, QEvent::MouseButtonRelease, top);
        QVERIFY(processEventsUntil([&] { return f.reorders().size() == 2 && !f.screen->isSavingOrder(); }));
        QCOMPARE(f.organizedIds(), (QList<qint64>{4, 2, 1, 3}));
    }

    // The card's reminder action reads the record's reminder; it opens what the list was given.
    void theReminderActionFollowsTheReminder_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tooltip");
        const QString set = QStringLiteral("تنظیم زمان ارسال پیامک یادآوری این تراکنش به خودتان");
        // An empty status stands for a record without a reminder. Only "failed" has a tooltip of
        // its own; the other three rows share `set`.
        QTest::newRow("none") << QString() << QStringLiteral("یادآور") << set;
        QTest::newRow("failed") << QStringLiteral("failed") << QStringLiteral("بررسی یادآور")
                                << QStringLiteral("بررسی علت ارسال نشدن یادآور و تنظیم دوباره آن");
        QTest::newRow("sent") << QStringLiteral("sent") << QStringLiteral("یادآور جدید") << set;
        QTest::newRow("pending") << QStringLiteral("pending") << QStringLiteral("ویرایش یادآور") << set;
    }
    void theReminderActionFollowsTheReminder() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, tooltip);
        ListFixture f;
        *f.store = RecordStore::numbered(1);
        QJsonArray reminders;
        // "local_id" ties the reminder to record 1, while "id" is the reminder's own number.
        if (!status.isEmpty())
            reminders.append(QJsonObject{
                {QStringLiteral("id"), 7}, {QStringLiteral("local_id"), 1}, {QStringLiteral("status"), status}});
        f.kit.server.on("GET", "/api/v1/sync/manual/reminders",
                        ScriptedResponse::json(QJsonObject{{QStringLiteral("reminders"), reminders}}));
        QVERIFY(f.open());
        // open() returns once the reminders have been asked for, so this waits until the answer is
        // applied. In the row without a reminder the condition holds at once.
        QVERIFY(processEventsUntil([&] { return f.screen->reminderFor(1).has_value() == !status.isEmpty(); }));
        auto *card = qobject_cast<QuickRecordCard *>(f.screen->rowFor(QStringLiteral("transaction-1")));
        QVERIFY(card);
        QCOMPARE(card->reminderButton()->text(), label);
        QCOMPARE(card->reminderButton()->toolTip(), tooltip);

        // It opens the reminder sheet for the record.
        card->reminderButton()->click();
        QVERIFY(processEventsUntil([&] { return OverlayHost::of(&f.window)->topRoute() != nullptr; }));
        auto *sheet = OverlayHost::of(&f.window)->topRoute()->content()->findChild<QuickReminderSheet *>();
        // findChild() looks only at descendants, so the case where the route's content is the
        // sheet itself needs its own test.
        if (!sheet) sheet = qobject_cast<QuickReminderSheet *>(OverlayHost::of(&f.window)->topRoute()->content());
        QVERIFY(sheet);
        QCOMPARE(sheet->objectName(), QStringLiteral("quick-reminder-sheet"));
        OverlayHost::of(&f.window)->topRoute()->dismiss();
        QVERIFY(processEventsUntil([&] { return OverlayHost::of(&f.window)->topRoute() == nullptr; }));
        // Opening the sheet and dismissing it must send nothing to the record's reminder path.
        QCOMPARE(f.kit.server.requestsTo(QStringLiteral("/api/v1/sync/manual/transactions/1/reminder")).size(), 0);
    }

    // Embedded in a hub the list has no app bar: its four controls stand on the first line and
    // the add button floats at the bottom-left corner; on a page of its own they are the app
    // bar's actions.
    void embeddedModeHasNoAppBar_data() {
        QTest::addColumn<bool>("embedded");
        QTest::newRow("page") << false;
        QTest::newRow("embedded") << true;
    }
    void embeddedModeHasNoAppBar() {
        QFETCH(bool, embedded);
        ListFixture f;
        f.embedded = embedded;
        QVERIFY(f.open());
        GlassAppBar *bar = f.screen->findChild<GlassAppBar *>();
        // Each mode has exactly one holder for the actions: the app bar on a page, the
        // "quick-actions" widget when embedded.
        QCOMPARE(bar != nullptr, !embedded);
        QWidget *actions = f.screen->findChild<QWidget *>(QStringLiteral("quick-actions"));
        QCOMPARE(actions != nullptr, embedded);
        QWidget *holder = embedded ? actions : static_cast<QWidget *>(bar);
        for (const char *key :
             {"quick-ai-action", "quick-report-action", "quick-organize-action", "quick-new-folder-action"})
            QVERIFY2(holder->findChild<QWidget *>(QString::fromLatin1(key)), key);
        QWidget *add = f.screen->addButton();
        const QRect box(add->mapTo(f.screen, QPoint(0, 0)), add->size());
        QCOMPARE(box.left(), 16);
        // QRect::bottom() is top + height - 1, hence the extra 1. In a screen 700 high, a button
        // whose last pixel row is 683 leaves 700 - 683 - 1 = 16 below it.
        QCOMPARE(f.screen->height() - box.bottom() - 1, embedded ? 12 : 16);
        QCOMPARE(add->toolTip(), QStringLiteral("ثبت دریافت یا پرداخت بدون نیاز به افزودن مخاطب"));
    }

    // A record saved from the list's form is confirmed on the list the form goes back to, on
    // a page of the router as the application shows it, also when a message with an action
    // (a copy offer) stood before it: that one ends on its time-out and the confirmation follows.
    void aSavedRecordIsConfirmedOnTheList() {
        ListFixture f;
        *f.store = RecordStore::numbered(3);
        f.kit.echoSaves();
        // A static switch that other tests share, so the last line of this test turns it on again.
        PageStackView::setAnimationsEnabled(false);
        RouteTable table;
        RouteDefinition route;
        route.path = QStringLiteral("/quick");
        route.screen = QStringLiteral("QuickTransactionListScreen");
        route.arguments = [](const RouterState &) { return QVariantMap(); };
        // Declared before the router, because the route's builder keeps a reference to it. It is
        // null until the builder has run, which is why the wait below tests it first.
        QPointer<QuickTransactionListScreen> screen;
        QuickRecordsKit *kit = &f.kit;
        route.builder = [kit, &screen](const RouterState &, const QVariantMap &) -> QWidget * {
            screen = new QuickTransactionListScreen(kit->source(), false);
            return screen;
        };
        table.add(std::move(route));
        Router router(std::move(table));
        f.window.resize(800, 700);
        router.view()->setParent(&f.window);
        router.view()->resize(800, 700);
        f.window.show();
        bindSnackBarsToPages(&router, &f.window);
        QVERIFY(awaitTask(router.navigate(Router::NavigationKind::Go, QStringLiteral("/quick"))));
        QVERIFY(processEventsUntil([&] { return screen && !screen->isLoading(); }));
        screen->openForm();
        QuickTransactionFormScreen *form = screen->form();
        QVERIFY(form);
        // The form loads its folders by itself; the fields are filled in only after that.
        QVERIFY(processEventsUntil([form] { return form->foldersLoaded(); }));
        form->nameField()->setText(QStringLiteral("مریم"));
        form->amountField()->setText(QStringLiteral("5000"));
        SnackBarData offer;
        offer.message = QStringLiteral("offer");
        offer.actionLabel = QStringLiteral("copy");
        offer.onAction = [] {};
        offer.duration = std::chrono::milliseconds(0);
        // Shown before the save, so the confirmation finds another message in its place and has to
        // queue behind it.
        OverlayHost::of(screen)->showSnackBar(offer);
        awaitTask(form->save());
        QCOMPARE(f.kit.saves().size(), 1);
        QVERIFY(processEventsUntil([&] { return !screen->form() && !screen->isLoading(); }));
        processEventsFor(0);
        // No time has passed on the manual clock, so the offer still stands although the record is
        // already saved and the form closed.
        QCOMPARE(snackText(screen), QStringLiteral("offer"));
        // Ends the offer by its time-out, after which the queued confirmation takes its place.
        f.clock.advance(std::chrono::seconds(4));
        QVERIFY(processEventsUntil([&] { return snackText(screen) == QuickTexts::created; }));
        PageStackView::setAnimationsEnabled(true);
    }

    // F5 runs the list's pull-to-refresh: folders, reminders and the first page again.
    void f5ReloadsTheList() {
        ListFixture f;
        *f.store = RecordStore::numbered(3);
        QVERIFY(f.open());
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // Opening the list has already made requests, so the counts are compared with these
        // starting values.
        const qsizetype lists = f.listRequests().size();
        const int folders = f.kit.server.countOf(QStringLiteral("/api/v1/sync/manual/folders"));
        f.screen->setFocus();
        QTest::keyClick(f.screen, Qt::Key_F5);
        // Must hold right after the key press, before any waiting; otherwise the next wait could
        // end before a refresh had begun.
        QVERIFY(f.screen->pullToRefresh()->isRefreshing());
        QVERIFY(processEventsUntil([&] { return !f.screen->pullToRefresh()->isRefreshing(); }));
        // Exactly one more request: a refresh reads the first page once and no further ones.
        QCOMPARE(f.listRequests().size(), lists + 1);
        QCOMPARE(f.kit.server.countOf(QStringLiteral("/api/v1/sync/manual/folders")), folders + 1);
    }
};

// The .moc file is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code compiled in the same file, after the class.
TESSARO_TEST(QuickTransactionListTest)
#include "quick_transaction_list_test.moc"
