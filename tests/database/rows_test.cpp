/*
 * Checks how rows travel between typed objects and SQLite: companions become column values, the
 * values are validated and written, and reads turn them back into rows. A companion slot is either
 * absent, which leaves the column to its default or its old value, or present, possibly holding
 * NULL, and many of the tests turn on that difference. The others cover date-times, which are
 * stored as whole seconds, JSON and text forms, ids, replacing inserts, and mapping the results of
 * custom queries. Tests that touch the database open their own, so no rows carry over between
 * them.
 */
#include "core/database/app_database.h"
#include "core/database/installment_payments_dao.h"
#include "core/database/products_dao.h"
#include "core/database/transactions_dao.h"
#include "database_test_support.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Local time on one fixed day. The milliseconds are there for the test that shows them being
// dropped on storage.
QDateTime rowsAt(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2024, 3, 20), QTime(h, m, s, ms), Qt::LocalTime);
}

// Fills in the required columns and nothing else, so whatever else a test reads back comes from
// the table's defaults or from its own changes.
LocalTransactionsCompanion rowsCredit(const QString &counterparty = QStringLiteral("cp1")) {
    return LocalTransactionsCompanion::insert(QStringLiteral("credit"), 1500.0, counterparty, rowsAt(9, 0, 0),
                                              rowsAt(9, 0, 0), rowsAt(9, 0, 0));
}

// Slot i of the values belongs to column i of the table, so names come out in table order. The
// test is for presence, not content: a slot that holds NULL is still listed.
QStringList presentColumns(const TableSchema &table, const ColumnValues &values) {
    QStringList names;
    for (int i = 0; i < values.size(); ++i)
        if (values[i]) names << QString::fromLatin1(table.columnDefinition(i).sqlName);
    return names;
}

} // namespace

class DatabaseRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requiredOnlyTransactionReadsBackDefaults() {
        AppDatabase db(AppDatabase::openConnection());
        const qint64 id = dbtest::run(db.transactionsDao().insertTransaction(rowsCredit()));
        const auto row = dbtest::run(db.transactionsDao().getById(id));
        QVERIFY(row);
        QCOMPARE(row->status, QStringLiteral("pending"));
        QCOMPARE(row->businessType, QStringLiteral("goods"));
        QCOMPARE(row->lineItemsJson, QStringLiteral("[]"));
        // A null QString equals an empty one in Qt, so this accepts empty text. The nullable
        // description on the next line has to be nullopt instead.
        QCOMPARE(row->createdByHash, QString());
        QCOMPARE(row->description, std::nullopt);
        QCOMPARE(row->amount, 1500.0);
    }

    void requiredOnlyProductAndPaymentReadBackDefaults() {
        AppDatabase db(AppDatabase::openConnection());
        const auto product = LocalProductsCompanion::insert(QStringLiteral("Tea"), QStringLiteral("tea"),
                                                            rowsAt(9, 0, 0), rowsAt(9, 0, 0));
        // The stock, price and sales columns are missing from this list, which leaves them to the
        // table's defaults. The zeros read back below therefore come from the database and not
        // from the companion.
        QCOMPARE(presentColumns(db.localProducts(), product.toColumns()),
                 (QStringList{"name", "normalized_name", "created_at", "updated_at"}));
        const auto p = dbtest::run(db.productsDao().getById(dbtest::run(db.productsDao().insertProduct(product))));
        QVERIFY(p);
        QCOMPARE(p->stockQty, 0);
        QCOMPARE(p->unitPriceToman, 0.0);
        QCOMPARE(p->totalSoldQty, 0);
        QCOMPARE(p->totalRevenueToman, 0.0);

        // The payment belongs to transaction 3, which was never inserted; the insert succeeds
        // without a parent row.
        dbtest::run(db.installmentPaymentsDao().insertPayment(
            LocalInstallmentPaymentsCompanion::insert(3, 1, 200.0, rowsAt(9, 0, 0), rowsAt(9, 0, 0))));
        const auto payments = dbtest::run(db.installmentPaymentsDao().getByTransaction(3));
        QCOMPARE(payments.size(), 1);
        const auto &pay = payments.first();
        QCOMPARE(pay.paymentMethod, QStringLiteral("card_to_card"));
        QCOMPARE(pay.attachmentFileIdsJson, QStringLiteral("[]"));
        QCOMPARE(pay.bankCode, QString());
        QCOMPARE(pay.trackingNumber, QString());
        QCOMPARE(pay.note, QString());
        QCOMPARE(pay.recordedByRole, QString());
        QCOMPARE(pay.serverPaymentId, std::nullopt);
        QCOMPARE(pay.bankSmsReceiptId, std::nullopt);
    }

    // Tables go by their SQL names, but the expected field is the member name, createdAt and not
    // created_at, since that is what the error reports.
    void missingRequiredValueIsRefusedNamingTheField_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("transaction createdAt") << "local_transactions"
                                               << "createdAt";
        QTest::newRow("contact createdAt") << "contacts"
                                           << "createdAt";
        QTest::newRow("queue nextRetryAt") << "offline_actions_queue"
                                           << "nextRetryAt";
        QTest::newRow("setting value") << "user_settings"
                                       << "value";
    }
    void missingRequiredValueIsRefusedNamingTheField() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        AppDatabase db(AppDatabase::openConnection());
        const auto now = rowsAt(9, 0, 0);
        // Each lambda copies its companion, which goes out of scope with its branch before the
        // insert runs, and refers to the database, which outlives it.
        std::function<void()> insert;
        TableSchema *target = nullptr;
        if (table == QLatin1String("local_transactions")) {
            auto c = rowsCredit();
            // Undoes the value that the factory set. The other branches get the same effect by not
            // naming the field in their initializer.
            c.createdAt = Value<QDateTime>::absent();
            insert = [&db, c] { db.localTransactions().insert(c); };
            target = &db.localTransactions();
        } else if (table == QLatin1String("contacts")) {
            ContactsCompanion c{
                .hashId = QStringLiteral("h"), .displayName = QStringLiteral("n"), .role = QStringLiteral("buyer")};
            insert = [&db, c] { db.contacts().insert(c); };
            target = &db.contacts();
        } else if (table == QLatin1String("offline_actions_queue")) {
            OfflineActionsQueueCompanion c{.actionType = QStringLiteral("syncLedger"),
                                           .payload = QStringLiteral("{}"),
                                           .endpoint = QStringLiteral("/x"),
                                           .method = QStringLiteral("POST"),
                                           .createdAt = now};
            insert = [&db, c] { db.offlineActionsQueue().insert(c); };
            target = &db.offlineActionsQueue();
        } else {
            UserSettingsCompanion c{.key = QStringLiteral("k"), .updatedAt = now};
            insert = [&db, c] { db.userSettings().insert(c); };
            target = &db.userSettings();
        }
        try {
            insert();
            // QFAIL records the failure and returns from the test; it throws nothing, so the catch
            // below does not see it.
            QFAIL("the insert should be refused");
        } catch (const InvalidDataError &e) {
            QCOMPARE(e.failures().size(), 1);
            QCOMPARE(e.failures().first().first, field);
            QVERIFY(e.message().contains(field));
        }
        // The refusal leaves no partial row behind.
        QCOMPARE(target->count(), 0);
    }

    void updateToNullIsRefusedAndLeftOutColumnsStay() {
        AppDatabase db(AppDatabase::openConnection());
        auto &t = db.localTransactions();
        const qint64 id = t.insert(rowsCredit());
        LocalTransactionsCompanion bad{.status = QStringLiteral("synced")};
        // With false as the second argument, absent required columns are no failure: a companion
        // that carries only a status passes, as an update needs. The insert test above shows the
        // stricter rule.
        auto result = t.validateIntegrity(bad.toColumns(), false);
        QVERIFY(result.isValid());
        // Here nullopt means a present NULL, to be written, while fields not named stay absent and
        // keep their stored values.
        LocalTransactionsCompanion toNull{.description = std::nullopt, .status = QStringLiteral("synced")};
        QVERIFY(t.validateIntegrity(toNull.toColumns(), false).isValid()); // description is nullable
        // A NOT NULL column set to NULL (through the raw column values) is refused.
        ColumnValues values = bad.toColumns();
        // Slot 3 is the counterparty hash, counting the id as 0. An emplaced monostate is a
        // present NULL, whereas an empty slot would only leave the column alone and pass.
        values[3].emplace(std::monostate{});
        const auto refused = t.validateIntegrity(values, false);
        QCOMPARE(refused.failures.size(), 1);
        QCOMPARE(refused.failures.first().first, QStringLiteral("counterpartyHash"));

        QCOMPARE(t.update(toNull, t.id.equals(id)), 1);
        const auto row = t.selectSingleOrNull(t.id.equals(id));
        QCOMPARE(row->status, QStringLiteral("synced"));
        QCOMPARE(row->counterpartyHash, QStringLiteral("cp1"));
        QCOMPARE(row->amount, 1500.0);
    }

    void dateTimesKeepWholeSecondsInLocalTime() {
        AppDatabase db(AppDatabase::openConnection());
        auto c = rowsCredit();
        c.transactionDate = rowsAt(10, 0, 0, 750);
        // The same instant given in UTC. QDateTime compares instants whatever their time spec, so
        // the checks below also ask for the spec and the wall-clock time.
        c.createdAt = rowsAt(10, 0, 0).toUTC();
        const qint64 id = db.localTransactions().insert(c);
        const auto row = dbtest::run(db.transactionsDao().getById(id));
        // 10:00:00.750 comes back as 10:00:00: the fraction is cut off, not rounded up to the next
        // second.
        QCOMPARE(row->transactionDate, rowsAt(10, 0, 0));
        QCOMPARE(row->transactionDate.time().msec(), 0);
        QCOMPARE(row->transactionDate.timeSpec(), Qt::LocalTime);
        QCOMPARE(row->createdAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(row->createdAt.toSecsSinceEpoch(), rowsAt(10, 0, 0).toSecsSinceEpoch());
        QCOMPARE(row->createdAt.time(), QTime(10, 0));
    }

    // A row's date-times are encoded one by one; an instant repeated in the row may be
    // reused, but two dates that only look alike on the wall clock keep their own seconds.
    void eachDateOfARowKeepsItsOwnInstant_data() {
        QTest::addColumn<QDateTime>("transactionDate");
        QTest::addColumn<QDateTime>("createdAt");
        QTest::addColumn<QDateTime>("updatedAt");
        // The clocks went back an hour at midnight between 21 and 22 September 2021, so
        // 23:30 that night came twice, an hour apart.
        const QDateTime firstHalfPast = QDateTime::fromSecsSinceEpoch(1632250800, Qt::LocalTime);
        // 3,600 seconds after the first, so 19:00 and 20:00 UTC both read 23:30 as the local
        // offset falls from +4:30 to +3:30.
        const QDateTime secondHalfPast = QDateTime::fromSecsSinceEpoch(1632254400, Qt::LocalTime);
        const QDateTime morning = rowsAt(10, 0, 0);
        QTest::newRow("one instant three times") << morning << morning << morning;
        QTest::newRow("an hour that came twice") << firstHalfPast << secondHalfPast << firstHalfPast;
        QTest::newRow("the same hour, twice the second time") << secondHalfPast << firstHalfPast << firstHalfPast;
        // Equal date and time fields with different specs. An encoder that reused a value by
        // comparing those fields would give both columns the same seconds.
        QTest::newRow("one wall-clock time in two zones")
            << morning << QDateTime(morning.date(), morning.time(), Qt::UTC) << morning;
        // The reverse case: the fields differ, but the instant is one, so all three columns must
        // hold equal seconds.
        QTest::newRow("one instant in two zones") << morning << morning.toUTC() << morning;
        QTest::newRow("each its own") << morning << morning.addSecs(1) << morning.addDays(-1);
    }
    void eachDateOfARowKeepsItsOwnInstant() {
        QFETCH(QDateTime, transactionDate);
        QFETCH(QDateTime, createdAt);
        QFETCH(QDateTime, updatedAt);
        // In a zone without that clock change the two instants would show different times and the
        // case would no longer test lookalike dates, so it fails here instead of passing for
        // nothing.
        if (QTest::currentDataTag() == QByteArrayLiteral("an hour that came twice")) {
            QCOMPARE(transactionDate.time(), createdAt.time()); // the case needs the zone's history
            QCOMPARE(transactionDate.date(), createdAt.date());
        }
        AppDatabase db(AppDatabase::openConnection());
        auto c = rowsCredit();
        c.transactionDate = transactionDate;
        c.createdAt = createdAt;
        c.updatedAt = updatedAt;
        const ColumnValues values = c.toColumns();
        // Slots 5, 10 and 11 are transaction_date, created_at and updated_at, counted from id as
        // 0. A new column placed before them would shift these numbers.
        QCOMPARE(*values[5], SqlValue(transactionDate.toSecsSinceEpoch()));
        QCOMPARE(*values[10], SqlValue(createdAt.toSecsSinceEpoch()));
        QCOMPARE(*values[11], SqlValue(updatedAt.toSecsSinceEpoch()));

        const qint64 id = db.localTransactions().insert(c);
        const auto row = dbtest::run(db.transactionsDao().getById(id));
        QVERIFY(row);
        QCOMPARE(row->transactionDate.toSecsSinceEpoch(), transactionDate.toSecsSinceEpoch());
        QCOMPARE(row->createdAt.toSecsSinceEpoch(), createdAt.toSecsSinceEpoch());
        QCOMPARE(row->updatedAt.toSecsSinceEpoch(), updatedAt.toSecsSinceEpoch());
        // Encoding the row that was read gives the same stored value again, so a read and a
        // rewrite do not move the date.
        QCOMPARE(row->toColumns()[10], values[10]);
    }

    void jsonFormOfDateTimesAndNulls() {
        AppDatabase db(AppDatabase::openConnection());
        // 1999 ms is 1 s and 999 ms, which tells the two forms apart: JSON keeps 1999, while the
        // database stores 1 second and gives back 1000.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(1999, Qt::UTC);
        LocalInstallment inst{.id = 1,
                              .transactionId = 2,
                              .installmentNumber = 1,
                              .amount = 5,
                              .dueDate = t,
                              .status = QStringLiteral("pending")};
        QCOMPARE(inst.toJson().value(QStringLiteral("dueDate")).toInteger(), 1999);
        QVERIFY(inst.toJson().value(QStringLiteral("paidAt")).isNull());
        // A null field is left out of the columns a row writes, although the JSON still carries it
        // as an explicit null.
        QVERIFY(!presentColumns(db.localInstallments(), inst.toColumns()).contains(QStringLiteral("paid_at")));
        // Compares exact bytes, so the order of the fields and an amount written as 5, not 5.0,
        // are part of what is pinned.
        QCOMPARE(
            inst.toJsonText(),
            QByteArray(
                R"({"id":1,"transactionId":2,"installmentNumber":1,"amount":5,"dueDate":1999,"status":"pending","paidAt":null})"));

        db.localInstallments().insert(inst);
        const auto back = dbtest::run(db.installmentsDao().getById(1));
        QCOMPARE(back->toJson().value(QStringLiteral("dueDate")).toInteger(), 1000);
    }

    void booleansAndBytes() {
        AppDatabase db(AppDatabase::openConnection());
        const auto now = rowsAt(9, 0, 0);
        auto c = ContactsCompanion::insert(QStringLiteral("h1"), QStringLiteral("Ali"), QStringLiteral("buyer"), now);
        c.isVerified = true;
        c.publicKey = std::optional<QByteArray>(QByteArray("\x01\x02", 2));
        db.contacts().insert(c);
        // Reads the raw integers: true is stored as 1, and share_enabled, which was not given,
        // takes its default of 0. A failed QCOMPARE in here leaves only the lambda, but still
        // marks the test as failed.
        db.customSelect(QStringLiteral("SELECT is_verified, share_enabled FROM contacts"), {}, [](const Statement &s) {
            QCOMPARE(s.int64At(0), 1);
            QCOMPARE(s.int64At(1), 0);
        });
        // Two separate reads give two objects, so equality and hash have to come from the
        // contents, the key bytes included.
        const auto a = db.contacts().selectSingleOrNull(db.contacts().hashId.equals(QStringLiteral("h1")));
        const auto b = db.contacts().selectSingleOrNull(db.contacts().hashId.equals(QStringLiteral("h1")));
        QVERIFY(a->isVerified);
        QVERIFY(!a->shareEnabled);
        QCOMPARE(*a, *b);
        QCOMPARE(qHash(*a), qHash(*b));
        QCOMPARE(a->publicKey->toHex(), QByteArray("0102"));

        db::Contact withEmptyAvatar = *a;
        // An empty avatar is a present value and the missing one is nullopt, so the two contacts
        // must differ.
        withEmptyAvatar.avatarData = QByteArray();
        QVERIFY(!(withEmptyAvatar == *a));
        // A value other than 0 or 1 fails the CHECK constraint.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.customWrite(QStringLiteral("UPDATE contacts SET is_verified = 2"),
                                                               {}, DbTable::Contacts));
    }

    void explicitIdsAndIdsAreNeverReused() {
        AppDatabase db(AppDatabase::openConnection());
        auto &t = db.localTransactions();
        auto c = rowsCredit();
        c.id = qint64(40);
        QCOMPARE(t.insert(c), 40);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, t.insert(c)); // the id is taken
        // The table is now empty, and a plain SQLite rowid would start again at 1. Getting 41
        // shows that the highest id ever used, 40, is remembered, so an old reference cannot come
        // to point at a new row.
        t.deleteAll();
        QCOMPARE(t.insert(rowsCredit()), 41);
    }

    void insertOrReplaceTakesDefaultsForColumnsNotGiven() {
        AppDatabase db(AppDatabase::openConnection());
        auto &t = db.localTransactions();
        auto first = rowsCredit();
        first.id = qint64(7);
        first.status = QStringLiteral("synced");
        first.description = std::optional<QString>(QStringLiteral("first"));
        t.insert(first);
        auto second = rowsCredit(QStringLiteral("cp2"));
        second.id = qint64(7);
        // Replacing drops the old row 7 and inserts a new one; it does not merge the two. The
        // earlier synced status and description are lost, and the columns not given fall back to
        // pending and NULL.
        QCOMPARE(t.insert(second, InsertMode::InsertOrReplace), 7);
        QCOMPARE(t.count(), 1);
        const auto row = t.selectSingleOrNull(t.id.equals(7));
        QCOMPARE(row->counterpartyHash, QStringLiteral("cp2"));
        QCOMPARE(row->status, QStringLiteral("pending"));
        QCOMPARE(row->description, std::nullopt);
    }

    void companionWritesOnlyItsPresentSlots() {
        AppDatabase db(AppDatabase::openConnection());
        const LocalTransactionsCompanion c{.status = QStringLiteral("synced"), .updatedAt = rowsAt(9, 0, 0)};
        QCOMPARE(presentColumns(db.localTransactions(), c.toColumns()), (QStringList{"status", "updated_at"}));
        // The text form lists absent slots as well, unlike the column values, which carry only the
        // status and the update time.
        QVERIFY(c.toString().startsWith(QStringLiteral("LocalTransactionsCompanion(id: Value.absent(), ")));
        QVERIFY(c.toString().contains(QStringLiteral("status: Value(synced)")));
        const auto s = UserSettingsCompanion::insert(QStringLiteral("k"), QStringLiteral("v"), rowsAt(9, 0, 0));
        QCOMPARE(presentColumns(db.userSettings(), s.toColumns()), (QStringList{"key", "value", "updated_at"}));
        QVERIFY(s.toString().endsWith(QStringLiteral("rowid: Value.absent())")));
    }

    void textFormOfARow() {
        // The date is in UTC, so the expected text does not depend on the zone of the machine
        // running the test.
        const UserSetting s{.key = QStringLiteral("a"),
                            .value = QStringLiteral("b"),
                            .updatedAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC)};
        QCOMPARE(s.toString(), QStringLiteral("UserSetting(key: a, value: b, updatedAt: 1970-01-01T00:00:00.000Z)"));
    }

    void nullInANotNullColumnFailsTheRead() {
        AppDatabase db(AppDatabase::openConnection());
        int rows = 0;
        // The aliases give the made-up result the column names that the mapper looks up, with a
        // NULL where a setting must have a value. No table is read.
        db.customSelect(QStringLiteral("SELECT 'k' AS \"key\", NULL AS \"value\", 5 AS \"updated_at\""), {},
                        [&](const Statement &s) {
                            ++rows;
                            QVERIFY_THROWS_EXCEPTION(DatabaseError, db.userSettings().map(s));
                        });
        // Without this count, a query that returned no rows would skip the check inside the
        // callback and the test would still pass.
        QCOMPARE(rows, 1);
    }

    void mapReadsAPrefixedJoin() {
        AppDatabase db(AppDatabase::openConnection());
        const qint64 tx = db.localTransactions().insert(rowsCredit());
        db.localInstallments().insert(LocalInstallmentsCompanion::insert(tx, 1, 700.0, rowsAt(9, 0, 0)));
        const auto t = db.localTransactions().createAlias(QStringLiteral("t"));
        QCOMPARE(t.counterpartyHash.qualifiedName(), QStringLiteral("\"t\".\"counterparty_hash\""));
        QList<QPair<LocalTransaction, LocalInstallment>> joined;
        // Both tables have columns such as id, amount and status. The transaction's are renamed
        // with a t. prefix, while i.* keeps the bare names for the installment.
        db.customSelect(
            QStringLiteral("SELECT t.id AS \"t.id\", t.type AS \"t.type\", t.amount AS \"t.amount\", "
                           "t.counterparty_hash AS \"t.counterparty_hash\", t.description AS \"t.description\", "
                           "t.transaction_date AS \"t.transaction_date\", t.status AS \"t.status\", "
                           "t.business_type AS \"t.business_type\", t.line_items_json AS \"t.line_items_json\", "
                           "t.created_by_hash AS \"t.created_by_hash\", t.created_at AS \"t.created_at\", "
                           "t.updated_at AS \"t.updated_at\", i.* FROM local_transactions t "
                           "JOIN local_installments i ON i.transaction_id = t.id"),
            {}, [&](const Statement &s) {
                // Given the prefix t, the mapper reads "t.id" and the like; without one it reads
                // the bare names. Mixing them up would show in the amount, 1500 for the
                // transaction and 700 for the installment.
                joined.append({db.localTransactions().map(s, QStringLiteral("t")), db.localInstallments().map(s)});
            });
        QCOMPARE(joined.size(), 1);
        QCOMPARE(joined.first().first.id, tx);
        QCOMPARE(joined.first().second.amount, 700.0);
    }
};

// The include that follows brings in the meta-object code that Q_OBJECT needs for a class declared
// in a .cpp file, so it has to come after the class.
TESSARO_TEST(DatabaseRowsTest)
#include "rows_test.moc"
