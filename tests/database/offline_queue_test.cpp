/*
 * Checks how queued offline actions are listed, counted, retried and cancelled through
 * QueueManager on a freshly opened database. Rows go straight into the table through a small
 * helper, so a test can pick their status, hour and payload. A listener then subscribes to the
 * manager's two watches and records what they deliver, and the manager's tasks are run to their
 * end before those records are compared. Separate tests pin how action names map to enum values
 * and back to text.
 */
#include "core/database/app_database.h"
#include "core/offline_queue/action_processor.h"
#include "core/offline_queue/queue_manager.h"
#include "database_test_support.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

QDateTime offlineQueueAt(int h) { return QDateTime(QDate(2024, 3, 20), QTime(h, 0), Qt::LocalTime); }

// Three retries and a next attempt equal to the creation time are starting values that a reset
// visibly changes, to 0 and to the clock's now. Returns the new row's id.
qint64 queue(AppDatabase &db, const QString &type, const QString &status, int createdHour,
             const QString &payload = QStringLiteral("{\"a\":1}"), int retries = 3) {
    return db.offlineActionsQueue().insert(OfflineActionsQueueCompanion{.actionType = type,
                                                                        .payload = payload,
                                                                        .endpoint = QStringLiteral("/api/v1/x"),
                                                                        .method = QStringLiteral("POST"),
                                                                        .retryCount = qint64(retries),
                                                                        .createdAt = offlineQueueAt(createdHour),
                                                                        .nextRetryAt = offlineQueueAt(createdHour),
                                                                        .status = status});
}

// The callbacks capture this, so a listener has to stay where it was built; its QObject member
// already rules out copying.
struct Listener {
    QObject context;
    QList<QList<QueuedAction>> lists;
    QList<int> counts;
    int errors = 0;

    // The first results arrive during construction: emptyQueue compares them without running an
    // event loop in between.
    explicit Listener(QueueManager &manager) {
        manager.watchAllVisible().listen(
            &context, [this](const QList<QueuedAction> &l) { lists << l; }, [this](std::exception_ptr) { ++errors; });
        // No error callback here, so errors counts failures of the list watch alone.
        manager.watchPendingCount().listen(&context, [this](int c) { counts << c; });
    }
};

} // namespace

class OfflineQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyQueue() {
        AppDatabase db(AppDatabase::openConnection());
        QueueManager manager(db.offlineQueueDao());
        Listener l(manager);
        // One delivery holding an empty list, not zero deliveries: an empty table is still
        // reported once, and so is its count of 0.
        QCOMPARE(l.lists, QList<QList<QueuedAction>>{{}});
        QCOMPARE(l.counts, QList<int>{0});
    }

    void listsVisibleRowsNewestFirstAndRetriesFailed() {
        // The clock is not passed to the manager, yet the retries below take 15:00 as now, so it
        // has to stay in scope for the whole test.
        ManualClock clock(offlineQueueAt(15));
        AppDatabase db(AppDatabase::openConnection());
        const qint64 pending = queue(db, QStringLiteral("syncLedger"), QStringLiteral("pending"), 9);
        const qint64 failed = queue(db, QStringLiteral("sendShare"), QStringLiteral("failed_permanent"), 10);
        queue(db, QStringLiteral("syncLedger"), QStringLiteral("sending"), 11); // neither listed nor counted
        QueueManager manager(db.offlineQueueDao());
        Listener l(manager);
        QCOMPARE(l.lists.last().size(), 2);
        const QueuedAction newest = l.lists.last().first();
        QCOMPARE(newest.id, failed);
        QCOMPARE(newest.type, ActionType::sendShare);
        QCOMPARE(newest.status, QStringLiteral("failed_permanent"));
        QCOMPARE(newest.payload.value(QStringLiteral("a")).toInt(), 1);
        QCOMPARE(newest.createdAt, offlineQueueAt(10));
        QCOMPARE(newest.endpoint, QStringLiteral("/api/v1/x"));
        QCOMPARE(l.lists.last().last().id, pending);
        QCOMPARE(l.counts.last(), 1);

        // Only the failed row is reset, hence 1 and a pending count going from 1 to 2. The row
        // being sent does not become pending.
        QCOMPARE(dbtest::run(manager.retryAllFailed()), 1);
        QCOMPARE(l.counts.last(), 2);
        for (const auto &row :
             db.offlineActionsQueue().select(db.offlineActionsQueue().status.equals(QStringLiteral("pending")))) {
            if (row.id == failed) {
                QCOMPARE(row.retryCount, 0);
                QCOMPARE(row.nextRetryAt, offlineQueueAt(15));
                QCOMPARE(row.actionType, QStringLiteral("sendShare"));
                QCOMPARE(row.createdAt, offlineQueueAt(10));
            }
        }
        // A reset of a pending row still clears its retries and moves its next attempt to now.
        QCOMPARE(dbtest::run(manager.retryFailed(pending)), 1);
        const auto row = db.offlineActionsQueue().selectSingleOrNull(db.offlineActionsQueue().id.equals(pending));
        QCOMPARE(row->retryCount, 0);
        QCOMPARE(row->nextRetryAt, offlineQueueAt(15));

        // The first cancel takes the row off the queue, so the second matches nothing and gives 0,
        // as does a retry of an unknown id. The count falls from 2 to 1.
        QCOMPARE(dbtest::run(manager.cancel(pending)), 1);
        QCOMPARE(dbtest::run(manager.cancel(pending)), 0);
        QCOMPARE(dbtest::run(manager.retryFailed(4242)), 0);
        QCOMPARE(l.counts.last(), 1);
        QCOMPARE(l.errors, 0);
    }

    // Two of the payloads are valid JSON but not an object, and one does not parse. Each must read
    // as an empty payload without hiding the healthy row beside it.
    void unreadablePayloadStillShowsTheRow_data() {
        QTest::addColumn<QString>("payload");
        QTest::newRow("array") << "[1,2]";
        QTest::newRow("not json") << "{oops";
        QTest::newRow("text") << "\"x\"";
    }
    void unreadablePayloadStillShowsTheRow() {
        QFETCH(QString, payload);
        AppDatabase db(AppDatabase::openConnection());
        queue(db, QStringLiteral("syncLedger"), QStringLiteral("pending"), 9);
        const qint64 bad = queue(db, QStringLiteral("syncLedger"), QStringLiteral("pending"), 10, payload);
        QueueManager manager(db.offlineQueueDao());
        Listener l(manager);
        QCOMPARE(l.errors, 0);
        QCOMPARE(l.lists.last().size(), 2);
        QCOMPARE(l.lists.last().first().id, bad);
        QVERIFY(l.lists.last().first().payload.isEmpty());
        QCOMPARE(dbtest::run(manager.cancel(bad)), 1);
        QCOMPARE(l.lists.last().size(), 1);
    }

    void actionTypes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::newRow("sendShare") << "sendShare" << int(ActionType::sendShare);
        QTest::newRow("syncTransaction") << "syncTransaction" << int(ActionType::syncTransaction);
        QTest::newRow("updateContact") << "updateContact" << int(ActionType::updateContact);
        // Matching is exact, and text that matches no name falls back to syncMetadata: SendShare
        // differs from sendShare by one capital.
        QTest::newRow("empty") << "" << int(ActionType::syncMetadata);
        QTest::newRow("other case") << "SendShare" << int(ActionType::syncMetadata);
    }
    void actionTypes() {
        QFETCH(QString, text);
        QFETCH(int, type);
        QCOMPARE(int(QueuedAction::typeFromString(text)), type);
    }

    void actionTypePrintsWithItsEnumName() {
        QCOMPARE(actionTypeToString(ActionType::syncLedger), QStringLiteral("ActionType.syncLedger"));
        QCOMPARE(actionTypeName(ActionType::updateContact), QStringLiteral("updateContact"));
        ActionProcessor processor;
        Q_UNUSED(processor);
    }
};

TESSARO_TEST(OfflineQueueTest)
#include "offline_queue_test.moc"
