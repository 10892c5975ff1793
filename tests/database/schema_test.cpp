/*
 * Checks which schema a database has after AppDatabase opens it, starting from an empty
 * connection, an old version, a version that is too high, or a broken one. The helpers read
 * SQLite's own catalogue, so the tests compare what is really stored with what the table classes
 * declare. The usual path is to prepare a raw connection with execute, wrap it in an AppDatabase
 * and then call connection(), which is where creation or upgrade takes effect or fails. The last
 * test shows what the schema leaves unenforced.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_pool.h"
#include "core/database/transactions_dao.h"
#include "core/database/user_settings_dao.h"
#include "database_test_support.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

#include <sqlite3.h>

namespace {

// Sorting by rowid gives creation order, so a comparison with kTables or kIndexes checks the order
// as well as the names. The NOT LIKE filter drops SQLite's own entries, such as sqlite_sequence,
// which AUTOINCREMENT brings in, and the automatic indexes behind UNIQUE columns and text primary
// keys.
QStringList namesOf(AppDatabase &db, const QString &type) {
    QStringList names;
    db.customSelect(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY rowid"),
        {type}, [&](const Statement &s) { names << s.textAt(0); });
    return names;
}

int userVersion(Database &db) {
    Statement::Run run(db.prepare(QStringLiteral("PRAGMA user_version")), {});
    return run.step() ? int(run->int64At(0)) : -1;
}

QStringList columnsOf(Database &db, const QString &table) {
    QStringList names;
    Statement::Run run(db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid")), {table});
    while (run.step()) names << run->textAt(0);
    return names;
}

// A database as the oldest schema left it: the five tables of the first version.
std::shared_ptr<Database> versionOneConnection() {
    // This stays a raw connection: no AppDatabase has touched it, so the tables are exactly those
    // written here. The two rows let a test see what an upgrade does to existing data, and the
    // version stamp of 1 makes the later opening an upgrade instead of a first creation.
    auto conn = AppDatabase::openConnection();
    conn->execute(QStringLiteral(
        "CREATE TABLE local_transactions (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, type TEXT NOT NULL, "
        "amount REAL NOT NULL, counterparty_hash TEXT NOT NULL, description TEXT NULL, transaction_date INTEGER NOT "
        "NULL, "
        "status TEXT NOT NULL DEFAULT 'pending', created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
        "CREATE TABLE local_installments (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, transaction_id INTEGER NOT "
        "NULL, "
        "installment_number INTEGER NOT NULL, amount REAL NOT NULL, due_date INTEGER NOT NULL, status TEXT NOT NULL "
        "DEFAULT 'pending');"
        "CREATE TABLE contacts (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, hash_id TEXT NOT NULL UNIQUE, "
        "display_name TEXT NOT NULL, role TEXT NOT NULL, share_enabled INTEGER NOT NULL DEFAULT 0, public_key BLOB "
        "NULL, "
        "last_sync_at INTEGER NULL, created_at INTEGER NOT NULL);"
        "CREATE TABLE offline_actions_queue (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, action_type TEXT NOT NULL, "
        "payload TEXT NOT NULL, endpoint TEXT NOT NULL, method TEXT NOT NULL, retry_count INTEGER NOT NULL DEFAULT 0, "
        "created_at INTEGER NOT NULL, next_retry_at INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'pending');"
        "CREATE TABLE user_settings (key TEXT NOT NULL, value TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY "
        "(key));"
        "INSERT INTO contacts (hash_id, display_name, role, created_at) VALUES ('h1', 'Ali', 'buyer', 100);"
        "INSERT INTO local_transactions (type, amount, counterparty_hash, transaction_date, created_at, updated_at) "
        "VALUES ('credit', 10.0, 'h1', 100, 100, 100);"
        "PRAGMA user_version = 1;"));
    return conn;
}

// Listed in creation order, because namesOf returns names that way. Moving an entry here without
// changing the order of creation makes the comparisons fail.
const QStringList kTables{QStringLiteral("local_transactions"),
                          QStringLiteral("local_installments"),
                          QStringLiteral("local_installment_payments"),
                          QStringLiteral("local_bank_sms_receipts"),
                          QStringLiteral("local_products"),
                          QStringLiteral("contacts"),
                          QStringLiteral("offline_actions_queue"),
                          QStringLiteral("user_settings")};
const QStringList kIndexes{QStringLiteral("idx_local_tx_counterparty"), QStringLiteral("idx_local_tx_transaction_date"),
                           QStringLiteral("idx_local_installments_tx_id")};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Apart from the pool test, the tests open their own connection, so they do not see each
// other's tables.
class DatabaseSchemaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshDatabaseHasTheWholeSchema() {
        AppDatabase db(AppDatabase::openConnection());
        QCOMPARE(userVersion(db.connection()), 11);
        QCOMPARE(namesOf(db, QStringLiteral("table")), kTables);
        QCOMPARE(namesOf(db, QStringLiteral("index")), kIndexes);
        QCOMPARE(columnsOf(db.connection(), QStringLiteral("local_installment_payments")).size(), 14);
        // A fresh contacts table ends with created_at as declared. SQLite's ADD COLUMN appends at
        // the end, so an upgraded table can hold the same columns in another order; compare the
        // two by count or by name, not by position.
        QCOMPARE(columnsOf(db.connection(), QStringLiteral("contacts")).last(), QStringLiteral("created_at"));
    }

    void tablesAreCreatedAsDeclared() {
        AppDatabase db(AppDatabase::openConnection());
        // The whole statement is compared as text, so a change in quoting or spacing fails here
        // too. The checks below match only a prefix or a fragment and leave the remaining columns
        // free to change.
        QCOMPARE(db.userSettings().createTableStatement(),
                 QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS \"user_settings\" (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL, "
                     "\"updated_at\" INTEGER NOT NULL, PRIMARY KEY (\"key\"))"));
        const QString contacts = db.contacts().createTableStatement();
        QVERIFY(contacts.startsWith(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"contacts\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"hash_id\" TEXT NOT NULL UNIQUE, \"user_hash\" TEXT NULL, "
            "\"is_verified\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_verified\" IN (0, 1)),")));
        QVERIFY(db.localInstallments().createTableStatement().contains(
            QStringLiteral("\"transaction_id\" INTEGER NOT NULL REFERENCES local_transactions (id)")));
        QVERIFY(db.localTransactions().createTableStatement().contains(
            QStringLiteral("\"created_by_hash\" TEXT NOT NULL DEFAULT ''")));
    }

    void poolKeepsOneDatabasePerName() {
        AppDatabase &a = AppDatabasePool::open(QStringLiteral("tessaro_pool_a"));
        AppDatabase &again = AppDatabasePool::open(QStringLiteral("tessaro_pool_a"));
        AppDatabase &b = AppDatabasePool::open(QStringLiteral("tessaro_pool_b"));
        // Compares addresses: the same name must give the very same object, not a second one over
        // the same data.
        QCOMPARE(&a, &again);
        QVERIFY(&a != &b);
        dbtest::run(a.userSettingsDao().set(QStringLiteral("user.phone"), QStringLiteral("0912")));
        QCOMPARE(dbtest::run(again.userSettingsDao().get(QStringLiteral("user.phone"))),
                 std::optional<QString>(QStringLiteral("0912")));
        // Holds only if nothing stored user.phone under the second name earlier, so keep these
        // pool names out of other tests.
        QCOMPARE(dbtest::run(b.userSettingsDao().get(QStringLiteral("user.phone"))), std::nullopt);
    }

    void versionOneClimbsToEleven() {
        AppDatabase db(versionOneConnection());
        QCOMPARE(userVersion(db.connection()), 11);
        QCOMPARE(namesOf(db, QStringLiteral("index")), kIndexes);
        const QList<TableSchema *> tables{
            &db.localTransactions(),    &db.localInstallments(), &db.localInstallmentPayments(),
            &db.localBankSmsReceipts(), &db.localProducts(),     &db.contacts(),
            &db.offlineActionsQueue(),  &db.userSettings()};
        // Compares the stored column count with the declared one for each table. A column added to
        // a table class but not to the upgrade steps shows up here, and a table that was never
        // created counts as 0.
        for (TableSchema *table : tables)
            QCOMPARE(columnsOf(db.connection(), table->actualTableName()).size(), table->columnCount());
        // Rows that were there keep their data and gain the new columns' defaults.
        const auto tx = dbtest::run(db.transactionsDao().getById(1));
        // The optional must be checked first, since QVERIFY leaves the test on failure and the
        // lines below dereference it. Id 1 is the row inserted by versionOneConnection.
        QVERIFY(tx);
        QCOMPARE(tx->businessType, QStringLiteral("goods"));
        QCOMPARE(tx->lineItemsJson, QStringLiteral("[]"));
        QCOMPARE(tx->createdByHash, QString());
        const auto contact = db.contacts().selectSingleOrNull(db.contacts().hashId.equals(QStringLiteral("h1")));
        QVERIFY(contact);
        QCOMPARE(contact->isVerified, false);
        QCOMPARE(contact->userHash, std::nullopt);
    }

    void ladderIgnoresColumnsThatAlreadyExist_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("2") << 2;
        QTest::newRow("5") << 5;
        QTest::newRow("7") << 7;
        QTest::newRow("10") << 10;
    }
    void ladderIgnoresColumnsThatAlreadyExist() {
        // Every table already holds its full column set: each add is a duplicate.
        QFETCH(int, version);
        auto conn = AppDatabase::openConnection();
        {
            // Touching connection() builds the full current schema. The scope then ends this
            // AppDatabase before the version is rewound, while conn keeps the underlying database
            // alive for the second opening.
            AppDatabase current(conn);
            current.connection();
        }
        conn->execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
        AppDatabase db(conn);
        QCOMPARE(userVersion(db.connection()), 11);
        QCOMPARE(namesOf(db, QStringLiteral("table")), kTables);
    }

    void versionAboveElevenRunsNoStepAndIsSetToEleven() {
        auto conn = AppDatabase::openConnection();
        conn->execute(QStringLiteral("PRAGMA user_version = 12"));
        AppDatabase db(conn);
        QCOMPARE(userVersion(db.connection()), 11);
        // An empty list shows that the creation path did not run either: the stored 12 was
        // replaced by 11 and nothing else was made.
        QVERIFY(namesOf(db, QStringLiteral("table")).isEmpty());
    }

    void otherUpgradeFailureAbortsOpening() {
        // Version 1 without a contacts table: adding its column fails with "no such table".
        auto conn = AppDatabase::openConnection();
        conn->execute(QStringLiteral(
            "CREATE TABLE local_transactions (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, type TEXT NOT NULL);"
            "PRAGMA user_version = 1;"));
        // Construction stays outside the try block because it does not touch the schema; the
        // failure appears at connection().
        AppDatabase db(conn);
        try {
            db.connection();
            QFAIL("opening should fail");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("no such table")), qPrintable(e.message()));
        }
        // Reads through conn instead of db, since db.connection() is the call that has just
        // thrown. Version 1 means that the failed climb did not record partial progress.
        QCOMPARE(userVersion(*conn), 1);
        // The failed upgrade left nothing behind.
        QCOMPARE(columnsOf(*conn, QStringLiteral("local_transactions")).size(), 2);
        // The failure is not limited to the first call: later DAO use of the same AppDatabase must
        // also end in a DatabaseError.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, dbtest::run(db.userSettingsDao().get(QStringLiteral("k"))));
    }

    void noForeignKeyEnforcementAndNoCascade() {
        AppDatabase db(AppDatabase::openConnection());
        ManualClock clock;
        const auto now = clock.now();
        // An installment of a transaction that does not exist is accepted.
        db.localInstallments().insert(LocalInstallmentsCompanion::insert(99, 1, 5.0, now));
        const qint64 tx = dbtest::run(db.transactionsDao().insertTransaction(
            LocalTransactionsCompanion::insert(QStringLiteral("credit"), 10, QStringLiteral("h"), now, now, now)));
        db.localInstallments().insert(LocalInstallmentsCompanion::insert(tx, 1, 5.0, now));
        QCOMPARE(dbtest::run(db.transactionsDao().deleteById(tx)), 1);
        // Two rows remain: the one pointing at the missing transaction 99 and the one whose
        // transaction was just deleted. A cascade would leave one. Code that deletes a transaction
        // therefore cannot count on SQLite to remove its installments.
        QCOMPARE(db.localInstallments().count(), 2);
    }
};

TESSARO_TEST(DatabaseSchemaTest)
#include "schema_test.moc"
