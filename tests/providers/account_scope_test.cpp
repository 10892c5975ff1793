/*
 * Shows which cached provider entries are dropped when the account changes and which when the
 * financial caches are flushed. Entries register themselves with AccountScope, and the tests count
 * how often each one is built. A container keeps a built value until it is dropped, so a count of
 * 2 after two reads means that the entry was dropped between them.
 */
#include "core/account/account_manager.h"
#include "core/account/account_scope.h"
#include "core/providers/provider.h"
#include "core/sync/financial_cache_flush.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

int perAccountBuilds = 0;
int financialBuilds = 0;
int unregisteredBuilds = 0;

// Entries defined the way a feature defines its own: core is never told their names.
Provider<int> perAccountEntry("testPerAccountEntry", [](Ref &) { return ++perAccountBuilds; });
Provider<int> financialEntry("testFinancialEntry", [](Ref &) { return ++financialBuilds; });
Provider<int> unregisteredEntry("testUnregisteredEntry", [](Ref &) { return ++unregisteredBuilds; });

// Registers while the program's static objects are set up. The entries stand above these lines
// because objects in one source file are initialised in order, and each must exist before it is
// registered. The bool is there just to make the call run.
[[maybe_unused]] const bool perAccountRegistered = AccountScope::registerPerAccount(perAccountEntry);
[[maybe_unused]] const bool financialRegistered = AccountScope::registerFinancial(financialEntry);

} // namespace

class AccountScopeTest : public QObject {
    Q_OBJECT

private slots:
    // The counters are shared by all tests, so they start from zero each time; the registrations
    // stay.
    void init() { perAccountBuilds = financialBuilds = unregisteredBuilds = 0; }

    void accountSwitchDropsWhatRegisteredForIt() {
        ProviderContainer container;
        container.read(perAccountEntry);
        container.read(financialEntry);
        container.read(unregisteredEntry);

        invalidateAccountScopedProviders(container);
        container.read(perAccountEntry);
        container.read(financialEntry);
        container.read(unregisteredEntry);

        // Only the entry registered per account is built again. The financial one is left alone,
        // as is the one that registered for nothing.
        QCOMPARE(perAccountBuilds, 2);
        QCOMPARE(financialBuilds, 1);
        QCOMPARE(unregisteredBuilds, 1);
    }

    void financialFlushDropsWhatRegisteredForIt() {
        ProviderContainer container;
        container.read(perAccountEntry);
        container.read(financialEntry);
        container.read(unregisteredEntry);

        flushFinancialCaches(container);
        container.read(perAccountEntry);
        container.read(financialEntry);
        container.read(unregisteredEntry);

        // The reverse of the account switch: the financial entry is rebuilt and the per-account
        // one keeps its value.
        QCOMPARE(perAccountBuilds, 1);
        QCOMPARE(financialBuilds, 2);
        QCOMPARE(unregisteredBuilds, 1);
    }

    // Every road that changes the active account resets the followed container: a sign-in,
    // a switch, a sign-out; a clearing that leaves it as it was does not.
    void everyChangeOfTheActiveAccountDropsTheFollowedEntries() {
        AccountStoreFixture store;
        store.emptyAccountsBox();
        AccountManager &manager = AccountManager::instance();
        ProviderContainer container;
        // From here on the container follows the manager by itself, with no call to
        // invalidateAccountScopedProviders. The read that follows is build 1, and adding A makes
        // the next read build 2.
        AccountScope::followActiveAccount(container);
        container.read(perAccountEntry);
        awaitTask(manager.addAccount(QStringLiteral("الف"), QStringLiteral("A"), QString(), QStringLiteral("seller")));
        container.read(perAccountEntry);
        QCOMPARE(perAccountBuilds, 2);
        awaitTask(manager.addAccount(QStringLiteral("ب"), QStringLiteral("B"), QString(), QStringLiteral("buyer")));
        awaitTask(manager.switchTo(QStringLiteral("B"))); // already active: nothing changes
        container.read(perAccountEntry);
        QCOMPARE(perAccountBuilds, 3);
        awaitTask(manager.signOut(QStringLiteral("B")));
        container.read(perAccountEntry);
        QCOMPARE(perAccountBuilds, 4);
        awaitTask(manager.clearAllData()); // none was active
        container.read(perAccountEntry);
        QCOMPARE(perAccountBuilds, 4);
        QVERIFY(container.read(accountSwitchingProvider));
    }

    void aDropRegisteredAsAFunctionRunsOnBothOccasions() {
        // Static, so that the registered functions can use it without a capture and it still
        // exists when they run after this test has returned.
        static int calls = 0;
        calls = 0;
        // A static initialiser runs once per process, so running the test again doesn't register
        // the functions twice. The second registration is reached only if the first returns true.
        static const bool once = AccountScope::registerPerAccount([](ProviderContainer &) { ++calls; }) &&
                                 AccountScope::registerFinancial([](ProviderContainer &) { ++calls; });
        QVERIFY(once);
        ProviderContainer container;
        invalidateAccountScopedProviders(container);
        flushFinancialCaches(container);
        // One call from the account switch and one from the flush.
        QCOMPARE(calls, 2);
    }
};

TESSARO_TEST(AccountScopeTest)
#include "account_scope_test.moc"
