/*
 * Derives a database file name from an account's hash and checks that the pool hands out one
 * database per file name.
 */
#include "core/account/account_database.h"
#include "core/database/app_database_pool.h"
#include "support/test_registry.h"

#include <QTest>

class AccountDatabaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileNames_data() {
        QTest::addColumn<QString>("hashId");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << QStringLiteral("Ab09") << QStringLiteral("tessaro_Ab09");
        QTest::newRow("symbols") << QStringLiteral("a-b/c.d") << QStringLiteral("tessaro_a_b_c_d");
        // Letters outside ASCII are replaced one by one: the prefix ends in an underscore and the
        // two Arabic letters add two more, giving three before the c.
        QTest::newRow("non-ASCII letters") << QStringLiteral("ابc") << QStringLiteral("tessaro___c");
        QTest::newRow("empty") << QString() << QStringLiteral("tessaro_");
    }
    void fileNames() {
        QFETCH(QString, hashId);
        QFETCH(QString, fileName);
        QCOMPARE(AccountDatabase::fileName(hashId), fileName);
    }

    void eachAccountHasOneDatabaseInThePool() {
        // Addresses are compared, since it must be the same object. The pool finds it under
        // tessaro_x_y, the name made from "x.y".
        AppDatabase &first = AccountDatabase::forAccount(QStringLiteral("x.y"));
        QCOMPARE(&AccountDatabase::forAccount(QStringLiteral("x.y")), &first);
        QCOMPARE(&AppDatabasePool::open(QStringLiteral("tessaro_x_y")), &first);
        QVERIFY(&AccountDatabase::forAccount(QStringLiteral("x_z")) != &first);
    }
};

TESSARO_TEST(AccountDatabaseTest)
#include "account_database_test.moc"
