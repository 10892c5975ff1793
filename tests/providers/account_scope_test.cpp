#include "core/account/account_scope.h"
#include "core/providers/provider.h"
#include "core/sync/financial_cache_flush.h"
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

[[maybe_unused]] const bool perAccountRegistered = AccountScope::registerPerAccount(perAccountEntry);
[[maybe_unused]] const bool financialRegistered = AccountScope::registerFinancial(financialEntry);

} // namespace

class AccountScopeTest : public QObject {
    Q_OBJECT

private slots:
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

        QCOMPARE(perAccountBuilds, 1);
        QCOMPARE(financialBuilds, 2);
        QCOMPARE(unregisteredBuilds, 1);
    }

    void aDropRegisteredAsAFunctionRunsOnBothOccasions() {
        static int calls = 0;
        calls = 0;
        static const bool once = AccountScope::registerPerAccount([](ProviderContainer &) { ++calls; }) &&
                                 AccountScope::registerFinancial([](ProviderContainer &) { ++calls; });
        QVERIFY(once);
        ProviderContainer container;
        invalidateAccountScopedProviders(container);
        flushFinancialCaches(container);
        QCOMPARE(calls, 2);
    }
};

TESSARO_TEST(AccountScopeTest)
#include "account_scope_test.moc"
