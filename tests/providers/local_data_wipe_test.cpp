/*
 * Checks which local data a wipe removes and which it leaves. The tests open several account
 * databases, mark them with one setting, run the wipe and look for the mark through the same
 * references, so a wiped database has to stay open and usable. One test wipes a single account by
 * its id, the other clears everything through the account manager, including tokens and the
 * account list.
 */
#include "core/account/account_database.h"
#include "core/account/account_manager.h"
#include "core/account/local_data_wipe.h"
#include "core/database/app_database.h"
#include "core/database/app_database_pool.h"
#include "core/database/user_settings_dao.h"
#include "core/storage/key_value_store.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The temporary DAO lives until the end of the full expression, so it is still there while
// awaitTask() waits for the write.
void putSetting(AppDatabase &db) { awaitTask(UserSettingsDao(db).set(QStringLiteral("k"), QStringLiteral("v"))); }

bool hasSetting(AppDatabase &db) { return awaitTask(UserSettingsDao(db).get(QStringLiteral("k"))).has_value(); }

// Lists "c-1" and "c-2" only. The database for "c-3" in the test below has no entry here.
const QString kLocalDataWipeTwoAccounts =
    QStringLiteral("[{\"hashId\":\"c-1\",\"role\":\"seller\",\"displayName\":\"a\",\"phoneLast4\":\"1\","
                   "\"isLoggedIn\":true,\"lastLoginAt\":null},"
                   "{\"hashId\":\"c-2\",\"role\":\"buyer\",\"displayName\":\"b\",\"phoneLast4\":\"2\","
                   "\"isLoggedIn\":true,\"lastLoginAt\":null}]");

} // namespace

class LocalDataWipeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_store = std::make_unique<AccountStoreFixture>();
        QVERIFY(m_store->isValid());
        m_secrets = &m_store->secrets;
    }
    // The borrowed pointer is cleared before the fixture that owns its target goes.
    void cleanup() {
        m_secrets = nullptr;
        m_store.reset();
    }

    // No account list is written here, so the id alone has to be enough for wipeAccount() to find
    // the database.
    void wipeAccountEmptiesOnlyThatAccount() {
        AppDatabase &mine = AccountDatabase::forAccount(QStringLiteral("w-1"));
        AppDatabase &other = AccountDatabase::forAccount(QStringLiteral("w-2"));
        putSetting(mine);
        putSetting(other);
        awaitTask(LocalDataWipe::wipeAccount(QStringLiteral("w-1")));
        QVERIFY(!hasSetting(mine));
        QVERIFY(hasSetting(other));
        // An empty hash id touches nothing (not even the database named "tessaro_").
        putSetting(mine);
        awaitTask(LocalDataWipe::wipeAccount(QString()));
        QVERIFY(hasSetting(mine));
    }

    void clearAllDataRemovesTokensDataAndTheList() {
        auto box = m_store->emptyAccountsBox();
        box->put(AccountManager::accountsKey, kLocalDataWipeTwoAccounts);
        box->put(AccountManager::activeAccountKey, QStringLiteral("c-1"));
        // Two tokens for each of two accounts make four entries that have to be gone afterwards.
        for (const QString &id : {QStringLiteral("c-1"), QStringLiteral("c-2")}) {
            m_secrets->values.insert(AccountManager::accessKey(id), QStringLiteral("a"));
            m_secrets->values.insert(AccountManager::refreshKey(id), QStringLiteral("r"));
        }
        // This key carries no account id, so removing the tokens account by account does not reach
        // it.
        m_secrets->values.insert(QStringLiteral("tessaro_access_token"), QStringLiteral("legacy"));
        AppDatabase &first = AccountDatabase::forAccount(QStringLiteral("c-1"));
        AppDatabase &second = AccountDatabase::forAccount(QStringLiteral("c-2"));
        // An open database whose account is missing from the list. It keeps its setting, which
        // shows that the clearing follows the list and not the open databases.
        AppDatabase &unlisted = AccountDatabase::forAccount(QStringLiteral("c-3"));
        AppDatabase &prelogin = AppDatabasePool::open(QStringLiteral("tessaro_prelogin"));
        AppDatabase &local = AppDatabasePool::open(QStringLiteral("tessaro_local"));
        for (AppDatabase *db : {&first, &second, &unlisted, &prelogin, &local}) putSetting(*db);

        awaitTask(AccountManager::instance().clearAllData());

        // The two listed accounts are emptied, and so are the two databases that belong to no
        // account.
        for (AppDatabase *db : {&first, &second, &prelogin, &local}) QVERIFY(!hasSetting(*db));
        QVERIFY(hasSetting(unlisted));
        // Compares the whole key list, so a token left behind for either account fails here as
        // well.
        QCOMPARE(m_secrets->values.keys(), QStringList{QStringLiteral("tessaro_access_token")});
        QVERIFY(AccountManager::instance().accounts().isEmpty());
        QVERIFY(!AccountManager::instance().activeAccountId().has_value());
    }

private:
    std::unique_ptr<AccountStoreFixture> m_store;
    InMemorySecretStorage *m_secrets = nullptr;
};

TESSARO_TEST(LocalDataWipeTest)
#include "local_data_wipe_test.moc"
