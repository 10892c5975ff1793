/*
 * Exercises the account manager singleton against a fixture-backed key-value store, secret map and
 * per-account databases, with a hand-moved clock supplying the login times. Qt Test calls init
 * before each test function or data row and cleanup after it, so every case starts from an empty
 * account list at the same instant. Tests drive the manager through awaitTask, which finishes each
 * operation before the next starts, then check the results in the list, the active id, the secrets
 * and the databases. Order matters throughout: adding an account also makes it active, so later
 * steps often sign out or switch first to set up the state being tested.
 */
#include "core/account/account_database.h"
#include "core/account/account_manager.h"
#include "core/crash/crash_reporter.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "core/exceptions/app_exceptions.h"
#include "core/storage/key_value_store.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

AccountManager &manager() { return AccountManager::instance(); }

// One fixed key acts as a marker that a database holds data; hasSetting looks for the same key, so
// the two must agree.
void putSetting(AppDatabase &db) { awaitTask(UserSettingsDao(db).set(QStringLiteral("k"), QStringLiteral("v"))); }
// Only presence counts, so an entry with an empty value would still read as data left behind.
bool hasSetting(AppDatabase &db) { return awaitTask(UserSettingsDao(db).get(QStringLiteral("k"))).has_value(); }

// An unsigned token whose payload is {"sub": subject}.
QString tokenFor(const QString &subject) {
    // The subject is pasted in unescaped, so it must not contain quotes or backslashes. For S-1
    // the payload is the 13 bytes {"sub":"S-1"}, which take 20 Base64 characters with padding and
    // 18 here, because the URL-safe form used in tokens drops the trailing equals signs.
    const QByteArray payload = QByteArray("{\"sub\":\"") + subject.toUtf8() + "\"}";
    return QStringLiteral("e30.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".sig");
}

} // namespace

class AccountManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and again for every data row; when the QVERIFY fails, Qt
    // Test skips the test body, so no case runs on an unusable store.
    void init() {
        m_store = std::make_unique<AccountStoreFixture>();
        QVERIFY(m_store->isValid());
        // Tests address accounts by position, such as at(0) and at(1), which holds only if no
        // entry is left from an earlier case.
        m_store->emptyAccountsBox();
        // A fixed start time makes login stamps exact: a test that advances three hours expects
        // 13:00, not merely something recent.
        m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 3, 20), QTime(10, 0), Qt::LocalTime));
    }
    // Releases in the reverse order of init, so the clock goes before the store it was created
    // after.
    void cleanup() {
        m_clock.reset();
        m_store.reset();
    }

    void signOutOfTheActiveAccountKeepsItListedSignedOut() {
        awaitTask(manager().addAccount(QStringLiteral("مریم"), QStringLiteral("s-1"), QStringLiteral("1234"),
                                       QStringLiteral("seller")));
        awaitTask(manager().addAccount(QStringLiteral("رضا"), QStringLiteral("b-2"), QStringLiteral("5678"),
                                       QStringLiteral("buyer")));
        awaitTask(manager().saveTokens(QStringLiteral("s-1"), QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        awaitTask(manager().saveTokens(QStringLiteral("b-2"), QStringLiteral("acc-2"), QStringLiteral("ref-2")));
        // Adding b-2 left it active, so s-1 has to be made active again for this to be a sign-out
        // of the active account.
        awaitTask(manager().switchTo(QStringLiteral("s-1")));
        // Both references are taken before the sign-out and read again afterwards, so the checks
        // look at the same database objects that received the marker.
        AppDatabase &mine = AccountDatabase::forAccount(QStringLiteral("s-1"));
        AppDatabase &other = AccountDatabase::forAccount(QStringLiteral("b-2"));
        putSetting(mine);
        putSetting(other);

        awaitTask(manager().signOut(QStringLiteral("s-1")));

        // Sign-out changes the entry instead of removing it: s-1 stays at index 0 with its name,
        // phone digits and login time, and only the signed-in flag drops.
        const QList<LocalAccount> list = manager().accounts();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).hashId, QStringLiteral("s-1"));
        QVERIFY(!list.at(0).isLoggedIn);
        QCOMPARE(list.at(0).displayName, QStringLiteral("مریم"));
        QCOMPARE(list.at(0).phoneLast4, QStringLiteral("1234"));
        QCOMPARE(list.at(0).lastLoginAt, std::optional<QDateTime>(m_clock->now()));
        QVERIFY(list.at(1).isLoggedIn);
        QVERIFY(!m_store->secrets.values.contains(AccountManager::accessKey(QStringLiteral("s-1"))));
        QVERIFY(!m_store->secrets.values.contains(AccountManager::refreshKey(QStringLiteral("s-1"))));
        // The other account's token and stored setting must survive, which shows that the removal
        // is limited to one hash.
        QCOMPARE(m_store->secrets.values.value(AccountManager::accessKey(QStringLiteral("b-2"))),
                 QStringLiteral("acc-2"));
        QVERIFY(!hasSetting(mine));
        QVERIFY(hasSetting(other));
        // No other account is promoted, even though b-2 is still signed in; the active id is
        // simply cleared.
        QVERIFY(!manager().activeAccountId());
        QVERIFY(!manager().activeAccount());
    }

    void signOutOfAnInactiveAccountKeepsTheActiveOne() {
        awaitTask(
            manager().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QString(), QStringLiteral("seller")));
        // The second add makes b-2 active, which leaves s-1 as the inactive account to sign out.
        awaitTask(manager().addAccount(QStringLiteral("b"), QStringLiteral("b-2"), QString(), QStringLiteral("buyer")));
        awaitTask(manager().signOut(QStringLiteral("s-1")));
        QCOMPARE(manager().activeAccountId(), std::optional<QString>(QStringLiteral("b-2")));
        QVERIFY(!manager().accounts().at(0).isLoggedIn);
    }

    // The single-session keys go with the account when they hold one of its tokens (the
    // same text, or a token issued to that hash), and stay when they belong to another.
    void signOutRemovesSingleSessionCopiesOfItsTokens_data() {
        QTest::addColumn<QString>("singleAccess");
        QTest::addColumn<QString>("singleRefresh");
        QTest::addColumn<bool>("accessGone");
        QTest::addColumn<bool>("refreshGone");
        QTest::newRow("same texts") << QStringLiteral("acc-1") << QStringLiteral("ref-1") << true << true;
        // The token names S-1 while the account is s-1, so the match on the subject must ignore
        // case. The token text differs from the saved acc-1, so only the subject can link it to
        // the account.
        QTest::newRow("older token issued to the account")
            << tokenFor(QStringLiteral("S-1")) << QString() << true << false;
        QTest::newRow("another account's tokens")
            << tokenFor(QStringLiteral("b-2")) << QStringLiteral("ref-2") << false << false;
        // Each key is judged by its own value: the access copy matches and goes, while the
        // unrelated refresh text stays.
        QTest::newRow("only the access copy") << QStringLiteral("acc-1") << QStringLiteral("other") << true << false;
    }
    void signOutRemovesSingleSessionCopiesOfItsTokens() {
        QFETCH(QString, singleAccess);
        QFETCH(QString, singleRefresh);
        QFETCH(bool, accessGone);
        QFETCH(bool, refreshGone);
        awaitTask(
            manager().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QString(), QStringLiteral("seller")));
        awaitTask(manager().saveTokens(QStringLiteral("s-1"), QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        // This is a reference to the live map, so the checks after the sign-out see the removals.
        auto &values = m_store->secrets.values;
        // An empty column means the key is absent beforehand, not that it holds an empty text.
        if (!singleAccess.isEmpty()) values.insert(AccountManager::singleSessionAccessKey, singleAccess);
        if (!singleRefresh.isEmpty()) values.insert(AccountManager::singleSessionRefreshKey, singleRefresh);

        awaitTask(manager().signOut(QStringLiteral("s-1")));

        // A key that was never inserted is missing whatever sign-out does, hence the second
        // operand. In the row with the older token, refreshGone is false but singleRefresh is
        // empty, so absence is still expected.
        QCOMPARE(!values.contains(AccountManager::singleSessionAccessKey), accessGone || singleAccess.isEmpty());
        QCOMPARE(!values.contains(AccountManager::singleSessionRefreshKey), refreshGone || singleRefresh.isEmpty());
    }

    void anEmptyOrDanglingStoreReadsAsNoAccounts() {
        awaitTask(manager().init());
        QVERIFY(manager().accounts().isEmpty());
        QVERIFY(!manager().activeAccount());
        auto box = KeyValueStore::instance().openBox(AccountManager::boxName);
        box->put(AccountManager::accountsKey, QString());
        box->put(AccountManager::activeAccountKey, QStringLiteral("gone"));
        QVERIFY(manager().accounts().isEmpty());
        // The active id is returned as stored, without checking it against the list, while
        // activeAccount needs a matching entry and so yields nothing for this hash.
        QCOMPARE(manager().activeAccountId(), std::optional<QString>(QStringLiteral("gone")));
        QVERIFY(!manager().activeAccount());
        // An unreadable list fails every change and is left as it was.
        box->put(AccountManager::accountsKey, QStringLiteral("{\"hashId\":\"x\"}"));
        // The stored text is valid JSON but an object where a list is expected. Looking up the
        // active account tolerates that and finds none, whereas a change throws TypeError.
        QVERIFY(!manager().activeAccount());
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(manager().touchLastLogin(QStringLiteral("x"))));
        QCOMPARE(box->get(AccountManager::accountsKey), std::optional<QString>(QStringLiteral("{\"hashId\":\"x\"}")));
    }

    void addAccountAppendsThenReplacesInPlace() {
        awaitTask(manager().addAccount(QStringLiteral("فروشگاه نور"), QStringLiteral("s-1"), QStringLiteral("1234"),
                                       QStringLiteral("seller")));
        awaitTask(manager().addAccount(QStringLiteral(" رضا "), QStringLiteral("b-2"), QStringLiteral("5678"),
                                       QStringLiteral("buyer")));
        QCOMPARE(manager().accounts().at(1).displayName,
                 QStringLiteral(" رضا ")); // a new entry keeps the name as given
        awaitTask(manager().signOut(QStringLiteral("s-1")));
        awaitTask(manager().switchTo(QStringLiteral("b-2")));
        // With s-1 signed out, b-2 active and the time moved on, the next add has to change the
        // flag, the active id and the stamp for the checks to pass.
        m_clock->advance(std::chrono::hours(3));

        // Signing in again with a placeholder name keeps the stored name and the place.
        awaitTask(
            manager().addAccount(QStringLiteral("کاربر"), QStringLiteral("s-1"), QString(), QStringLiteral("Seller")));
        const QList<LocalAccount> list = manager().accounts();
        QCOMPARE(list.size(), 2);
        const LocalAccount &again = list.at(0);
        QCOMPARE(again.hashId, QStringLiteral("s-1"));
        QCOMPARE(again.displayName, QStringLiteral("فروشگاه نور"));
        // The role is replaced and kept exactly as given, capital letter included.
        QCOMPARE(again.role, QStringLiteral("Seller"));
        // The empty phone overwrites the stored 1234; only the name is protected here, unlike in
        // storeLinkedSession, where an empty phone keeps the old digits.
        QCOMPARE(again.phoneLast4, QString());
        QVERIFY(again.isLoggedIn);
        QCOMPARE(again.lastLoginAt, std::optional<QDateTime>(m_clock->now()));
        QCOMPARE(manager().activeAccountId(), std::optional<QString>(QStringLiteral("s-1")));

        // A real new name wins, trimmed.
        awaitTask(manager().addAccount(QStringLiteral("  مریم "), QStringLiteral("s-1"), QStringLiteral("9999"),
                                       QStringLiteral("seller")));
        QCOMPARE(manager().accounts().at(0).displayName, QStringLiteral("مریم"));
    }

    void storeLinkedSessionNeverSwitches() {
        awaitTask(manager().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QStringLiteral("1234"),
                                       QStringLiteral("seller")));
        awaitTask(manager().storeLinkedSession(QStringLiteral("acc-2"), QString(), QStringLiteral("b-2"),
                                               QStringLiteral("ref-2"), QStringLiteral("buyer")));
        QCOMPARE(manager().activeAccountId(), std::optional<QString>(QStringLiteral("s-1")));
        QCOMPARE(m_store->secrets.values.value(AccountManager::accessKey(QStringLiteral("b-2"))),
                 QStringLiteral("acc-2"));
        QCOMPARE(m_store->secrets.values.value(AccountManager::refreshKey(QStringLiteral("b-2"))),
                 QStringLiteral("ref-2"));
        const LocalAccount linked = manager().accounts().at(1);
        // With no stored entry to fall back on, a newly linked account is listed with an empty
        // name.
        QCOMPARE(linked.displayName, QString());
        QCOMPARE(linked.role, QStringLiteral("buyer"));
        QVERIFY(linked.isLoggedIn);

        // A known account: empty name and phone keep the stored ones; it is signed in again.
        awaitTask(manager().signOut(QStringLiteral("s-1")));
        // Signing out s-1 cleared the active id, so b-2 is made active to show that linking s-1
        // again does not take its place.
        awaitTask(manager().switchTo(QStringLiteral("b-2")));
        m_clock->advance(std::chrono::minutes(5));
        awaitTask(manager().storeLinkedSession(QStringLiteral("acc-1"), QString(), QStringLiteral("s-1"),
                                               QStringLiteral("ref-1"), QStringLiteral("seller")));
        const LocalAccount relinked = manager().accounts().at(0);
        QCOMPARE(relinked.displayName, QStringLiteral("a"));
        QCOMPARE(relinked.phoneLast4, QStringLiteral("1234"));
        QVERIFY(relinked.isLoggedIn);
        QCOMPARE(relinked.lastLoginAt, std::optional<QDateTime>(m_clock->now()));
        QCOMPARE(manager().activeAccountId(), std::optional<QString>(QStringLiteral("b-2")));
    }

    void markAndTouchChangeOnlyKnownAccounts() {
        awaitTask(
            manager().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QString(), QStringLiteral("seller")));
        awaitTask(manager().addAccount(QStringLiteral("b"), QStringLiteral("b-2"), QString(), QStringLiteral("buyer")));
        awaitTask(manager().signOut(QStringLiteral("s-1")));
        // Comparing the raw stored text catches any altered field or order, not just the ones the
        // accessors expose. The dereference relies on the adds above having written the key.
        const QString before =
            *KeyValueStore::instance().openBox(AccountManager::boxName)->get(AccountManager::accountsKey);

        // An unknown hash is ignored without an exception, and the call neither creates an entry
        // nor moves the active id.
        awaitTask(manager().markLoggedIn(QStringLiteral("nobody")));
        awaitTask(manager().touchLastLogin(QStringLiteral("nobody")));
        QCOMPARE(*KeyValueStore::instance().openBox(AccountManager::boxName)->get(AccountManager::accountsKey), before);
        QCOMPARE(manager().activeAccountId(), std::optional<QString>(QStringLiteral("b-2")));

        m_clock->advance(std::chrono::minutes(10));
        // Only the stamp moves, to 10:10; the active account stays as it was.
        awaitTask(manager().touchLastLogin(QStringLiteral("b-2")));
        QCOMPARE(manager().accounts().at(1).lastLoginAt, std::optional<QDateTime>(m_clock->now()));
        QCOMPARE(manager().activeAccountId(), std::optional<QString>(QStringLiteral("b-2")));

        // Unlike touchLastLogin, this also makes the account active, so the active id moves from
        // b-2 to s-1.
        awaitTask(manager().markLoggedIn(QStringLiteral("s-1")));
        QVERIFY(manager().accounts().at(0).isLoggedIn);
        QCOMPARE(manager().accounts().at(0).lastLoginAt, std::optional<QDateTime>(m_clock->now()));
        QCOMPARE(manager().activeAccountId(), std::optional<QString>(QStringLiteral("s-1")));
    }

    void switchingGivesTheCrashReporterTheActiveHash() {
        CrashReporter reporter(nullptr, m_store->secrets.storage());
        // Registered before the first add, because adding an account is already enough to pass its
        // hash to the reporter.
        CrashReporter::setInstance(&reporter);
        awaitTask(
            manager().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QString(), QStringLiteral("seller")));
        QCOMPARE(reporter.userHash(), std::optional<QString>(QStringLiteral("s-1")));
        // Switching does not require the hash to be in the list; it is stored as active and
        // reported all the same.
        awaitTask(manager().switchTo(QStringLiteral("not-listed")));
        QCOMPARE(manager().activeAccountId(), std::optional<QString>(QStringLiteral("not-listed")));
        QCOMPARE(reporter.userHash(), std::optional<QString>(QStringLiteral("not-listed")));
        // Signing out keeps the last active hash on the reports.
        awaitTask(manager().signOut(QStringLiteral("not-listed")));
        QCOMPARE(reporter.userHash(), std::optional<QString>(QStringLiteral("not-listed")));
        CrashReporter::setInstance(nullptr);
    }

    void clearDataRemovesEveryEntryOfTheHash() {
        auto box = KeyValueStore::instance().openBox(AccountManager::boxName);
        // Written straight to the box because addAccount replaces an existing entry, so it could
        // not produce two entries for d. They sit on both sides of k, so removing only the first
        // match would leave two entries instead of one.
        box->put(AccountManager::accountsKey,
                 QStringLiteral("[{\"hashId\":\"d\",\"role\":\"seller\"},{\"hashId\":\"k\",\"role\":\"buyer\"},"
                                "{\"hashId\":\"d\",\"role\":\"buyer\"}]"));
        box->put(AccountManager::activeAccountKey, QStringLiteral("d"));
        awaitTask(manager().saveTokens(QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("r")));
        AppDatabase &db = AccountDatabase::forAccount(QStringLiteral("d"));
        putSetting(db);

        awaitTask(manager().clearData(QStringLiteral("d")));
        QCOMPARE(manager().accounts().size(), 1);
        QCOMPARE(manager().accounts().at(0).hashId, QStringLiteral("k"));
        QVERIFY(!manager().activeAccountId());
        // The two tokens of d were the only secrets saved, so an empty map proves that both keys
        // went.
        QVERIFY(m_store->secrets.values.isEmpty());
        QVERIFY(!hasSetting(db));

        // An unknown hash still empties its database and rewrites the list unchanged.
        AppDatabase &stray = AccountDatabase::forAccount(QStringLiteral("zz"));
        putSetting(stray);
        // Makes a listed account active first, so the last check can show that clearing another
        // hash leaves the active id alone.
        awaitTask(manager().switchTo(QStringLiteral("k")));
        awaitTask(manager().clearData(QStringLiteral("zz")));
        QVERIFY(!hasSetting(stray));
        QCOMPARE(manager().accounts().size(), 1);
        QCOMPARE(manager().activeAccountId(), std::optional<QString>(QStringLiteral("k")));
    }

private:
    // Both objects are owned here and rebuilt by init, so pointers or references into them are
    // valid only within one test.
    std::unique_ptr<AccountStoreFixture> m_store;
    std::unique_ptr<ManualClock> m_clock;
};

// The .moc include below is needed because a Q_OBJECT class is defined in this source file;
// without it the class's generated meta-object code would be missing at link time.
TESSARO_TEST(AccountManagerTest)
#include "account_manager_test.moc"
