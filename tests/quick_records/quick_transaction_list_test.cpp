#include "features/quick_transaction/presentation/screens/quick_transaction_list_screen.h"
#include "features/quick_transaction/presentation/widgets/quick_text_prompt_dialog.h"
#include "features/quick_transaction/presentation/widgets/quick_texts.h"
#include "quick_records_kit.h"
#include "shared/widgets/styled_text.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

const QString kList = QStringLiteral("/api/v1/sync/manual/transactions");

// A folder's records, numbered from `first`, served page by page from a list the test can change.
struct RecordStore {
    QList<QJsonObject> records;
    std::optional<qint64> failPage;

    static RecordStore numbered(int count, qint64 first = 1) {
        RecordStore store;
        for (int i = 0; i < count; ++i) {
            QJsonObject r = QuickRecordsKit::record(first + i, QStringLiteral("r%1").arg(first + i));
            r.insert(QStringLiteral("sort_order"), i);
            store.records.append(r);
        }
        return store;
    }
    ScriptedResponse answer(const RecordedRequest &r) const {
        const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
        const int size = r.query.queryItemValue(QStringLiteral("page_size")).toInt();
        if (failPage && *failPage == page) return ScriptedResponse::json(QJsonObject{}, 500);
        QJsonArray items;
        for (qsizetype i = qsizetype(page - 1) * size; i < records.size() && items.size() < size; ++i) items.append(records[i]);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), items},
                                                  {QStringLiteral("has_more"), qsizetype(page) * size < records.size()}});
    }
};

struct ListFixture {
    ManualClock clock;
    QuickRecordsKit kit;
    std::shared_ptr<RecordStore> store = std::make_shared<RecordStore>();
    QWidget window;
    QuickTransactionListScreen *screen = nullptr;

    qsizetype folderCount = 0;

    explicit ListFixture(QJsonArray folders = {}) {
        folderCount = folders.size();
        // Later routes win: the catch-all goes first.
        kit.server.on("*", "/api/v1/sync/manual/*", ScriptedResponse::json(QJsonObject{}));
        kit.answerFolders(folders);
        kit.server.on("GET", "/api/v1/sync/manual/reminders", ScriptedResponse::json(QJsonObject{}));
        std::shared_ptr<RecordStore> s = store;
        kit.server.on("GET", kList, [s](const RecordedRequest &r) { return s->answer(r); });
    }
    bool open() {
        window.resize(500, 700);
        screen = new QuickTransactionListScreen(kit.source(), false, &window);
        screen->resize(500, 700);
        window.show();
        return processEventsUntil([this] { return !screen->isLoading() && screen->folders().size() == folderCount &&
                                             kit.server.countOf(QStringLiteral("/api/v1/sync/manual/reminders")) > 0; });
    }
    QList<RecordedRequest> listRequests() const { return kit.server.requestsTo(kList, "GET"); }
    // Closes the dialog on top with `value` (as its buttons do).
    bool answerDialog(const QVariant &value) {
        if (!processEventsUntil([this] { return OverlayHost::of(&window)->topRoute() != nullptr; })) return false;
        OverlayHost::of(&window)->topRoute()->close(value);
        return true;
    }
    QuickTextPromptDialog *promptDialog() {
        processEventsUntil([this] { return OverlayHost::of(&window)->topRoute() != nullptr; });
        GlassModalRoute *route = OverlayHost::of(&window)->topRoute();
        return route ? route->content()->findChild<QuickTextPromptDialog *>() ?: qobject_cast<QuickTextPromptDialog *>(route->content()) : nullptr;
    }
};

QStringList metaChips(QWidget *card) {
    QStringList out;
    for (StyledText *t : card->findChildren<StyledText *>(QStringLiteral("quick-meta"))) out.append(t->text());
    return out;
}

} // namespace

class QuickTransactionListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theListAsksForTheOpenFolder() {
        ListFixture f({QuickRecordsKit::folder(5, QStringLiteral("A"))});
        QVERIFY(f.open());
        QCOMPARE(f.listRequests().last().query.queryItemValue(QStringLiteral("folder_id")), QStringLiteral("0"));
        QCOMPARE(f.listRequests().last().query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("10"));
        f.screen->openFolder(f.screen->visibleFolders().first());
        QVERIFY(processEventsUntil([&] { return f.listRequests().size() == 2 && !f.screen->isLoading(); }));
        QCOMPARE(f.listRequests().last().query.queryItemValue(QStringLiteral("folder_id")), QStringLiteral("5"));
        QCOMPARE(f.screen->breadcrumb().size(), 1);
    }

    void aParentCycleEndsTheBreadcrumbAndThePath() {
        ListFixture f({QuickRecordsKit::folder(1, QStringLiteral("A"), 2), QuickRecordsKit::folder(2, QStringLiteral("B"), 1)});
        QVERIFY(f.open());
        f.screen->goToBreadcrumb(1);
        const QList<QuickFolder> path = f.screen->breadcrumb();
        QCOMPARE(path.size(), 2);
        QCOMPARE(path.first().name, QStringLiteral("B"));
        QCOMPARE(path.last().name, QStringLiteral("A"));
        QCOMPARE(f.screen->folderPathLabel(1), std::optional<QString>(QStringLiteral("B / A")));
        QCOMPARE(f.screen->folderPathLabel(77), std::nullopt);
    }

    void installmentChipsShowFromTwo() {
        ListFixture f;
        QJsonObject one = QuickRecordsKit::record(1);
        QJsonObject installment{{QStringLiteral("number"), 1}, {QStringLiteral("amount_rials"), 10}};
        one.insert(QStringLiteral("installments"), QJsonArray{installment});
        QJsonObject two = QuickRecordsKit::record(2);
        two.insert(QStringLiteral("installments"), QJsonArray{installment, installment});
        f.store->records = {one, two};
        QVERIFY(f.open());
        QWidget *first = f.screen->rowFor(QStringLiteral("transaction-1"));
        QWidget *second = f.screen->rowFor(QStringLiteral("transaction-2"));
        QVERIFY(first && second);
        for (const QString &chip : metaChips(first)) QVERIFY(!chip.endsWith(QuickTexts::installmentsSuffix));
        QVERIFY(metaChips(second).contains(QStringLiteral("2") + QuickTexts::installmentsSuffix));
    }

    void organizeModeTakesAtMost500Nodes_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("subfolder");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("500") << 500 << false << true;
        QTest::newRow("501") << 501 << false << false;
        QTest::newRow("500 and a folder") << 500 << true << false;
    }
    void organizeModeTakesAtMost500Nodes() {
        QFETCH(int, records);
        QFETCH(bool, subfolder);
        QFETCH(bool, allowed);
        ListFixture f(subfolder ? QJsonArray{QuickRecordsKit::folder(9, QStringLiteral("S"))} : QJsonArray{});
        *f.store = RecordStore::numbered(records);
        QVERIFY(f.open());
        awaitTask(f.screen->toggleOrganize(), 60000);
        QCOMPARE(f.screen->isOrganizing(), allowed);
        if (allowed) QCOMPARE(f.screen->nodeOrder().size(), 500);
        else QCOMPARE(snackText(f.screen), QuickTexts::organizeLimit);
        for (const RecordedRequest &r : f.listRequests().mid(1))
            QCOMPARE(r.query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("100"));
    }

    void aDraggedRowLandsBeforeItsDropIndexAndTheWholeOrderIsSent() {
        ListFixture f;
        *f.store = RecordStore::numbered(7);
        QVERIFY(f.open());
        awaitTask(f.screen->toggleOrganize());
        QVERIFY(f.screen->isOrganizing());
        awaitTask(f.screen->onReorder(2, 5));
        QCOMPARE(std::get<QuickTransaction>(f.screen->nodeOrder()[4]).localId, 3);
        const RecordedRequest put = f.kit.server.requestsTo(QStringLiteral("/api/v1/sync/manual/reorder")).last();
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.body, QByteArray("{\"parent_id\":null,\"items\":[{\"kind\":\"transaction\",\"id\":1},"
                                      "{\"kind\":\"transaction\",\"id\":2},{\"kind\":\"transaction\",\"id\":4},"
                                      "{\"kind\":\"transaction\",\"id\":5},{\"kind\":\"transaction\",\"id\":3},"
                                      "{\"kind\":\"transaction\",\"id\":6},{\"kind\":\"transaction\",\"id\":7}]}"));
        QVERIFY(!f.screen->isSavingOrder());
    }

    void aFailedReorderShowsTheServersOrderAgain() {
        ListFixture f;
        *f.store = RecordStore::numbered(3);
        f.kit.server.on("PUT", "/api/v1/sync/manual/reorder", ScriptedResponse::json(QJsonObject{}, 500));
        QVERIFY(f.open());
        awaitTask(f.screen->toggleOrganize());
        awaitTask(f.screen->onReorder(0, 3));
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
        QCOMPARE(f.screen->items().size(), 10);
        f.store->failPage.reset();
        QScrollBar *bar = f.screen->scrollArea()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QVERIFY(processEventsUntil([&] { return f.screen->items().size() == 20; }));
        const QList<RecordedRequest> requests = f.listRequests();
        QCOMPARE(requests[requests.size() - 2].query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
        QCOMPARE(requests.last().query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    }

    void afterADeleteNoRecordIsSkipped() {
        ListFixture f;
        *f.store = RecordStore::numbered(25);
        QVERIFY(f.open());
        QuickTransaction third = f.screen->items()[2];
        QCoro::Task<void> deleting = f.screen->deleteRecord(third);
        QVERIFY(f.answerDialog(true));
        awaitTask(std::move(deleting));
        f.store->records.removeAt(2); // the server forgot it too
        QCOMPARE(f.screen->items().size(), 9);
        QCOMPARE(snackText(f.screen), QuickTexts::recordDeleted);
        QCOMPARE(f.kit.server.requestsTo(kList + QStringLiteral("/3")).first().method, QByteArray("DELETE"));
        awaitTask(f.screen->loadMore());
        QList<qint64> ids;
        for (const QuickTransaction &r : f.screen->items()) ids.append(r.localId);
        QCOMPARE(ids, (QList<qint64>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
        awaitTask(f.screen->loadMore());
        QCOMPARE(f.screen->items().size(), 20);
        QCOMPARE(f.screen->items().last().localId, 21);
    }

    void aLateAnswerOfAnotherFolderIsDropped() {
        ListFixture f({QuickRecordsKit::folder(1, QStringLiteral("A")), QuickRecordsKit::folder(2, QStringLiteral("B"))});
        QVERIFY(f.open());
        auto delayed = std::make_shared<bool>(false);
        f.kit.server.on("GET", kList, [delayed](const RecordedRequest &r) {
            const QString folder = r.query.queryItemValue(QStringLiteral("folder_id"));
            const qint64 id = folder == QStringLiteral("1") ? 100 : 200;
            QJsonObject page{{QStringLiteral("transactions"), QJsonArray{QuickRecordsKit::record(id)}}};
            ScriptedResponse answer = ScriptedResponse::json(page);
            // Only the screen's first request for folder A is held back.
            if (folder != QStringLiteral("1") || *delayed) return answer;
            *delayed = true;
            return answer.after(std::chrono::seconds(5));
        });
        f.screen->goToBreadcrumb(1);
        QVERIFY(processEventsUntil([&] { return f.listRequests().size() == 2; }));
        f.screen->goToBreadcrumb(2);
        QVERIFY(processEventsUntil([&] { return !f.screen->isLoading(); }));
        f.clock.advance(std::chrono::seconds(6));
        QVERIFY(processEventsUntil([&] { return f.kit.server.requests().size() >= 4; }));
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(f.screen->items().size(), 1);
        QCOMPARE(f.screen->items().first().localId, 200);
    }
};

TESSARO_TEST(QuickTransactionListTest)
#include "quick_transaction_list_test.moc"
