/*
 * Checks how the wallet and ledger refresh coordinators pass news of changed data on to a provider
 * container. The wallet coordinator gathers a burst of marks into one delayed invalidation, which
 * a hook records here instead, along with the container it was given. The ledger coordinator
 * raises two generation counters at once for each notification. Both coordinators are singletons
 * that outlive a test, so state is reset around each one, and a container has to be bound before a
 * notification has an effect.
 */
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_refresh_coordinator.h"
#include "core/sync/page_sync.h"
#include "core/wallet/wallet_refresh_coordinator.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

using namespace std::chrono_literals;

class RefreshCoordinatorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_invalidations.clear();
        auto &wallet = WalletRefreshCoordinator::instance();
        wallet.resetForTesting();
        wallet.setInvalidateForTesting([this](ProviderContainer &c) { m_invalidations.append(&c); });
    }
    // The bound container is a local of the test and already destroyed here, so the application's
    // pointer to it must not survive into the next test.
    void cleanup() {
        WalletRefreshCoordinator::instance().resetForTesting();
        AppContainer::instance().container = nullptr;
    }

    void walletBurstEndsInOneInvalidation_data() {
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("expected");
        QTest::newRow("ten calls 100 ms apart") << 10 << 100 << 1;
        QTest::newRow("two calls 600 ms apart") << 2 << 600 << 2;
        QTest::newRow("one call") << 1 << 0 << 1;
    }

    void walletBurstEndsInOneInvalidation() {
        QFETCH(int, calls);
        QFETCH(int, gapMs);
        QFETCH(int, expected);
        ManualClock clock;
        ProviderContainer container;
        auto &wallet = WalletRefreshCoordinator::instance();
        wallet.setContainer(&container);
        for (int i = 0; i < calls; ++i) {
            // Time moves only between calls, so the waits below are measured from the last call.
            if (i > 0) clock.advance(std::chrono::milliseconds(gapMs));
            wallet.notifyWalletMaybeStale();
        }
        // Nothing until 500 ms after the last call.
        clock.advance(499ms);
        // Ten calls 100 ms apart keep restarting the wait, so nothing has fired yet. With two
        // calls 600 ms apart the first fired at 500 ms, which leaves one of the two still to come.
        QCOMPARE(m_invalidations.size(), expected - 1);
        clock.advance(1ms);
        QCOMPARE(m_invalidations.size(), expected);
        QVERIFY(!wallet.isWaiting());
        clock.advance(5000ms);
        QCOMPARE(m_invalidations.size(), expected);
        for (auto *c : m_invalidations) QCOMPARE(c, &container);
    }

    void walletMarksBeforeBindingAreDropped() {
        ManualClock clock;
        auto &wallet = WalletRefreshCoordinator::instance();
        wallet.notifyWalletMaybeStale();
        QVERIFY(!wallet.isWaiting());
        ProviderContainer container;
        wallet.setContainer(&container);
        // Four times the wait passes, so a mark kept for later binding would show up.
        clock.advance(2000ms);
        QVERIFY(m_invalidations.isEmpty());
    }

    void ledgerFlushReachesTheApplicationsContainer() {
        // Before the container exists the flush has nowhere to go.
        LedgerRefreshCoordinator::instance().notifyAfterMutation({7, QStringLiteral("c"), {}, {}});
        ProviderContainer container;
        AppContainer::instance().container = &container;
        // Still 0, so the notification sent before binding was not queued.
        QCOMPARE(container.read(syncGenerationProvider), 0);
        LedgerRefreshCoordinator::instance().notifyAfterMutation({7, QStringLiteral("c"), {}, {}});
        LedgerRefreshCoordinator::instance().notifyAfterMutation();
        QCOMPARE(container.read(syncGenerationProvider), 2);
        QCOMPARE(container.read(dutyInstallmentsGenerationProvider), 2);
    }

private:
    QList<ProviderContainer *> m_invalidations;
};

TESSARO_TEST(RefreshCoordinatorsTest)
#include "refresh_coordinators_test.moc"
