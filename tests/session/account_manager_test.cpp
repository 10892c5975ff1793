#include "core/account/account_database.h"
#include "core/account/account_manager.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

AccountManager &manager() { return AccountManager::instance(); }

void putSetting(AppDatabase &db) { awaitTask(UserSettingsDao(db).set(QStringLiteral("k"), QStringLiteral("v"))); }
bool hasSetting(AppDatabase &db) { return awaitTask(UserSettingsDao(db).get(QStringLiteral("k"))).has_value(); }

// An unsigned token whose payload is {"sub": subject}.
QString tokenFor(const QString &subject) {
    const QByteArray payload = QByteArray("{\"sub\":\"") + subject.toUtf8() + "\"}";
    return QStringLiteral("e30.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".sig");
}

} // namespace

class AccountManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_store = std::make_unique<AccountStoreFixture>();
        QVERIFY(m_store->isValid());
        m_store->emptyAccountsBox();
        m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 3, 20), QTime(10, 0), Qt::LocalTime));
    }
    void cleanup() {
        m_clock.reset();
        m_store.reset();
    }

    void signOutOfTheActiveAccountKeepsItListedSignedOut() {
        awaitTask(manager().addAccount(QStringLiteral("مریم"), QStringLiteral("s-1"), QStringLiteral("1234"), QStringLiteral("seller")));
        awaitTask(manager().addAccount(QStringLiteral("رضا"), QStringLiteral("b-2"), QStringLiteral("5678"), QStringLiteral("buyer")));
        awaitTask(manager().saveTokens(QStringLiteral("s-1"), QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        awaitTask(manager().saveTokens(QStringLiteral("b-2"), QStringLiteral("acc-2"), QStringLiteral("ref-2")));
        awaitTask(manager().switchTo(QStringLiteral("s-1")));
        AppDatabase &mine = AccountDatabase::forAccount(QStringLiteral("s-1"));
        AppDatabase &other = AccountDatabase::forAccount(QStringLiteral("b-2"));
        putSetting(mine);
        putSetting(other);

        awaitTask(manager().signOut(QStringLiteral("s-1")));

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
        QCOMPARE(m_store->secrets.values.value(AccountManager::accessKey(QStringLiteral("b-2"))), QStringLiteral("acc-2"));
        QVERIFY(!hasSetting(mine));
        QVERIFY(hasSetting(other));
        QVERIFY(!manager().activeAccountId());
        QVERIFY(!manager().activeAccount());
    }

    void signOutOfAnInactiveAccountKeepsTheActiveOne() {
        awaitTask(manager().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QString(), QStringLiteral("seller")));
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
        QTest::newRow("older token issued to the account") << tokenFor(QStringLiteral("S-1")) << QString() << true << false;
        QTest::newRow("another account's tokens") << tokenFor(QStringLiteral("b-2")) << QStringLiteral("ref-2") << false << false;
        QTest::newRow("only the access copy") << QStringLiteral("acc-1") << QStringLiteral("other") << true << false;
    }
    void signOutRemovesSingleSessionCopiesOfItsTokens() {
        QFETCH(QString, singleAccess);
        QFETCH(QString, singleRefresh);
        QFETCH(bool, accessGone);
        QFETCH(bool, refreshGone);
        awaitTask(manager().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QString(), QStringLiteral("seller")));
        awaitTask(manager().saveTokens(QStringLiteral("s-1"), QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        auto &values = m_store->secrets.values;
        if (!singleAccess.isEmpty()) values.insert(AccountManager::singleSessionAccessKey, singleAccess);
        if (!singleRefresh.isEmpty()) values.insert(AccountManager::singleSessionRefreshKey, singleRefresh);

        awaitTask(manager().signOut(QStringLiteral("s-1")));

        QCOMPARE(!values.contains(AccountManager::singleSessionAccessKey), accessGone || singleAccess.isEmpty());
        QCOMPARE(!values.contains(AccountManager::singleSessionRefreshKey), refreshGone || singleRefresh.isEmpty());
    }

private:
    std::unique_ptr<AccountStoreFixture> m_store;
    std::unique_ptr<ManualClock> m_clock;
};

TESSARO_TEST(AccountManagerTest)
#include "account_manager_test.moc"
