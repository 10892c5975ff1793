/*
 * Refreshes ledger-based data at the user's request or after one transaction changed. Both paths
 * pull the ledger first and flush the financial caches last, handing the flush the same service
 * and the value the pull returned. The broad path puts a forced full sync between the two and
 * flushes without a scope; the narrow path limits the flush to one transaction and its two
 * parties. Control can leave at each await, so the container is tested again before its next use.
 */
#include "core/sync/user_refresh.h"

#include "core/account/account_providers.h"
#include "core/async/with_timeout.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/financial_cache_flush.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/page_sync.h"
#include "core/sync/sync_coordinator.h"
#include "core/wallet/wallet_caches.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {

// The coordinator is taken by value, so the coroutine frame shares its ownership for as long as
// the sync runs.
QCoro::Task<SyncResult> forcedFullSync(std::shared_ptr<SyncCoordinator> coordinator) {
    co_return co_await coordinator->runFullSync(true);
}

} // namespace

// The refreshes below outlive their caller: the container they were asked for may be gone
// (the application torn down, a test's next run) by the time the pull answers, and then
// there is nothing left to flush.
QCoro::Task<void> triggerUserRefreshSync(ProviderContainer *registry) {
    const QPointer<ProviderContainer> container(registry);
    if (!container) co_return;
    const std::shared_ptr<LedgerSyncService> service = container->read(ledgerSyncServiceProvider);
    const quint64 pulled = co_await pullLedgerAfresh(service);
    if (!container) co_return;
    // A failed or timed-out sync must not end the refresh, because the flush below still has to
    // follow the earlier ledger pull.
    try {
        std::shared_ptr<SyncCoordinator> coordinator = container->read(syncCoordinatorProvider);
        if (coordinator) co_await withTimeout(forcedFullSync(coordinator), 20s);
    } catch (...) {
    }
    if (!container) co_return;
    flushFinancialCachesAfterPull(*container, service, pulled);
    invalidateWalletCaches(*container);
}

QCoro::Task<void> refreshUserData(ProviderContainer *container) { co_await triggerUserRefreshSync(container); }

QCoro::Task<void> refreshTransactionScope(ProviderContainer *registry, Transaction transaction) {
    const QPointer<ProviderContainer> container(registry);
    if (!container) co_return;
    const bool isSeller = container->read(activeAccountIsSellerProvider);
    const QString activeHash = container->read(activeAccountHashProvider).value_or(QString());
    const std::shared_ptr<LedgerSyncService> service = container->read(ledgerSyncServiceProvider);
    const quint64 pulled = co_await pullLedgerAfresh(service);
    if (!container) co_return;
    // For transaction 42 the key is "tx.42"; it has to match the key the page itself uses.
    syncedPageKeys().remove(QStringLiteral("tx.") + QString::number(transaction.id));
    FinancialFlushScope scope;
    scope.transactionId = int(transaction.id);
    // Seller S active with counterparty B, and buyer B active with counterparty S, both give
    // seller S and buyer B. Without an active hash, the active side is left empty.
    scope.sellerHash = isSeller ? activeHash : transaction.counterpartyHash;
    scope.buyerHash = isSeller ? transaction.counterpartyHash : activeHash;
    flushFinancialCachesAfterPull(*container, service, pulled, scope);
}

QCoro::Task<void> refreshAfterTransactionDeletion(ProviderContainer *registry, Transaction transaction) {
    // The guard is taken before the await, since the raw pointer may dangle afterwards.
    const QPointer<ProviderContainer> container(registry);
    co_await refreshTransactionScope(registry, std::move(transaction));
    if (!container) co_return;
    invalidateCachedView(*container, CachedView::contactStream);
    bumpDutyInstallmentsGeneration(*container);
}

QString walletBuyerHashFor(const Transaction &transaction, const std::optional<QString> &activeHash, bool isSeller) {
    // A present but empty hash counts as none, so such a buyer account falls back to the
    // counterparty, as a seller does.
    if (!isSeller && activeHash && !activeHash->isEmpty()) return *activeHash;
    return transaction.counterpartyHash;
}
