/*
 * Runs account switching, token provisioning and the seller session against a scripted server,
 * then looks at what a switch may touch: the account list and the active id, the secrets, a
 * settings row in each account's own database, and the sync generation. A test seeds the accounts
 * box and the secrets through storeTwoAccounts, and only then lets AccountManager::init load them,
 * so the seeding has to come first. The settings row serves as a marker: it is gone after a real
 * move to another account and still there after a switch that was refused. Results are read back
 * through the manager and the fixture, not only from the returned value.
 */
#include "auth_test_support.h"
#include "core/account/account_database.h"
#include "core/account/account_hold.h"
#include "core/account/account_scope.h"
#include "core/account/account_switch.h"
#include "core/account/linked_accounts_sync.h"
#include "core/account/seller_session.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "core/sync/page_sync.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace authtest;

namespace {

// These ids are also written out by hand in the JSON of storeTwoAccounts, so a change here has to
// be made there too.
const QString kSeller = QStringLiteral("s1");
const QString kBuyer = QStringLiteral("b1");

// A seller (active, signed in, with tokens) and a buyer of the same person.
void storeTwoAccounts(nettest::NetworkFixture &f, bool buyerHasTokens, bool buyerLoggedIn = true) {
    auto box = f.store.emptyAccountsBox();
    // The list goes in as raw JSON text in the stored form. The argument fills %1 with a bare true
    // or false, which keeps isLoggedIn a JSON boolean, and lastLoginAt starts as null so that a
    // test can see a switch set it.
    box->put(
        AccountManager::accountsKey,
        QStringLiteral("[{\"hashId\":\"s1\",\"role\":\"seller\",\"displayName\":\"فروشگاه\",\"phoneLast4\":\"1234\","
                       "\"isLoggedIn\":true,\"lastLoginAt\":null},"
                       "{\"hashId\":\"b1\",\"role\":\"buyer\",\"displayName\":\"علی\",\"phoneLast4\":\"1234\","
                       "\"isLoggedIn\":%1,\"lastLoginAt\":null}]")
            .arg(buyerLoggedIn ? QStringLiteral("true") : QStringLiteral("false")));
    // The seller is the starting point of the tests; those that need another start overwrite or
    // remove this key before init.
    box->put(AccountManager::activeAccountKey, kSeller);
    // Secrets are stored per account id, so both sessions can exist side by side and a test can
    // check one without the other.
    f.store.secrets.values.insert(AccountManager::accessKey(kSeller), validToken(QStringLiteral("seller")));
    f.store.secrets.values.insert(AccountManager::refreshKey(kSeller), QStringLiteral("rs"));
    // This flag picks the path of a later switch: with tokens stored it needs no request, without
    // them it has to ask switch-account first.
    if (buyerHasTokens) {
        f.store.secrets.values.insert(AccountManager::accessKey(kBuyer), validToken(QStringLiteral("buyer")));
        f.store.secrets.values.insert(AccountManager::refreshKey(kBuyer), QStringLiteral("rb"));
    }
}

// Gives a copy taken at the time of the call, so a test calls it again after a switch to see new
// values. An unknown id, or a call before the manager has loaded its accounts, gives a default
// LocalAccount and no error.
LocalAccount accountOf(const QString &hashId) {
    for (const LocalAccount &account : AccountManager::instance().accounts())
        if (account.hashId == hashId) return account;
    return {};
}

// Puts one settings row into the account's database, so a wipe shows.
void putSetting(const QString &hashId) {
    awaitTask(AccountDatabase::forAccount(hashId).userSettingsDao().set(QStringLiteral("user.display_name"),
                                                                        QStringLiteral("x")));
}

// Opens the database by account id, so the row of an account that is no longer active can be
// checked as well. Only the presence of a value counts, not its text.
bool hasSetting(const QString &hashId) {
    return awaitTask(AccountDatabase::forAccount(hashId).userSettingsDao().get(QStringLiteral("user.display_name")))
        .has_value();
}

// An empty id leaves the hash_id key out altogether, which is how the "no hash_id" row gets an
// answer with good tokens that name no account.
QJsonObject tokenAnswer(const QString &hashId) {
    QJsonObject answer{{"access_token", validToken(QStringLiteral("new"))}, {"refresh_token", "rn"}};
    if (!hashId.isEmpty()) answer.insert(QStringLiteral("hash_id"), hashId);
    return answer;
}

} // namespace

