#include "core/async/detached.h"
#include "core/async/outcome.h"
#include "core/database/app_database.h"
#include "database_test_support.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QCoro/QCoroSignal>
#include <QTest>

#include <stdexcept>

// What happens when work on one database runs inside other work on it: listeners called
// by a write, callers arriving while a transaction waits, a statement run again while a
// loop is still reading it.

namespace {

QDateTime reentrancyAt(int h) { return QDateTime(QDate(2024, 3, 20), QTime(h, 0), Qt::LocalTime); }

LocalTransactionsCompanion reentrancyCredit(const QString &cp = QStringLiteral("cp")) {
    return LocalTransactionsCompanion::insert(QStringLiteral("credit"), 10.0, cp, reentrancyAt(9), reentrancyAt(9),
                                              reentrancyAt(9));
}

QStringList counterparties(AppDatabase &db) {
    QStringList out;
    for (const auto &row : db.localTransactions().select()) out << row.counterpartyHash;
    return out;
}

// Collects the failures handed to the detached-work hook while it lives.
class ReportedFailures {
public:
    ReportedFailures() {
        setDetachedErrorHook([this](std::exception_ptr error, const QString &) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                messages << QString::fromUtf8(e.what());
            }
        });
    }
    ~ReportedFailures() { setDetachedErrorHook({}); }
    QStringList messages;
};

QCoro::Task<void> insertOne(AppDatabase *db) {
    db->localTransactions().insert(reentrancyCredit());
    co_return;
}

// Writes one row, waits for `gate` (work that is not the database's), then either ends,
// fails, or writes again.
enum class AfterGate { End, Fail, Write };
QCoro::Task<void> writeAndWait(AppDatabase *db, CompletionSignal *gate, AfterGate after) {
    db->localTransactions().insert(reentrancyCredit(QStringLiteral("tx")));
    co_await qCoro(gate, &CompletionSignal::fired);
    if (after == AfterGate::Fail) throw std::runtime_error("the body failed");
    if (after == AfterGate::Write) db->localTransactions().insert(reentrancyCredit(QStringLiteral("tx again")));
}

QCoro::Task<void> insertThenFail(AppDatabase *db) {
    db->localTransactions().insert(reentrancyCredit(QStringLiteral("dropped")));
    throw std::runtime_error("inner");
    co_return;
}

// Inside a transaction body: one nested transaction that commits and one that fails.
QCoro::Task<void> nestedAsync(AppDatabase *db) {
    db->localTransactions().insert(reentrancyCredit(QStringLiteral("outer")));
    std::function<QCoro::Task<void>()> kept = [db] { return insertOne(db); };
    auto inner = db->transactionAsync(std::move(kept));
    co_await std::move(inner);
    std::function<QCoro::Task<void>()> failing = [db] { return insertThenFail(db); };
    auto dropped = db->transactionAsync(std::move(failing));
    try {
        co_await std::move(dropped);
    } catch (const std::runtime_error &) {
    }
}

template<typename T>
std::shared_ptr<async_detail::Outcome<T>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<async_detail::Outcome<T>>();
    async_detail::driveInto<T>(std::move(task), outcome);
    return outcome;
}

} // namespace

class DatabaseReentrancyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A listener that throws must not turn a committed write into a failure (the writer
    // could retry and write twice); its failure goes to the detached-work hook and the
    // other listeners still hear of the change.
    void committedWriteSucceedsWhenAListenerThrows_data() {
        QTest::addColumn<QString>("write");
        QTest::newRow("table insert") << "table";
        QTest::newRow("access object") << "dao";
        QTest::newRow("transaction") << "transaction";
        QTest::newRow("asynchronous transaction") << "async";
    }
    void committedWriteSucceedsWhenAListenerThrows() {
        QFETCH(QString, write);
        ReportedFailures reported;
        AppDatabase db(AppDatabase::openConnection());
        QObject context;
        connectToCommits(&db, &context, [](DbTables) { throw std::runtime_error("the listener broke"); });
        QList<qint64> counts;
        QueryWatch<qint64>(&db, DbTable::LocalTransactions, [&db] {
            return db.localTransactions().count();
        }).listen(&context, [&](qint64 n) { counts << n; });

        try {
            if (write == QLatin1String("table"))
                db.localTransactions().insert(reentrancyCredit());
            else if (write == QLatin1String("dao"))
                dbtest::run(db.transactionsDao().insertTransaction(reentrancyCredit()));
            else if (write == QLatin1String("transaction"))
                db.transaction([&] { db.localTransactions().insert(reentrancyCredit()); });
            else
                dbtest::run(db.transactionAsync([&db] { return insertOne(&db); }));
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QStringLiteral("the committed write reported: ") + QString::fromUtf8(e.what())));
        }
        QCOMPARE(db.localTransactions().count(), 1);
        QCOMPARE(counts, (QList<qint64>{0, 1}));
        QCOMPARE(reported.messages, QStringList{QStringLiteral("the listener broke")});
    }

    // While a transaction body waits on something that is not this database, another
    // caller's statement would join the open transaction and share its fate: it is refused.
    void otherCallersStayOutOfAWaitingTransaction_data() {
        QTest::addColumn<QString>("statement");
        QTest::newRow("insert") << "insert";
        QTest::newRow("select") << "select";
        QTest::newRow("count") << "count";
        QTest::newRow("update") << "update";
        QTest::newRow("delete") << "delete";
        QTest::newRow("custom select") << "customSelect";
        QTest::newRow("custom write") << "customWrite";
        QTest::newRow("access object") << "dao";
        QTest::newRow("transaction") << "transaction";
    }
    void otherCallersStayOutOfAWaitingTransaction() {
        QFETCH(QString, statement);
        AppDatabase db(AppDatabase::openConnection());
        const qint64 existing = db.localTransactions().insert(reentrancyCredit(QStringLiteral("before")));
        CompletionSignal gate;
        std::function<QCoro::Task<void>()> body = [&db, &gate] { return writeAndWait(&db, &gate, AfterGate::Fail); };
        auto tx = start(db.transactionAsync(std::move(body)));
        QVERIFY(!tx->done);

        auto &t = db.localTransactions();
        LocalTransactionsCompanion synced;
        synced.status = QStringLiteral("synced");
        const auto other = [&] {
            if (statement == QLatin1String("insert"))
                t.insert(reentrancyCredit(QStringLiteral("other")));
            else if (statement == QLatin1String("select"))
                t.select();
            else if (statement == QLatin1String("count"))
                t.count();
            else if (statement == QLatin1String("update"))
                t.update(synced, t.id.equals(existing));
            else if (statement == QLatin1String("delete"))
                t.deleteWhere(t.id.equals(existing));
            else if (statement == QLatin1String("customSelect"))
                db.customSelect(QStringLiteral("SELECT 1"), {}, [](const Statement &) {});
            else if (statement == QLatin1String("customWrite"))
                db.customWrite(QStringLiteral("DELETE FROM local_transactions"), {}, DbTable::LocalTransactions);
            else if (statement == QLatin1String("dao"))
                dbtest::run(db.transactionsDao().insertTransaction(reentrancyCredit(QStringLiteral("other"))));
            else
                db.transaction([&] { t.insert(reentrancyCredit(QStringLiteral("other"))); });
        };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, other());

        gate.fire();
        QVERIFY(processEventsUntil([&] { return tx->done; }));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, tx->take());
        QCOMPARE(counterparties(db), QStringList{QStringLiteral("before")}); // the rolled-back body only
        other();                                                             // runs once the transaction has ended
    }

    // The body's own statements before its wait are kept when it ends well; a statement
    // it runs after such a wait cannot be told from another caller's and fails, so the
    // transaction ends rolled back.
    void waitingBodyKeepsItsEarlierWritesOnly_data() {
        QTest::addColumn<bool>("writesAfterTheWait");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("ends after the wait") << false << QStringList{QStringLiteral("tx")};
        QTest::newRow("writes after the wait") << true << QStringList{};
    }
    void waitingBodyKeepsItsEarlierWritesOnly() {
        QFETCH(bool, writesAfterTheWait);
        QFETCH(QStringList, rows);
        AppDatabase db(AppDatabase::openConnection());
        CompletionSignal gate;
        const AfterGate after = writesAfterTheWait ? AfterGate::Write : AfterGate::End;
        std::function<QCoro::Task<void>()> body = [&db, &gate, after] { return writeAndWait(&db, &gate, after); };
        auto tx = start(db.transactionAsync(std::move(body)));
        gate.fire();
        QVERIFY(processEventsUntil([&] { return tx->done; }));
        if (writesAfterTheWait)
            QVERIFY_THROWS_EXCEPTION(DatabaseError, tx->take());
        else
            tx->take();
        QCOMPARE(counterparties(db), rows);
        QVERIFY(!db.connection().inTransaction());
    }

    // An asynchronous transaction (or the wipe) started by a running body is a savepoint
    // of the open transaction, not a second transaction waiting for the first to end.
    void asynchronousTransactionInsideABodyNests() {
        AppDatabase db(AppDatabase::openConnection());
        try {
            dbtest::run(db.transactionAsync([&db] { return nestedAsync(&db); }));
        } catch (const std::logic_error &e) {
            QFAIL(e.what()); // it waited for itself
        }
        QCOMPARE(counterparties(db), (QStringList{QStringLiteral("outer"), QStringLiteral("cp")}));
    }

    // Running a statement again while a loop still steps it (the same query inside the
    // loop, or a watcher of the same query told of a write made inside the loop) must
    // not move the loop back to its first row.
    void loopIsNotRestartedByTheSameQueryInside_data() {
        QTest::addColumn<bool>("throughWatcher");
        QTest::newRow("nested query") << false;
        QTest::newRow("watcher told inside the loop") << true;
    }
    void loopIsNotRestartedByTheSameQueryInside() {
        QFETCH(bool, throughWatcher);
        AppDatabase db(AppDatabase::openConnection());
        auto &t = db.localTransactions();
        for (const char *cp : {"a", "b", "c"}) t.insert(reentrancyCredit(QString::fromLatin1(cp)));
        QObject context;
        QList<int> heard;
        if (throughWatcher)
            QueryWatch<int>(&db, DbTable::LocalTransactions, [&t] {
                return int(t.select().size());
            }).listen(&context, [&](int n) { heard << n; });

        QStringList visited;
        QList<int> inner;
        LocalTransactionsCompanion synced;
        synced.status = QStringLiteral("synced");
        try {
            t.selectEach({}, {}, [&](LocalTransaction &&row) {
                if (visited.size() > 10) throw std::runtime_error("the loop went back to its first row");
                visited << row.counterpartyHash;
                if (throughWatcher)
                    t.update(synced, t.id.equals(row.id));
                else
                    inner << int(t.select().size());
            });
        } catch (const std::runtime_error &e) {
            QFAIL(e.what());
        }
        QCOMPARE(visited, (QStringList{"a", "b", "c"}));
        if (throughWatcher)
            QCOMPARE(heard, (QList<int>{3, 3, 3, 3}));
        else
            QCOMPARE(inner, (QList<int>{3, 3, 3}));
    }

    // Values are bound without a copy: a run leaves none of them behind in the statement.
    void runLeavesNoBoundValueBehind() {
        AppDatabase db(AppDatabase::openConnection());
        const QString sql = QStringLiteral("SELECT ?");
        QString first;
        db.customSelect(sql, {QString::number(1234567).repeated(4)}, [&](const Statement &s) { first = s.textAt(0); });
        QCOMPARE(first, QString::number(1234567).repeated(4));
        QList<SqlValue> second;
        db.customSelect(sql, {}, [&](const Statement &s) { second << s.valueAt(0); });
        QCOMPARE(second.size(), 1);
        QVERIFY(isSqlNull(second.first()));
    }

    // An upsert that updates gives the id of the row it updated, whatever was inserted last.
    void upsertGivesTheIdOfTheRowItWrote() {
        AppDatabase db(AppDatabase::openConnection());
        auto &c = db.contacts();
        const auto contact = [](const char *hash, const char *name) {
            return ContactsCompanion::insert(QString::fromLatin1(hash), QString::fromLatin1(name),
                                             QStringLiteral("buyer"), reentrancyAt(9));
        };
        const qint64 ali = c.insertOnConflictUpdate(contact("h1", "Ali"), c.hashId);
        const qint64 sara = c.insertOnConflictUpdate(contact("h2", "Sara"), c.hashId);
        QCOMPARE(sara, ali + 1);
        for (int i = 0; i < 5; ++i) db.localTransactions().insert(reentrancyCredit()); // moves SQLite's last insert id
        QCOMPARE(c.insertOnConflictUpdate(contact("h1", "Ali Rezaei"), c.hashId), ali);
        QCOMPARE(c.insertOnConflictUpdate(contact("h2", "Sara Ahmadi"), c.hashId), sara);
        QCOMPARE(c.selectSingleOrNull(c.id.equals(ali))->displayName, QStringLiteral("Ali Rezaei"));

        auto &s = db.userSettings();
        const qint64 key = s.insertOnConflictUpdate(
            UserSettingsCompanion::insert(QStringLiteral("k"), QStringLiteral("1"), reentrancyAt(9)), s.key);
        s.insertOnConflictUpdate(
            UserSettingsCompanion::insert(QStringLiteral("other"), QStringLiteral("1"), reentrancyAt(9)), s.key);
        QCOMPARE(s.insertOnConflictUpdate(
                     UserSettingsCompanion::insert(QStringLiteral("k"), QStringLiteral("2"), reentrancyAt(9)), s.key),
                 key);
    }
};

TESSARO_TEST(DatabaseReentrancyTest)
#include "reentrancy_test.moc"
