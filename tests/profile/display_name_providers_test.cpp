#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "core/network/dio_client.h"
#include "core/profile/display_name_providers.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_profile_providers.h"
#include "core/relations/user_relations_api.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "support/in_memory_secret_storage.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both texts go into the JSON as they are, so they must hold no quotes or backslashes. The
// two-argument arg fills both places in one pass, so a "%1" inside the role would not be replaced
// again.
QString accountsJson(const QString &displayName, const QString &role) {
    return QStringLiteral("[{\"hashId\":\"acc-1\",\"role\":\"%1\",\"displayName\":\"%2\",\"phoneLast4\":\"1234\","
                          "\"isLoggedIn\":true,\"lastLoginAt\":null}]")
        .arg(role, displayName);
}

} // namespace

class DisplayNameProvidersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The order matters: the store gets its home before a box is opened, and the account manager
    // drops what it held from the test before. The home directory is shared by all tests of the
    // class, so the box is cleared to keep one test's accounts out of the next.
    void init() {
        KeyValueStore::instance().setHome(m_home.path());
        AccountManager::instance().closeForTesting();
        m_secrets = std::make_unique<InMemorySecretStorage>();
        setAppSecureStorage(m_secrets->storage());
        m_box = KeyValueStore::instance().openBox(AccountManager::boxName);
        m_box->clear();
        m_server = std::make_unique<StandInServer>();
        // A failed check returns from init at once, leaving m_db null.
        QVERIFY(m_server->listen());
        m_db = std::make_unique<AppDatabase>(AppDatabase::openConnection());
    }
    // Lets go of the users before the things they use: the box and the account manager first, then
    // the global secret storage, which is unset before m_secrets, where it came from, is
    // destroyed.
    void cleanup() {
        m_box.reset();
        AccountManager::instance().closeForTesting();
        setAppSecureStorage(std::nullopt);
        m_db.reset();
        m_server.reset();
        m_secrets.reset();
    }

    void theNameFallsBackStepByStep() {
        m_box->put(AccountManager::accountsKey, accountsJson(QStringLiteral("فروشگاه نور"), QStringLiteral("seller")));
        m_box->put(AccountManager::activeAccountKey, QStringLiteral("acc-1"));
        // The 503 takes the server out of the chain, so the two local sources can be tested
        // against each other.
        m_server->on("GET", "/api/v1/users/profile", ScriptedResponse::json(QJsonObject{}, 503));

        // A cached name comes first when the server cannot be asked.
        QCoro::waitFor(m_db->userSettingsDao().set(QStringLiteral("user.display_name"), QStringLiteral("نیما")));
        QCOMPARE(displayName(), QStringLiteral("نیما"));

        // Without it, the account list's name, which is then kept.
        QCoro::waitFor(m_db->userSettingsDao().set(QStringLiteral("user.display_name"), QStringLiteral("کاربر")));
        // The cached "کاربر" is a placeholder and counts as no name, so the account list supplies
        // it. The read below shows that the placeholder was overwritten.
        QCOMPARE(displayName(), QStringLiteral("فروشگاه نور"));
        QCOMPARE(QCoro::waitFor(m_db->userSettingsDao().get(QStringLiteral("user.display_name"))),
                 std::optional<QString>(QStringLiteral("فروشگاه نور")));
    }

    void aPlaceholderEverywhereGivesTheDefault() {
        // "user 3" in the account list and "کاربر 9" from the server are both placeholders, so
        // neither is shown with its number. What remains is the plain default.
        m_box->put(AccountManager::accountsKey, accountsJson(QStringLiteral("user 3"), QStringLiteral("buyer")));
        m_box->put(AccountManager::activeAccountKey, QStringLiteral("acc-1"));
        m_server->on("GET", "/api/v1/users/profile",
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("display_name"), QStringLiteral("کاربر 9")}}));
        QCOMPARE(displayName(), QStringLiteral("کاربر"));
    }

    void theServerNameWinsAndIsKept() {
        // The account list already has a usable name, so the result shows that the server comes
        // before it.
        m_box->put(AccountManager::accountsKey, accountsJson(QStringLiteral("قدیمی"), QStringLiteral("seller")));
        m_box->put(AccountManager::activeAccountKey, QStringLiteral("acc-1"));
        m_server->on("GET", "/api/v1/users/profile",
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("display_name"), QStringLiteral(" تازه ")}}));
        QCOMPARE(displayName(), QStringLiteral("تازه"));
        QCOMPARE(QCoro::waitFor(m_db->userSettingsDao().get(QStringLiteral("user.display_name"))),
                 std::optional<QString>(QStringLiteral("تازه")));
        // The local account list takes the name too.
        QCOMPARE(AccountManager::instance().activeAccount()->displayName, QStringLiteral("تازه"));
        // Taking over the name must leave the other fields of the account as they were. The 1234
        // comes from accountsJson.
        QCOMPARE(AccountManager::instance().activeAccount()->phoneLast4, QStringLiteral("1234"));
    }

    // Init has cleared the box, so no account is active, and without one the profile isn't
    // requested at all.
    void withoutAnActiveAccountTheNameIsTheDefault() {
        QCOMPARE(displayName(), QStringLiteral("کاربر"));
        QCOMPARE(m_server->requests().size(), 0);
    }

    void theRegistryComputesEachRequestOnce() {
        m_server->on("GET", "/api/v1/users/me/relations",
                     ScriptedResponse::json(QJsonObject{
                         {QStringLiteral("items"),
                          QJsonArray{QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("h4")},
                                                 {QStringLiteral("display_name"), QStringLiteral("نام 4")}}}},
                         {QStringLiteral("total"), 1}}));
        ProviderContainer container;
        AppDatabase *db = m_db.get();
        auto api = std::make_shared<UserRelationsApi>(
            std::make_shared<HttpClient>(DioClient::baseOptions(m_server->baseUrl().toString())));
        // The overrides are in place before the first read, so the providers work on this test's
        // database and server.
        container.overrideWith(appDatabaseProvider, [db](Ref &) { return db; });
        container.overrideWith(userRelationsApiProvider, [api](Ref &) { return api; });
        const CounterpartyNameRequest request{QStringLiteral("h4"), false};
        // Both futures are taken before either is awaited, from two request objects that are equal
        // but separate. A single request on the server shows that entries are found by the value
        // of the request and that the second caller joins the computation already under way.
        auto first = counterpartyDisplayNameProvider(request).future(container);
        auto second =
            counterpartyDisplayNameProvider(CounterpartyNameRequest{QStringLiteral("h4"), false}).future(container);
        QCOMPARE(QCoro::waitFor(first).name, QStringLiteral("نام 4"));
        QCOMPARE(QCoro::waitFor(second).name, QStringLiteral("نام 4"));
        QCOMPARE(m_server->countOf("/api/v1/users/me/relations"), 1);
        // Once computed, the entry gives its value on a plain read, without waiting.
        QCOMPARE(container.read(counterpartyDisplayNameProvider(request)).value()->name, QStringLiteral("نام 4"));
        // Another request is another entry.
        auto seller =
            counterpartyDisplayNameProvider(CounterpartyNameRequest{QStringLiteral(""), true}).future(container);
        // A blank key with the seller flag gives the seller's fallback.
        QCOMPARE(QCoro::waitFor(seller).name, QStringLiteral("فروشنده"));
    }

    void roleLabels() {
        m_box->put(AccountManager::accountsKey, accountsJson(QStringLiteral("x"), QStringLiteral("buyer")));
        m_box->put(AccountManager::activeAccountKey, QStringLiteral("acc-1"));
        ProviderContainer container;
        QCOMPARE(QCoro::waitFor(currentRoleLabelProvider.future(container)), QStringLiteral("خریدار"));
        // The key is removed from the box directly and not through the account manager, so the
        // provider is invalidated by hand before the label is read again. Without an active
        // account the label is "تسارو".
        m_box->remove(AccountManager::activeAccountKey);
        container.invalidate(activeAccountProvider);
        QCOMPARE(QCoro::waitFor(currentRoleLabelProvider.future(container)), QStringLiteral("تسارو"));
    }

private:
    // Builds a new container for each call, so no provider value is carried over from an earlier
    // call and the result depends on the box, the database and the server as they are now. The
    // container borrows the database by raw pointer, which holds because it ends with this call,
    // before cleanup resets m_db.
    QString displayName() {
        ProviderContainer container;
        AppDatabase *db = m_db.get();
        auto api = std::make_shared<UserProfileApi>(
            std::make_shared<HttpClient>(DioClient::baseOptions(m_server->baseUrl().toString())));
        container.overrideWith(appDatabaseProvider, [db](Ref &) { return db; });
        container.overrideWith(userProfileApiProvider, [api](Ref &) { return api; });
        // The active account is loaded first, so the name is computed with the account already
        // known.
        QCoro::waitFor(activeAccountProvider.future(container));
        return QCoro::waitFor(currentDisplayNameProvider.future(container));
    }

    // Declared first and so destroyed last: the directory is removed after the members that may
    // have files in it.
    QTemporaryDir m_home;
    std::unique_ptr<InMemorySecretStorage> m_secrets;
    std::shared_ptr<KeyValueBox> m_box;
    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<AppDatabase> m_db;
};

TESSARO_TEST(DisplayNameProvidersTest)
#include "display_name_providers_test.moc"
