/*
 * Checks the product, contact and settings access objects by writing through them and reading the
 * rows back. The tests that need storage open their own AppDatabase, and their exact row counts
 * depend on it starting empty. Access object calls return coroutine tasks, so they go through
 * dbtest::run, which finishes the task and hands back its value or passes on its failure. Where a
 * stored time is checked, a ManualClock is created first and has to live as long as the calls that
 * read it.
 */
#include "core/database/app_database.h"
#include "database_test_support.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

QDateTime at(int h) { return QDateTime(QDate(2024, 3, 20), QTime(h, 0), Qt::LocalTime); }

// Stores the normalized form beside the display name, because getByNormalizedName looks for "tea"
// when the product was added as "Tea". Both timestamps are 09:00, so a later update shows up as a
// different hour.
qint64 addProduct(AppDatabase &db, const QString &name) {
    return dbtest::run(db.productsDao().insertProduct(
        LocalProductsCompanion::insert(name, ProductsDao::normalizeName(name), at(9), at(9))));
}

// Keeps the order of the rows, so comparing the result also checks the sort order of a query.
QStringList catalogueSettingsNamesOf(const QList<LocalProduct> &rows) {
    QStringList names;
    for (const auto &r : rows) names << r.name;
    return names;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table of rows for the
// slot with the same name before it.
class CatalogueAndSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalizeName_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Outer spaces go, inner runs shrink to one space and capitals become lower case.
        QTest::newRow("padded words") << "  Green   TEA  "
                                      << "green tea";
        // Tabs, line feeds and carriage returns count as white space too, and a mixed run such as
        // " \r\n " still becomes a single space.
        QTest::newRow("tabs and breaks") << "a\t\tb\nc \r\n d"
                                         << "a b c d";
        QTest::newRow("only white space") << " \t\n "
                                          << "";
        // Letters without case must come through unchanged; only the spacing differs.
        QTest::newRow("persian") << "  چای   سبز "
                                 << "چای سبز";
    }
    void normalizeName() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ProductsDao::normalizeName(input), expected);
    }

    void pagesOfTwentyByName() {
        AppDatabase db(AppDatabase::openConnection());
        // Inserted from 25 down to 1, so insertion order cannot pass for name order. The zero
        // padding matters because names sort as text, where "Item 2" would come after "Item 10".
        for (int i = 25; i >= 1; --i) addProduct(db, QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')));
        auto &dao = db.productsDao();
        const auto first = dbtest::run(dao.searchPage(0, QString()));
        QCOMPARE(first.size(), 20);
        QCOMPARE(first.first().name, QStringLiteral("Item 01"));
        QCOMPARE(first.last().name, QStringLiteral("Item 20"));
        // The first argument is a row offset, not a page number: 20 skips Item 01 to Item 20 and
        // leaves the last five. A query of blanks has to act like an empty one and filter nothing.
        const auto second = dbtest::run(dao.searchPage(20, QStringLiteral("   ")));
        QCOMPARE(catalogueSettingsNamesOf(second),
                 (QStringList{"Item 21", "Item 22", "Item 23", "Item 24", "Item 25"}));
        // The count covers all matches and is not cut to the page size of 20.
        QCOMPARE(dbtest::run(dao.countSearch(QString())), 25);
        // Matches Item 10 to Item 19, which is ten names. Item 01 is not among them, since its
        // zero follows the space.
        QCOMPARE(dbtest::run(dao.countSearch(QStringLiteral("item 1"))), 10);
    }

    void searchFindsASecondWordInCapitals() {
        AppDatabase db(AppDatabase::openConnection());
        addProduct(db, QStringLiteral("Green Tea"));
        addProduct(db, QStringLiteral("Coffee"));
        // The padded capitals have to match the second word of "Green Tea", so the query is
        // normalized and may match anywhere in the name.
        QCOMPARE(catalogueSettingsNamesOf(dbtest::run(db.productsDao().searchPage(0, QStringLiteral("  TEA ")))),
                 QStringList{"Green Tea"});
    }

    void wildcardsInTheQueryMatchThemselves_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // In an SQL LIKE pattern % and _ are wildcards. Unescaped, "50%" would also find "Soap
        // 500" and "a_b" would also find "axb".
        QTest::newRow("percent") << "50%" << QStringList{"Soap 50%"};
        QTest::newRow("underscore") << "a_b" << QStringList{"a_b"};
        // The C++ literal is c\d. A backslash taken as an escape character would make the query
        // match "cd" instead.
        QTest::newRow("backslash") << "c\\d" << QStringList{"c\\d"};
    }
    void wildcardsInTheQueryMatchThemselves() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        AppDatabase db(AppDatabase::openConnection());
        // Each name with a special character has a near miss beside it that only a wildcard or
        // escape reading would match.
        for (const char *name : {"Soap 50%", "Soap 500", "a_b", "axb", "c\\d", "cd"})
            addProduct(db, QString::fromUtf8(name));
        QCOMPARE(catalogueSettingsNamesOf(dbtest::run(db.productsDao().searchPage(0, query))), expected);
        // The count has to escape the query just as the search does, or totals and pages would
        // disagree.
        QCOMPARE(dbtest::run(db.productsDao().countSearch(query)), expected.size());
    }

    void saleStatsAddUpInOneStatement() {
        // The clock is not passed to the database, yet updatedAt must read 15:00 below, so
        // creating it is enough to set the time the access objects see.
        ManualClock clock(at(15));
        AppDatabase db(AppDatabase::openConnection());
        auto &dao = db.productsDao();
        const qint64 id = addProduct(db, QStringLiteral("Tea"));
        dbtest::run(dao.addSaleStats(id, 2, 300.5));
        // The second call adds to the first: 2 + 3 gives 5 sold and 300.5 + 100.0 gives 400.5.
        dbtest::run(dao.addSaleStats(id, 3, 100.0));
        const auto p = dbtest::run(dao.getById(id));
        QCOMPARE(p->totalSoldQty, 5);
        QCOMPARE(p->totalRevenueToman, 400.5);
        QCOMPARE(p->updatedAt, at(15));
        // Sales move updatedAt from 09:00 to 15:00 but leave the creation time and the name alone.
        QCOMPARE(p->createdAt, at(9));
        QCOMPARE(p->name, QStringLiteral("Tea"));
        dbtest::run(dao.addSaleStats(999, 1, 1.0)); // nothing, and no error
        QCOMPARE(db.localProducts().count(), 1);
        QCOMPARE(dbtest::run(dao.getByNormalizedName(QStringLiteral("tea")))->id, id);
        QCOMPARE(dbtest::run(dao.getByNormalizedName(QStringLiteral("coffee"))), std::nullopt);
    }

    void contactUpsertUpdatesTheRowOfTheSameHash() {
        AppDatabase db(AppDatabase::openConnection());
        auto &dao = db.contactsDao();
        auto first =
            ContactsCompanion::insert(QStringLiteral("h1"), QStringLiteral("Ali"), QStringLiteral("buyer"), at(9));
        // Only the first companion sets the key and the user hash, so the second upsert shows what
        // happens to columns it leaves out.
        first.publicKey = std::optional<QByteArray>(QByteArray("k"));
        first.userHash = std::optional<QString>(QStringLiteral("u1"));
        dbtest::run(dao.upsert(first));
        const qint64 id = dbtest::run(dao.getByHashId(QStringLiteral("h1")))->id;

        auto second = ContactsCompanion::insert(QStringLiteral("h1"), QStringLiteral("Ali Rezaei"),
                                                QStringLiteral("buyer"), at(10));
        second.isVerified = true;
        dbtest::run(dao.upsert(second));
        QCOMPARE(db.contacts().count(), 1);
        const auto row = dbtest::run(dao.getByHashId(QStringLiteral("h1")));
        QCOMPARE(row->id, id);
        QCOMPARE(row->displayName, QStringLiteral("Ali Rezaei"));
        QVERIFY(row->isVerified);
        // Unlike the key, createdAt is part of the second companion, so it is overwritten with
        // 10:00.
        QCOMPARE(row->createdAt, at(10));
        QCOMPARE(row->publicKey, std::optional<QByteArray>(QByteArray("k"))); // absent: kept
        QCOMPARE(dbtest::run(dao.getByUserHash(QStringLiteral("u1")))->id, id);
        QCOMPARE(dbtest::run(dao.getByUserHash(QStringLiteral("u2"))), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.contacts().insert(second)); // a plain insert clashes
    }

    void settingsGetSetAndGetAll() {
        ManualClock clock(at(11));
        AppDatabase db(AppDatabase::openConnection());
        auto &dao = db.userSettingsDao();
        QCOMPARE(dbtest::run(dao.get(QStringLiteral("user.display_name"))), std::nullopt);
        QVERIFY(dbtest::run(dao.getAll()).isEmpty());
        dbtest::run(dao.set(QStringLiteral("user.display_name"), QStringLiteral("Sara")));
        // Moves on an hour so that the time stored by the second write can be told from that of
        // the first.
        clock.setNow(at(12));
        dbtest::run(dao.set(QStringLiteral("user.display_name"), QStringLiteral("سارا")));
        dbtest::run(dao.set(QStringLiteral("credit.score.local"), QStringLiteral("712")));
        QCOMPARE(dbtest::run(dao.get(QStringLiteral("user.display_name"))),
                 std::optional<QString>(QStringLiteral("سارا")));
        // Three writes with two distinct keys leave two rows, because setting an existing key
        // replaces its value.
        QCOMPARE(db.userSettings().count(), 2);
        const auto row =
            db.userSettings().selectSingleOrNull(db.userSettings().key.equals(QStringLiteral("user.display_name")));
        QCOMPARE(row->updatedAt, at(12));
        const QMap<QString, QString> expected{{QStringLiteral("user.display_name"), QStringLiteral("سارا")},
                                              {QStringLiteral("credit.score.local"), QStringLiteral("712")}};
        QCOMPARE(dbtest::run(dao.getAll()), expected);
        // Values are bound, never part of the statement.
        const QString tricky = QStringLiteral("x'); DROP TABLE user_settings; --");
        // Used as key and as value, so both have to be bound. Reading it back also shows that the
        // table is still there.
        dbtest::run(dao.set(tricky, tricky));
        QCOMPARE(dbtest::run(dao.get(tricky)), std::optional<QString>(tricky));
    }
};

// The class is defined in a source file, so the moc output has to be included after it for
// Q_OBJECT to work.
TESSARO_TEST(CatalogueAndSettingsTest)
#include "catalogue_settings_test.moc"
