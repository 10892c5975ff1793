/*
 * Checks what a database tells its listeners about changes, and how transactions, nested
 * transactions and the full wipe commit or roll back. A commit emits tablesChanged once with the
 * set of tables it touched, and a watch on one of those tables then runs its query again and
 * delivers the result. The tests record deliveries in lists and signals in a QSignalSpy, then
 * compare the whole sequence, so an extra emission fails as surely as a lost one. Coroutine
 * helpers hold transactions open to show that they queue.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_pool.h"
#include "database_test_support.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

QDateTime changeStreamsAt(int h) { return QDateTime(QDate(2024, 3, 20), QTime(h, 0), Qt::LocalTime); }

// The counterparty is a parameter so that a test can tell apart rows that are otherwise equal.
LocalTransactionsCompanion credit(const QString &cp = QStringLiteral("cp")) {
    return LocalTransactionsCompanion::insert(QStringLiteral("credit"), 10.0, cp, changeStreamsAt(9),
                                              changeStreamsAt(9), changeStreamsAt(9));
}

// Puts one row in each of the eight tables that rowCounts reads. The transaction goes first
// because the installment and the payment carry its id. Call it once per database: the contact's
// hash is fixed, and a second plain insert of the same hash clashes.
void fill(AppDatabase &db) {
    const qint64 tx = db.localTransactions().insert(credit());
    db.localInstallments().insert(LocalInstallmentsCompanion::insert(tx, 1, 10.0, changeStreamsAt(9)));
    db.localInstallmentPayments().insert(
        LocalInstallmentPaymentsCompanion::insert(tx, 1, 10.0, changeStreamsAt(9), changeStreamsAt(9)));
    db.localBankSmsReceipts().insert(LocalBankSmsReceiptsCompanion::insert(QStringLiteral("t"), QStringLiteral("b"),
                                                                           changeStreamsAt(9), changeStreamsAt(9)));
    db.localProducts().insert(LocalProductsCompanion::insert(QStringLiteral("P"), QStringLiteral("p"),
                                                             changeStreamsAt(9), changeStreamsAt(9)));
    db.contacts().insert(ContactsCompanion::insert(QStringLiteral("h"), QStringLiteral("n"), QStringLiteral("buyer"),
                                                   changeStreamsAt(9)));
    // Designated initializers have to follow the order in which the members are declared; members
    // left out keep their defaults.
    db.offlineActionsQueue().insert(OfflineActionsQueueCompanion{.actionType = QStringLiteral("syncLedger"),
                                                                 .payload = QStringLiteral("{}"),
                                                                 .endpoint = QStringLiteral("/e"),
                                                                 .method = QStringLiteral("POST"),
                                                                 .createdAt = changeStreamsAt(9),
                                                                 .nextRetryAt = changeStreamsAt(9)});
    db.userSettings().insert(
        UserSettingsCompanion::insert(QStringLiteral("k"), QStringLiteral("v"), changeStreamsAt(9)));
}

// Lists the counts in the order in which fill inserts. Tests compare the result with eight equal
// numbers, so a new table needs an entry here, a row in fill and a new length in those tests.
QList<qint64> rowCounts(AppDatabase &db) {
    return {db.localTransactions().count(),    db.localInstallments().count(), db.localInstallmentPayments().count(),
            db.localBankSmsReceipts().count(), db.localProducts().count(),     db.contacts().count(),
            db.offlineActionsQueue().count(),  db.userSettings().count()};
}

// Writes once through the table and once through the access object, so a rollback has to cover
// both paths. The awaited insert runs while the surrounding transaction is open and has to join
// it; queueing behind it would never end.
QCoro::Task<void> insertTwoThenFail(AppDatabase *db) {
    db->localTransactions().insert(credit());
    co_await db->transactionsDao().insertTransaction(credit());
    throw std::runtime_error("stop");
}

// The same two writes as insertTwoThenFail without the throw, to show the case that commits.
QCoro::Task<void> insertTwo(AppDatabase *db) {
    db->localTransactions().insert(credit());
    co_await db->transactionsDao().insertTransaction(credit());
}

// Writes, then holds its transaction open until `gate` fires.
QCoro::Task<void> insertBeforeGate(AppDatabase *db, CompletionSignal *gate, QStringList *log, QString name) {
    // The name is taken by value because the coroutine frame then owns it across the suspension
    // below. The database, gate and log are pointers and have to outlive the coroutine.
    log->append(name + QStringLiteral(" begins"));
    db->localTransactions().insert(credit(name));
    // Suspends with the row written but not committed, which is what makes later transactions
    // wait.
    co_await qCoro(gate, &CompletionSignal::fired);
    log->append(name + QStringLiteral(" ends"));
}

// Owns the task in its own frame and sets the flag only after the task has ended normally. If the
// task throws, the flag stays false. A QCoro task starts when it is called, so this runs up to the
// first suspension at once.
QCoro::Task<void> runAndMark(QCoro::Task<void> task, bool *done) {
    co_await std::move(task);
    *done = true;
}

} // namespace

class ChangeStreamsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void watchDeliversCurrentListThenEveryChange() {
        AppDatabase db(AppDatabase::openConnection());
        QObject context;
        QList<int> sizes;
        db.transactionsDao().watchAll().listen(&context,
                                               [&](const QList<LocalTransaction> &rows) { sizes << int(rows.size()); });
        // The current list arrives during listen itself, before any write and without running the
        // event loop.
        QCOMPARE(sizes, QList<int>{0});
        const qint64 id = dbtest::run(db.transactionsDao().insertTransaction(credit()));
        QCOMPARE(sizes, (QList<int>{0, 1}));
        dbtest::run(db.transactionsDao().updateStatus(id, QStringLiteral("synced")));
        // A status change keeps the number of rows, so the second 1 stands for a new delivery and
        // not for a new row.
        QCOMPARE(sizes, (QList<int>{0, 1, 1}));
        dbtest::run(db.transactionsDao().deleteById(id));
        QCOMPARE(sizes, (QList<int>{0, 1, 1, 0}));
        dbtest::run(db.transactionsDao().deleteById(id)); // nothing deleted: nothing to tell
        db.contacts().insert(ContactsCompanion::insert(QStringLiteral("h"), QStringLiteral("n"),
                                                       QStringLiteral("buyer"), changeStreamsAt(9)));
        QCOMPARE(sizes, (QList<int>{0, 1, 1, 0})); // another table
        // first gives a single result as a task, for callers that do not want to stay subscribed.
        QCOMPARE(dbtest::run(db.transactionsDao().watchAll().first()).size(), 0);
    }

    void contactsWatchEmitsAfterUpsertAndStopsWithItsContext() {
        AppDatabase db(AppDatabase::openConnection());
        // Held by pointer so that the test can destroy the context while the database lives on.
        auto context = std::make_unique<QObject>();
        QList<QStringList> seen;
        db.contactsDao().watchAll().listen(context.get(), [&](const QList<db::Contact> &rows) {
            QStringList names;
            for (const auto &r : rows) names << r.displayName;
            seen << names;
        });
        dbtest::run(db.contactsDao().upsert(ContactsCompanion::insert(QStringLiteral("h2"), QStringLiteral("Zahra"),
                                                                      QStringLiteral("buyer"), changeStreamsAt(9))));
        dbtest::run(db.contactsDao().upsert(ContactsCompanion::insert(QStringLiteral("h1"), QStringLiteral("Ali"),
                                                                      QStringLiteral("buyer"), changeStreamsAt(9))));
        dbtest::run(db.contactsDao().upsert(ContactsCompanion::insert(QStringLiteral("h1"), QStringLiteral("Babak"),
                                                                      QStringLiteral("buyer"), changeStreamsAt(9))));
        // The first, empty list is the state at listen. Zahra is added before Ali but listed
        // after, so rows come sorted by name, and the third upsert renames the contact with hash
        // h1 instead of adding one.
        QCOMPARE(seen, (QList<QStringList>{{}, {"Zahra"}, {"Ali", "Zahra"}, {"Babak", "Zahra"}}));
        // Destroying the context ends the subscription, so the next upsert must leave the four
        // recorded lists as they are.
        context.reset();
        dbtest::run(db.contactsDao().upsert(ContactsCompanion::insert(QStringLiteral("h3"), QStringLiteral("C"),
                                                                      QStringLiteral("buyer"), changeStreamsAt(9))));
        QCOMPARE(seen.size(), 4);
    }

    void oneEmissionPerCommit() {
        AppDatabase db(AppDatabase::openConnection());
        QSignalSpy spy(&db, &AppDatabase::tablesChanged);
        db.transaction([&] {
            db.localTransactions().insert(credit());
            db.localTransactions().insert(credit());
            db.contacts().insert(ContactsCompanion::insert(QStringLiteral("h"), QStringLiteral("n"),
                                                           QStringLiteral("buyer"), changeStreamsAt(9)));
            QCOMPARE(spy.count(), 0); // nothing before the commit
        });
        QCOMPARE(spy.count(), 1);
        // Two inserts into one table and one into another merge into a single set of two flags.
        // The spy stores signal arguments as QVariant, hence the conversion.
        QCOMPARE(spy.first().first().value<DbTables>(), DbTables(DbTable::LocalTransactions) | DbTable::Contacts);
    }

    void rolledBackTransactionChangesAndTellsNothing() {
        AppDatabase db(AppDatabase::openConnection());
        QSignalSpy spy(&db, &AppDatabase::tablesChanged);
        // The exception has to reach the caller after the rollback, here from the plain form and
        // below from the asynchronous one.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.transaction([&] {
            db.localTransactions().insert(credit());
            throw std::runtime_error("stop");
        }));
        // The lambda is not a coroutine itself: it only passes the pointer to one, so its captures
        // are not needed after the call returns.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 dbtest::run(db.transactionAsync([&db] { return insertTwoThenFail(&db); })));
        QCOMPARE(db.localTransactions().count(), 0);
        QCOMPARE(spy.count(), 0);
        // A success after two failures: exactly two rows and one signal show that neither rows nor
        // pending notices were left over from the failed attempts.
        dbtest::run(db.transactionAsync([&db] { return insertTwo(&db); }));
        QCOMPARE(db.localTransactions().count(), 2);
        QCOMPARE(spy.count(), 1);
    }

    void transactionsAndTheWipeTakeTurns() {
        AppDatabase db(AppDatabase::openConnection());
        CompletionSignal gateA;
        CompletionSignal gateB;
        QStringList log;
        bool aDone = false;
        bool bDone = false;
        bool wipeDone = false;
        // Starts at once, logs "a begins" and stops at its gate with the transaction open.
        auto a = runAndMark(
            db.transactionAsync([&] { return insertBeforeGate(&db, &gateA, &log, QStringLiteral("a")); }), &aDone);
        auto b = runAndMark(
            db.transactionAsync([&] { return insertBeforeGate(&db, &gateB, &log, QStringLiteral("b")); }), &bDone);
        // Queued last, behind b, although it is asked for while a is still running.
        auto wipe = runAndMark(db.wipeAllLocalUserData(), &wipeDone);
        QCOMPARE(log, QStringList{"a begins"}); // b and the wipe wait for a
        gateA.fire();
        // Resuming goes through the event loop, so the test polls. The third log entry means that
        // a has ended and b has begun.
        QVERIFY(processEventsUntil([&] { return log.size() == 3; }));
        QVERIFY(aDone);
        QCOMPARE(log, (QStringList{"a begins", "a ends", "b begins"}));
        // The end of a lets in only the next in line; the wipe still waits for b. Had it gone
        // first, the row of b would survive and the final count would be 1.
        QVERIFY(!wipeDone);
        gateB.fire();
        QVERIFY(processEventsUntil([&] { return bDone && wipeDone; }));
        QCOMPARE(db.localTransactions().count(), 0); // the wipe ran last, after both commits
    }

    void nestedTransactionRollsBackOnlyItsPart() {
        AppDatabase db(AppDatabase::openConnection());
        db.transaction([&] {
            db.localTransactions().insert(credit(QStringLiteral("kept")));
            try {
                // Catching the error inside the outer body is what lets the outer transaction
                // commit. If it escaped, the outer one would fail as well and "kept" would be lost
                // too.
                db.transaction([&] {
                    db.localTransactions().insert(credit(QStringLiteral("dropped")));
                    throw std::runtime_error("inner");
                });
            } catch (const std::runtime_error &) {
            }
        });
        const auto rows = db.localTransactions().select();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().counterpartyHash, QStringLiteral("kept"));
    }

    void wipeEmptiesEveryTableInOneCommit() {
        AppDatabase db(AppDatabase::openConnection());
        dbtest::run(db.wipeAllLocalUserData()); // empty: fine
        fill(db);
        QObject context;
        int emissions = 0;
        // Counts one delivery at listen and one after the wipe, which makes the 2 expected below.
        db.transactionsDao().watchAll().listen(&context, [&](const auto &) { ++emissions; });
        // Created after fill, so it counts the signal of the wipe and not those of the inserts.
        QSignalSpy spy(&db, &AppDatabase::tablesChanged);
        dbtest::run(db.wipeAllLocalUserData());
        QCOMPARE(rowCounts(db), QList<qint64>(8, 0));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(emissions, 2);
        dbtest::run(db.wipeAllLocalUserData()); // twice in a row
        QCOMPARE(dbtest::run(db.userSettingsDao().get(QStringLiteral("k"))), std::nullopt);
        // Still usable at once.
        dbtest::run(db.userSettingsDao().set(QStringLiteral("k"), QStringLiteral("v2")));
        QCOMPARE(db.userSettings().count(), 1);
    }

    void failedWipeLeavesEveryTableAsItWas() {
        AppDatabase db(AppDatabase::openConnection());
        fill(db);
        // The last table of the wipe refuses deletes, after the others have been emptied.
        db.connection().execute(QStringLiteral("CREATE TRIGGER keep_settings BEFORE DELETE ON user_settings BEGIN "
                                               "SELECT RAISE(ABORT, 'settings are kept'); END"));
        // Starts from one row in each table, so a table left empty by a partly undone wipe would
        // show up as a 0.
        const auto before = rowCounts(db);
        QCOMPARE(before, QList<qint64>(8, 1));
        QSignalSpy spy(&db, &AppDatabase::tablesChanged);
        // Caught by hand because the message is checked too: it shows that the trigger, and not
        // some other error, stopped the wipe.
        try {
            dbtest::run(db.wipeAllLocalUserData());
            QFAIL("the wipe should fail");
        } catch (const DatabaseError &e) {
            QVERIFY(e.message().contains(QStringLiteral("settings are kept")));
        }
        QCOMPARE(rowCounts(db), before);
        QCOMPARE(spy.count(), 0);
        // The failed wipe also has to close its transaction, or later writes would land in one
        // that nobody commits.
        QVERIFY(!db.connection().inTransaction());
    }

    void databasesOfOtherNamesAreNotTold() {
        AppDatabase &a = AppDatabasePool::open(QStringLiteral("tessaro_streams_a"));
        AppDatabase &b = AppDatabasePool::open(QStringLiteral("tessaro_streams_b"));
        QSignalSpy spyB(&b, &AppDatabase::tablesChanged);
        a.localTransactions().insert(credit());
        QCOMPARE(spyB.count(), 0);
        QCOMPARE(b.localTransactions().count(), 0);
        // Opening the first name again has to reach the same data. The exact counts need both
        // databases to be empty when the test begins.
        QCOMPARE(AppDatabasePool::open(QStringLiteral("tessaro_streams_a")).localTransactions().count(), 1);
    }

    void failingQueryDeliversItsErrorAndRecovers() {
        AppDatabase db(AppDatabase::openConnection());
        bool fail = true;
        // The query reads the flag by reference, so the test can switch it from failing to working
        // between two runs.
        QueryWatch<int> watch(&db, DbTable::UserSettings, [&]() -> int {
            if (fail) throw std::runtime_error("bad");
            return int(db.userSettings().count());
        });
        QObject context;
        int errors = 0;
        QList<int> values;
        // The query runs during listen, and its exception goes to the second callback instead of
        // leaving the call.
        watch.listen(
            &context, [&](int v) { values << v; }, [&](std::exception_ptr) { ++errors; });
        QCOMPARE(errors, 1);
        fail = false;
        // A write to the watched table runs the query again. The single value 1 shows that an
        // earlier failure does not end the watch.
        dbtest::run(db.userSettingsDao().set(QStringLiteral("a"), QStringLiteral("b")));
        QCOMPARE(values, QList<int>{1});
    }
};

TESSARO_TEST(ChangeStreamsTest)
#include "change_streams_test.moc"