// Moving between local accounts: stored tokens, tokens from the server, what a switch
// keeps and what it resets, and the seller session of the add-customer screen.
class AccountSwitchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchWithStoredTokens() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        storeTwoAccounts(f, true);
        awaitTask(AccountManager::instance().init());
        putSetting(kSeller);
        // Taken before the switch, so the check below measures the step of one and not an absolute
        // value.
        const int generation = f.container.read(syncGenerationProvider);

        QVERIFY(awaitTask(activateLinkedAccount(f.container, accountOf(kBuyer))));

        // Both tokens of the buyer were stored, so the switch must finish without any request.
        QVERIFY(f.server.requests().isEmpty());
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kBuyer));
        // Leaving an account wipes its local data, but the next checks show that its token and its
        // signed-in state stay, so the user can go back without a new sign-in.
        QVERIFY(!hasSetting(kSeller));
        QVERIFY(f.store.secrets.values.contains(AccountManager::accessKey(kSeller)));
        QVERIFY(accountOf(kSeller).isLoggedIn);
        QVERIFY(accountOf(kBuyer).lastLoginAt.has_value());
        QCOMPARE(f.container.read(syncGenerationProvider), generation + 1);
        // The switching flag is still up once the task has ended: activateLinkedAccount does not
        // lower it itself.
        QVERIFY(f.container.read(accountSwitchingProvider));
    }

    void switchToTheActiveAccountWipesNothing() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        storeTwoAccounts(f, true);
        awaitTask(AccountManager::instance().init());
        putSetting(kSeller);
        QVERIFY(awaitTask(activateLinkedAccount(f.container, accountOf(kSeller))));
        QVERIFY(hasSetting(kSeller));
        // The generation starts at 0 and rises to 1 even though the target was already active;
        // only the wipe is left out.
        QCOMPARE(f.container.read(syncGenerationProvider), 1);
    }

    void switchObtainsTokensWithTheCurrentBearer() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        // The buyer has no tokens and is stored as signed out, so the tokens and the signed-in
        // state checked at the end can only come from this switch.
        storeTwoAccounts(f, false, false);
        f.server.on("POST", "/api/v1/auth/switch-account", ScriptedResponse::json(tokenAnswer(kBuyer)));
        // The lambda is an argument, so it is run to its end before the switch begins: init loads
        // the accounts first and accountOf then finds the buyer.
        QVERIFY(awaitTask(activateLinkedAccount(f.container, [] {
            awaitTask(AccountManager::instance().init());
            return accountOf(kBuyer);
        }())));
        // value(0) gives an empty record when no request was made, so the checks below fail
        // cleanly where an index would go out of range.
        const RecordedRequest sent = f.server.requestsTo(QStringLiteral("/api/v1/auth/switch-account")).value(0);
        QCOMPARE(sentKeys(sent), QStringList({"hash_id", "role"}));
        QCOMPARE(sent.json()[QStringLiteral("role")].toString(), QStringLiteral("buyer"));
        // The buyer has no token yet, so the request is made in the name of the account that is
        // still active, the seller.
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer ") + validToken(QStringLiteral("seller")).toUtf8());
        // validToken uses a fixed expiry, so the same tag gives the same text again and the stored
        // token can be compared whole.
        QCOMPARE(f.store.secrets.values.value(AccountManager::accessKey(kBuyer)), validToken(QStringLiteral("new")));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kBuyer));
        QVERIFY(accountOf(kBuyer).isLoggedIn);
    }

    void unusableSwitchAnswersChangeNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("hashId");
        // The tokens are fine here, but without hash_id the answer does not say whose they are, so
        // they must not be stored for the buyer.
        QTest::newRow("no hash_id") << 200 << QString();
        // The body is a complete token answer, so the status alone has to make the switch fail.
        QTest::newRow("server error") << 500 << kBuyer;
    }
    void unusableSwitchAnswersChangeNothing() {
        QFETCH(int, status);
        QFETCH(QString, hashId);
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        storeTwoAccounts(f, false, false);
        f.server.on("POST", "/api/v1/auth/switch-account", ScriptedResponse::json(tokenAnswer(hashId), status));
        awaitTask(AccountManager::instance().init());
        // The accounts and secrets are copied before the attempt and compared whole afterwards,
        // which also catches a change to an entry that no check names.
        const QList<LocalAccount> before = AccountManager::instance().accounts();
        const auto secretsBefore = f.store.secrets.values;
        QVERIFY(!awaitTask(activateLinkedAccount(f.container, accountOf(kBuyer))));
        QCOMPARE(AccountManager::instance().accounts(), before);
        auto secretsAfter = f.store.secrets.values;
        secretsAfter.remove(DeviceId::kStorageKey); // loaded for the request's headers
        QCOMPARE(secretsAfter, secretsBefore);
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller));
        QCOMPARE(f.container.read(syncGenerationProvider), 0);
    }

    // The target's session must come from the server, and its answer does not say no: the
    // user stays in the active account, signed in, with every account and token kept. Only
    // the server's refusal (the API's JSON 403 or 404, or a 401 on which the token stage
    // ended the active session) is "no session".
    void aSwitchWithoutTheServersWordStays_data() {
        QTest::addColumn<int>("status"); // 0: the connection closes before the answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("refreshStatus"); // the refresh a 401 leads to; 0: none
        QTest::addColumn<bool>("refused");
        const QByteArray html = "text/html";
        const QByteArray json = "application/json";
        QTest::newRow("503 page") << 503 << QByteArray("<html><body>503 Service Unavailable</body></html>") << html << 0
                                  << false;
        QTest::newRow("connection closed before the answer") << 0 << QByteArray() << QByteArray() << 0 << false;
        // The same status as the JSON 403 further down with the opposite outcome: a page in HTML
        // is not the API speaking, so it must not count as a refusal.
        QTest::newRow("a proxy's HTML 403 page")
            << 403 << QByteArray("<html><body><h1>403 Forbidden</h1></body></html>") << html << 0 << false;
        QTest::newRow("the API's 500") << 500 << QByteArray("{\"detail\":\"boom\"}") << json << 0 << false;
        // The refresh got no decision from the server, so the old session is not known to be dead
        // and has to stay.
        QTest::newRow("401, the refresh met a 503 page")
            << 401 << QByteArray("{\"detail\":\"expired\"}") << json << 503 << false;
        QTest::newRow("the API's JSON 403: not linked")
            << 403 << QByteArray("{\"detail\":\"not linked\"}") << json << 0 << true;
        QTest::newRow("the API's JSON 404: the account is gone")
            << 404 << QByteArray("{\"detail\":\"not found\"}") << json << 0 << true;
        // Here the refresh itself is refused, which ends the active session, so the switch reports
        // no session and not offline.
        QTest::newRow("401, the refresh refused")
            << 401 << QByteArray("{\"detail\":\"expired\"}") << json << 401 << true;
    }
    void aSwitchWithoutTheServersWordStays() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, refreshStatus);
        QFETCH(bool, refused);
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        storeTwoAccounts(f, false, false);
        const QString path = QStringLiteral("/api/v1/auth/switch-account");
        // The route gets a full token answer even for the closed connection, so the fault is the
        // only thing that can make this row fail.
        if (status == 0) {
            f.server.on("POST", path, ScriptedResponse::json(tokenAnswer(kBuyer)));
            f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", path);
        } else {
            f.server.on("POST", path, ScriptedResponse::text(body, status, contentType));
        }
        // With 0 no refresh route is set up. A 503 comes as an HTML page, any other status as a
        // JSON refusal, matching the difference the rows are about.
        if (refreshStatus == 503)
            f.server.on("POST", "/api/v1/auth/refresh",
                        ScriptedResponse::text("<html><body>503</body></html>", 503, "text/html"));
        else if (refreshStatus != 0)
            f.server.on("POST", "/api/v1/auth/refresh",
                        ScriptedResponse::json(QJsonObject{{"detail", "invalid refresh token"}}, refreshStatus));
        awaitTask(AccountManager::instance().init());
        putSetting(kSeller);
        const QList<LocalAccount> before = AccountManager::instance().accounts();

        // switchLocalAccount is used here because its result tells noSession from offline, which a
        // plain yes or no could not.
        const AccountSwitchResult result = awaitTask(switchLocalAccount(f.container, accountOf(kBuyer)));

        // The switch request goes out once in every row; neither a lost connection nor a 401 with
        // a failed refresh leads to a second try.
        QCOMPARE(f.server.countOf(path), 1);
        QVERIFY(!f.store.secrets.values.contains(AccountManager::accessKey(kBuyer)));
        QCOMPARE(f.container.read(syncGenerationProvider), 0);
        if (refused) {
            QCOMPARE(int(result), int(AccountSwitchResult::noSession));
            // Only "not the buyer" is checked, because in the row with the refused refresh the
            // active session has ended and the seller need not be active any more.
            QVERIFY(AccountManager::instance().activeAccountId() != std::optional<QString>(kBuyer));
            return;
        }
        QCOMPARE(int(result), int(AccountSwitchResult::offline));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller));
        QCOMPARE(AccountManager::instance().accounts(), before);
        QVERIFY(accountOf(kSeller).isLoggedIn);
        QCOMPARE(f.store.secrets.values.value(AccountManager::accessKey(kSeller)),
                 validToken(QStringLiteral("seller")));
        QVERIFY(hasSetting(kSeller));
        // Staying also means that the user is not sent to another screen.
        QCOMPARE(f.navigations, QStringList());
    }

    // While work holds the active account nothing changes: neither when the hold was taken
    // before the switch nor when it began while the switch waited for the server's tokens.
    void heldAccountIsNotSwitched_data() {
        QTest::addColumn<bool>("heldDuringTheWait");
        QTest::newRow("held before") << false;
        QTest::newRow("held while the tokens are fetched") << true;
    }
    void heldAccountIsNotSwitched() {
        QFETCH(bool, heldDuringTheWait);
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        // Held before: the buyer has tokens, so nothing but the hold can stop the switch. Held
        // during the wait: the tokens are missing, which forces the request whose handler takes
        // the hold. The buyer is stored as signed out in both rows.
        storeTwoAccounts(f, !heldDuringTheWait, false);
        std::shared_ptr<AccountHold::Lease> hold;
        if (heldDuringTheWait) {
            // The handler runs while the switch waits for its answer, so the hold begins after any
            // check made at the start. The switch has to check again once the tokens are there.
            f.server.on("POST", "/api/v1/auth/switch-account", [&hold](const RecordedRequest &) {
                hold = AccountHold::take(QStringLiteral("busy"));
                return ScriptedResponse::json(tokenAnswer(kBuyer));
            });
        } else {
            hold = AccountHold::take(QStringLiteral("busy"));
        }
        awaitTask(AccountManager::instance().init());
        putSetting(kSeller);
        QVERIFY(!awaitTask(activateLinkedAccount(f.container, accountOf(kBuyer))));
        // In the second row this also proves that the handler ran, since nothing else sets the
        // hold.
        QVERIFY(hold);
        // The refusal is the text that was given to take, so the reason can be passed on as it is.
        QCOMPARE(AccountHold::refusal(), std::optional<QString>(QStringLiteral("busy")));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller));
        QVERIFY(hasSetting(kSeller));
        QCOMPARE(f.container.read(syncGenerationProvider), 0);
        // This is the only owner of the lease, so resetting it releases the account.
        hold.reset();
        QVERIFY(!AccountHold::refusal());
        // The same switch now goes through. In the second row this shows that the first try kept
        // the tokens it fetched: another request would run the handler again and take a new hold.
        QVERIFY(awaitTask(activateLinkedAccount(f.container, accountOf(kBuyer))));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kBuyer));
    }

    void noActiveAccountNoSwitch() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        storeTwoAccounts(f, false, false);
        auto box = KeyValueStore::instance().openBox(AccountManager::boxName);
        // Only the pointer to the active account goes; both accounts and the seller's tokens stay
        // in the store.
        box->remove(AccountManager::activeAccountKey);
        awaitTask(AccountManager::instance().init());
        QVERIFY(!awaitTask(activateLinkedAccount(f.container, accountOf(kBuyer))));
        // With no active account there is no bearer to ask with, so the switch gives up before any
        // request.
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(!AccountManager::instance().activeAccountId());
    }

    void provisioningFetchesMissingTokensOneByOne() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        storeTwoAccounts(f, false);
        // Three cases in one list: s1 has its tokens, b1 is known here but has none, and b2 is not
        // known locally at all.
        const QJsonArray linked{QJsonObject{{"hash_id", "s1"}, {"role", "seller"}, {"display_name", "فروشگاه نو"}},
                                QJsonObject{{"hash_id", "b1"}, {"role", "buyer"}, {"display_name", "کاربر"}},
                                QJsonObject{{"hash_id", "b2"}, {"role", "buyer"}, {"display_name", "رضا"}}};
        f.server.on("GET", "/api/v1/users/linked-accounts", ScriptedResponse::json(QJsonObject{{"accounts", linked}}));
        // Queued answers are used in order, so the 500 meets the first request, for b1, and the
        // tokens go to the second, for b2.
        f.server.enqueue("POST", "/api/v1/auth/switch-account", ScriptedResponse::json(QJsonObject{}, 500));
        f.server.enqueue("POST", "/api/v1/auth/switch-account", ScriptedResponse::json(tokenAnswer("b2")));
        awaitTask(provisionLinkedAccountTokens(f.container));
        const auto switches = f.server.requestsTo(QStringLiteral("/api/v1/auth/switch-account"));
        // Two requests for three accounts: the seller already has a token and is skipped.
        QCOMPARE(switches.size(), 2);
        QCOMPARE(switches[0].json()[QStringLiteral("hash_id")].toString(), kBuyer);
        QCOMPARE(switches[1].json()[QStringLiteral("hash_id")].toString(), QStringLiteral("b2"));
        // The failed account is left without a token and does not stop the one after it.
        QVERIFY(!f.store.secrets.values.contains(AccountManager::accessKey(kBuyer)));
        QVERIFY(f.store.secrets.values.contains(AccountManager::accessKey(QStringLiteral("b2"))));
        // An account first seen in the server's list is added with the name given there.
        QCOMPARE(accountOf(QStringLiteral("b2")).displayName, QStringLiteral("رضا"));
        QCOMPARE(accountOf(kSeller).displayName, QStringLiteral("فروشگاه نو"));
        QCOMPARE(accountOf(kBuyer).displayName, QStringLiteral("علی")); // a placeholder never renames
        // Fetching tokens for the others must not move the user to one of them.
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller));

        // The sync of the home screens goes the same way and never fails.
        f.server.clearLog();
        awaitTask(syncLinkedAccounts(f.container));
        // The log was cleared just before, so both requests belong to this one sync. Both queued
        // switch answers are used up and b1 still has no token, yet the sync has to end normally.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/users/linked-accounts")), 2);
    }

    void sellerSessionSwitchesOnlyToASellerWithTokens() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        storeTwoAccounts(f, true);
        auto box = KeyValueStore::instance().openBox(AccountManager::boxName);
        // Overwrites the seller that storeTwoAccounts made active, before init, so the test starts
        // from the buyer.
        box->put(AccountManager::activeAccountKey, kBuyer);
        awaitTask(AccountManager::instance().init());
        putSetting(kBuyer);

        const std::optional<LocalAccount> seller = awaitTask(ensureSellerAccountActive(&f.container));
        QVERIFY(seller);
        QCOMPARE(seller->hashId, kSeller);
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller));
        QVERIFY(!hasSetting(kBuyer)); // through the full switch: the buyer's data went
        QCOMPARE(f.container.read(syncGenerationProvider), 1);

        // Active already: nothing more changes.
        QCOMPARE(awaitTask(ensureSellerAccountActive(&f.container))->hashId, kSeller);
        // Still 1: for a seller who is already active the switch is not run at all, whereas
        // activateLinkedAccount would raise the generation again.
        QCOMPARE(f.container.read(syncGenerationProvider), 1);

        // A seller without a token of its own is never made active.
        box->put(AccountManager::activeAccountKey, kBuyer);
        // The refresh token stays in place, so this also shows that a refresh token alone is not
        // enough.
        f.store.secrets.values.remove(AccountManager::accessKey(kSeller));
        QVERIFY(!awaitTask(ensureSellerAccountActive(&f.container)));
        // The box was changed without another init, and the manager still reports the buyer: the
        // active id follows the box.
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kBuyer));
        // Holds for the whole test: the seller session works from stored tokens and never asks the
        // server for new ones.
        QVERIFY(f.server.requests().isEmpty());
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc file has to be included after it;
// without that the meta-object, through which QTest finds the slots, is not linked.
TESSARO_TEST(AccountSwitchTest)
#include "account_switch_test.moc"
