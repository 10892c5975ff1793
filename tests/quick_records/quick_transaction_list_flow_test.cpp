// The quick record list's flow, without its page: loads, paging, organize mode and the actions
// against the stand-in server, and the answers it drops.

#include "core/account/account_manager.h"
#include "features/quick_transaction/presentation/providers/quick_transaction_list.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "quick_records_kit.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kQuickFlowRecords = QStringLiteral("/api/v1/sync/manual/transactions");
const QString kQuickFlowFolders = QStringLiteral("/api/v1/sync/manual/folders");

// A holder over a stand-in server whose folder's records are numbered from 1 and served page
// by page; every other quick record call answers with an empty object unless a test says
// otherwise.
struct ListFlowFixture {
    // Members are destroyed in reverse order: the spy goes before the list it watches, the list
    // before the kit that gave it its source, and the clock last.
    ManualClock clock;
    QuickRecordsKit kit;
    std::shared_ptr<QuickTransactionListNotifier> list;
    // The record count and the delay are shared with the server's page handler, so a test can
    // change *pageDelay after the first load and the next request already sees it.
    std::shared_ptr<int> records = std::make_shared<int>(0);
    std::shared_ptr<std::chrono::milliseconds> pageDelay = std::make_shared<std::chrono::milliseconds>(0);
    std::unique_ptr<QSignalSpy> notices;

    // Sets up the server, then starts the list without waiting for anything. start() asks for no
    // records by itself, so after one reload() listRequests() is 1.
    explicit ListFlowFixture(int count = 3, QJsonArray folders = {}) {
        *records = count;
        // The catch-all has to come first: a rule added later wins over an earlier one that
        // matches the same request.
        kit.server.on("*", "/api/v1/sync/manual/*", ScriptedResponse::json(QJsonObject{}));
        kit.answerFolders(folders);
        kit.server.on("POST", kQuickFlowFolders,
                      ScriptedResponse::json(
                          QJsonObject{{QStringLiteral("folder"), QuickRecordsKit::folder(9, QStringLiteral("N"))}}));
        kit.server.on("PATCH", kQuickFlowFolders + QStringLiteral("/*"),
                      ScriptedResponse::json(
                          QJsonObject{{QStringLiteral("folder"), QuickRecordsKit::folder(9, QStringLiteral("N"))}}));
        kit.server.on("POST", kQuickFlowRecords + QStringLiteral("/*"),
                      ScriptedResponse::json(
                          QJsonObject{{QStringLiteral("reminder"),
                                       QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("local_id"), 2}}}}));
        // Local copies of the pointers let the handler capture them by value and not depend on the
        // fixture's address.
        std::shared_ptr<int> total = records;
        std::shared_ptr<std::chrono::milliseconds> delay = pageDelay;
        // Pages count from 1. With 12 records and a size of 10, page 1 holds indexes 0 to 9 and
        // has_more is true (10 < 12); page 2 starts at index 10, holds two records and ends the
        // list (20 < 12 is false).
        kit.server.on("GET", kQuickFlowRecords, [total, delay](const RecordedRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            const int size = r.query.queryItemValue(QStringLiteral("page_size")).toInt();
            const qint64 folder = r.query.queryItemValue(QStringLiteral("folder_id")).toLongLong();
            QJsonArray items;
            for (int i = (page - 1) * size; i < *total && items.size() < size; ++i) {
                // The id tells which folder was asked for: folder 0 gives 1, 2, 3 and folder 4
                // gives 4001, 4002. Every folder has the same number of records.
                QJsonObject record = QuickRecordsKit::record(folder * 1000 + i + 1);
                record.insert(QStringLiteral("sort_order"), i);
                items.append(record);
            }
            ScriptedResponse answer = ScriptedResponse::json(QJsonObject{
                {QStringLiteral("transactions"), items}, {QStringLiteral("has_more"), page * size < *total}});
            // The delay runs on the manual clock, so a delayed answer arrives only once a test
            // advances it.
            return delay->count() > 0 ? answer.after(*delay) : answer;
        });
        list = std::make_shared<QuickTransactionListNotifier>(kit.source());
        // The spy is attached before start(), so it also catches a notice sent while starting.
        notices = std::make_unique<QSignalSpy>(list.get(), &QuickTransactionListNotifier::notice);
        list->start();
    }
    // Disposing first makes the list drop answers that are still to come. Events are then
    // processed until no call is in flight, so that none finishes after the members are gone.
    ~ListFlowFixture() {
        list->dispose();
        kit.server.close();
        processEventsUntil([this] { return kit.http->callsInFlight() == 0; });
    }
    // Returns a reference to the live state; a test that compares before and after has to take a
    // copy.
    const QuickTransactionListState &state() const { return list->state(); }
    QList<qint64> ids() const {
        QList<qint64> out;
        for (const QuickTransaction &r : state().items) out.append(r.localId);
        return out;
    }
    QStringList noticeTexts() const {
        QStringList out;
        for (const QList<QVariant> &args : *notices) out.append(args.first().toString());
        return out;
    }
    // Counts only reads of the record list; sends and deletions under the same path are left out.
    int listRequests() const { return int(kit.server.requestsTo(kQuickFlowRecords, "GET").size()); }
};

} // namespace

class QuickTransactionListFlowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first load reads folders, reminders and the open folder's first page; a folder opens
    // with its own first page, and a further page is added after it.
    void theListLoadsAndPages() {
        ListFlowFixture f(12, {QuickRecordsKit::folder(4, QStringLiteral("A"))});
        // The list is loading from start() on, before any answer has come.
        QVERIFY(f.state().loading);
        awaitTask(f.list->reload());
        QVERIFY(!f.state().loading);
        QCOMPARE(f.state().folders.size(), 1);
        QCOMPARE(f.state().items.size(), 10);
        QVERIFY(f.state().hasMore);
        // The top level, where no folder is open, is asked for as folder 0.
        QCOMPARE(f.kit.server.requestsTo(kQuickFlowRecords).last().query.queryItemValue(QStringLiteral("folder_id")),
                 QStringLiteral("0"));

        awaitTask(f.list->loadMore());
        QCOMPARE(f.state().items.size(), 12);
        QCOMPARE(f.state().page, 2);
        QVERIFY(!f.state().hasMore);

        awaitTask(f.list->openFolder(4));
        QCOMPARE(f.state().currentFolderId, std::optional<qint64>(4));
        QCOMPARE(f.state().breadcrumb().size(), 1);
        QCOMPARE(f.state().items.size(), 10);
        // Opening a folder replaces the 12 loaded items with its own first ten and sets the page
        // back to 1; 4 * 1000 + 0 + 1 = 4001.
        QCOMPARE(f.state().items.first().localId, 4001);
        QCOMPARE(f.state().page, 1);
        QVERIFY(f.notices->isEmpty());
    }

    // An answer that comes after the page was left, or after it was opened again, changes
    // nothing and says nothing.
    void aLateAnswerIsDropped_data() {
        QTest::addColumn<bool>("openedAgain");
        QTest::newRow("page left") << false;
        QTest::newRow("page opened again") << true;
    }
    void aLateAnswerIsDropped() {
        QFETCH(bool, openedAgain);
        ListFlowFixture f(5);
        *f.pageDelay = 5s;
        // Both tasks are kept and awaited only after the clock has moved. Awaiting them here would
        // wait for answers that the stopped clock holds back.
        QCoro::Task<void> first = f.list->loadFirstPage();
        QCoro::Task<void> more = f.list->toggleOrganize();
        // Both requests must have reached the server before the page is left, so that their
        // answers are really late ones.
        QVERIFY(processEventsUntil([&] { return f.listRequests() == 2; }));
        if (openedAgain)
            f.list->start();
        else
            f.list->dispose();
        // Copied after the restart or disposal, since that step may change the state itself; only
        // the late answers are under test.
        const QuickTransactionListState before = f.state();
        // Six seconds pass the five-second delay, so both answers are released.
        f.clock.advance(6s);
        awaitTask(std::move(first));
        awaitTask(std::move(more));
        QCOMPARE(f.state(), before);
        QVERIFY(f.state().items.isEmpty());
        QVERIFY(!f.state().organizing);
        QCOMPARE(f.listRequests(), 2); // organize mode asked for no further page
        QVERIFY(f.notices->isEmpty());
    }

    // Work that waits between requests stays with the account that opened the list: after a
    // switch, organize mode neither starts nor asks for more.
    void anAnswerAfterAnAccountSwitchIsDropped() {
        AccountStoreFixture store;
        AccountManager &accounts = AccountManager::instance();
        awaitTask(accounts.init());
        // Two accounts are needed to have one to switch to. The list is built after both exist, so
        // it belongs to the account active at that moment.
        awaitTask(accounts.addAccount(QStringLiteral("دوم"), QStringLiteral("user-b"), QStringLiteral("0002"),
                                      QStringLiteral("seller")));
        awaitTask(accounts.addAccount(QStringLiteral("اول"), QStringLiteral("user-a"), QStringLiteral("0001"),
                                      QStringLiteral("seller")));
        ListFlowFixture f(150);
        awaitTask(f.list->reload());
        QCOMPARE(f.state().items.size(), 10);
        *f.pageDelay = 5s;
        // The delay is set after the first load, so only the read for organize mode is held back.
        QCoro::Task<void> organizing = f.list->toggleOrganize();
        // The switch has to fall between the request and its answer, so the test waits until the
        // server has seen the request.
        QVERIFY(processEventsUntil([&] { return f.listRequests() == 2; }));
        awaitTask(accounts.switchTo(QStringLiteral("user-b")));
        f.clock.advance(6s);
        awaitTask(std::move(organizing));
        QVERIFY(!f.state().organizing);
        QVERIFY(f.state().nodeOrder.isEmpty());
        // One request for the first load and one for organize mode; a third would mean that the
        // old list went on reading after the switch.
        QCOMPARE(f.listRequests(), 2);
        QVERIFY(f.notices->isEmpty());
    }

    // Each action sends its request and then says what it did, changing the list as it must.
    void theActionsReport_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("notice");
        QTest::newRow("delete") << QStringLiteral("delete") << QByteArray("DELETE")
                                << kQuickFlowRecords + QStringLiteral("/2") << QuickTexts::recordDeleted;
        QTest::newRow("sms") << QStringLiteral("sms") << QByteArray("POST")
                             << kQuickFlowRecords + QStringLiteral("/2/sms") << QuickTexts::smsSent;
        QTest::newRow("new folder") << QStringLiteral("create") << QByteArray("POST") << kQuickFlowFolders
                                    << QuickTexts::folderCreated;
        // An empty notice means that none at all may be sent: a successful rename is silent.
        QTest::newRow("rename") << QStringLiteral("rename") << QByteArray("PATCH")
                                << kQuickFlowFolders + QStringLiteral("/4") << QString();
        QTest::newRow("new reminder") << QStringLiteral("remind") << QByteArray("POST")
                                      << kQuickFlowRecords + QStringLiteral("/2/reminder")
                                      << QuickTexts::reminderCreated;
    }
    void theActionsReport() {
        QFETCH(QString, action);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, notice);
        ListFlowFixture f(3, {QuickRecordsKit::folder(4, QStringLiteral("A"))});
        awaitTask(f.list->reload());
        // A copy, because the actions change the list. The second record at the top level has id
        // 2, which is the id in the expected paths.
        const QuickTransaction second = f.state().items[1];
        const QuickFolder folder = f.state().folders.first();
        // Reads are counted after the first load, so the checks below see only those the action
        // itself causes.
        const int folderReads = f.kit.server.countOf(kQuickFlowFolders, "GET");
        const int reminderReads = f.kit.server.countOf(QStringLiteral("/api/v1/sync/manual/reminders"), "GET");
        if (action == QLatin1String("delete"))
            awaitTask(f.list->deleteRecord(second));
        else if (action == QLatin1String("sms"))
            awaitTask(f.list->sendSms(second, QStringLiteral("  ")));
        else if (action == QLatin1String("create"))
            awaitTask(f.list->createFolder(QStringLiteral("B")));
        else if (action == QLatin1String("rename"))
            awaitTask(f.list->renameFolder(folder, QStringLiteral("C")));
        else
            awaitTask(f.list->saveReminder(second, std::nullopt, false, f.clock.now().addDays(1), QString()));
        // The method is part of the lookup because creating a folder and reading the folders use
        // the same path.
        const QList<RecordedRequest> sent = f.kit.server.requestsTo(path, method);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(f.noticeTexts(), notice.isEmpty() ? QStringList() : QStringList{notice});
        // The record leaves the list locally; the request count at the end shows that the page was
        // not read again.
        if (action == QLatin1String("delete")) QCOMPARE(f.ids(), (QList<qint64>{1, 3}));
        // A text of only spaces counts as no text and is left out of the body.
        if (action == QLatin1String("sms")) QCOMPARE(sent.first().body, QByteArray("{}"));
        // Creating and renaming both read the folders once more, so the tree comes from the server
        // and not from the typed name.
        if (action == QLatin1String("create") || action == QLatin1String("rename"))
            QCOMPARE(f.kit.server.countOf(kQuickFlowFolders, "GET"), folderReads + 1);
        if (action == QLatin1String("remind"))
            QCOMPARE(f.kit.server.countOf(QStringLiteral("/api/v1/sync/manual/reminders"), "GET"), reminderReads + 1);
        QCOMPARE(f.listRequests(), 1); // no action but the folder deletion reads the records again
    }

    // A refused action says why and leaves the list as it was.
    void aRefusedActionSaysWhy_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("delete") << QStringLiteral("delete");
        QTest::newRow("new folder") << QStringLiteral("create");
        QTest::newRow("delete folder") << QStringLiteral("deleteFolder");
    }
    void aRefusedActionSaysWhy() {
        QFETCH(QString, action);
        ListFlowFixture f(3, {QuickRecordsKit::folder(4, QStringLiteral("A"))});
        awaitTask(f.list->reload());
        // A copy of the whole state, compared at the end, so a change in any compared field would
        // show.
        const QuickTransactionListState before = f.state();
        // Added after the load, this rule overrides the earlier ones, including the specific one
        // that lets a folder be created. The list is therefore filled normally and only the action
        // is refused.
        f.kit.server.on("*", "/api/v1/sync/manual/*",
                        ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("نشد")}}, 400));
        if (action == QLatin1String("delete"))
            awaitTask(f.list->deleteRecord(before.items.first()));
        else if (action == QLatin1String("create"))
            awaitTask(f.list->createFolder(QStringLiteral("B")));
        else
            awaitTask(f.list->deleteFolder(before.folders.first()));
        QCOMPARE(f.notices->size(), 1);
        const QString text = f.noticeTexts().first();
        QVERIFY(!text.isEmpty());
        // The exact wording is left open; the notice must only have a text and must not claim
        // success.
        for (const QString &done : {QuickTexts::recordDeleted, QuickTexts::folderCreated}) QVERIFY(text != done);
        QCOMPARE(f.state(), before);
    }

    // Deleting the open folder opens its parent and reads everything again.
    void deletingTheOpenFolderOpensItsParent() {
        ListFlowFixture f(
            2, {QuickRecordsKit::folder(4, QStringLiteral("A")), QuickRecordsKit::folder(5, QStringLiteral("B"), 4)});
        awaitTask(f.list->reload());
        awaitTask(f.list->openFolder(5));
        // The server's answer changes before the deletion, so the read that follows finds B gone.
        f.kit.answerFolders({QuickRecordsKit::folder(4, QStringLiteral("A"))});
        // The breadcrumb runs from the top level down, A then B, so its last entry is the open
        // folder.
        awaitTask(f.list->deleteFolder(f.state().breadcrumb().last()));
        QCOMPARE(f.state().currentFolderId, std::optional<qint64>(4));
        QCOMPARE(f.state().folders.size(), 1);
        // The latest read of the records must be for the parent, not for the deleted folder.
        QCOMPARE(f.kit.server.requestsTo(kQuickFlowRecords).last().query.queryItemValue(QStringLiteral("folder_id")),
                 QStringLiteral("4"));
        QVERIFY(f.notices->isEmpty());
    }

    // Organize mode takes the whole folder; a failed save of the order leaves it and shows
    // the server's order again.
    void aFailedOrderSaveLeavesOrganizeMode() {
        ListFlowFixture f(12);
        awaitTask(f.list->reload());
        awaitTask(f.list->toggleOrganize());
        QVERIFY(f.state().organizing);
        // The first load had only ten records; organize mode must fetch the rest before an order
        // can be made. There are no folders here, so the 12 nodes are all records.
        QCOMPARE(f.state().nodeOrder.size(), 12);
        f.kit.server.on("PUT", "/api/v1/sync/manual/reorder", ScriptedResponse::json(QJsonObject{}, 500));
        // The first node is moved locally, then the server refuses to store the new order.
        awaitTask(f.list->reorder(0, 3));
        QCOMPARE(f.notices->size(), 1);
        QVERIFY(!f.state().organizing);
        QVERIFY(!f.state().savingOrder);
        QVERIFY(f.state().nodeOrder.isEmpty());
        // Record 1 is first again, so the refused move is not left on the screen.
        QCOMPARE(f.ids().first(), 1);
    }
};

TESSARO_TEST(QuickTransactionListFlowTest)
#include "quick_transaction_list_flow_test.moc"
