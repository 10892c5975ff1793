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

using namespace std::chrono_literals;

namespace {

// Drops the active service's lists and pulls the ledger again; failures are ignored. Gives
// the service's cache generation right after the drop.
QCoro::Task<quint64> pullLedgerQuietly(std::shared_ptr<LedgerSyncService> service) {
    if (!service) co_return quint64(0);
    service->invalidateLedgerCache();
    const quint64 generation = service->ledgerCacheGeneration();
    try {
        co_await service->pullAndMerge();
    } catch (...) {
    }
    co_return generation;
}

// Flushes the financial views after a pull. What the service caches came with that pull
// unless something dropped it since: it stays, so the screens reading again do not fetch
// and map the whole ledger a second time.
void flushAfterPull(ProviderContainer &container, const std::shared_ptr<LedgerSyncService> &service, quint64 pulled,
                    const FinancialFlushScope &scope = {}) {
    if (service) service->invalidateLedgerCacheUnlessOf(pulled);
    flushFinancialViews(container, scope);
}

QCoro::Task<SyncResult> forcedFullSync(std::shared_ptr<SyncCoordinator> coordinator) {
    co_return co_await coordinator->runFullSync(true);
}

} // namespace

QCoro::Task<void> triggerUserRefreshSync(ProviderContainer *container) {
    const std::shared_ptr<LedgerSyncService> service = container->read(ledgerSyncServiceProvider);
    const quint64 pulled = co_await pullLedgerQuietly(service);
    try {
        std::shared_ptr<SyncCoordinator> coordinator = container->read(syncCoordinatorProvider);
        if (coordinator) co_await withTimeout(forcedFullSync(coordinator), 20s);
    } catch (...) {
    }
    flushAfterPull(*container, service, pulled);
    invalidateWalletCaches(*container);
}

QCoro::Task<void> refreshUserData(ProviderContainer *container) { co_await triggerUserRefreshSync(container); }

QCoro::Task<void> refreshTransactionScope(ProviderContainer *container, Transaction transaction) {
    const bool isSeller = container->read(activeAccountIsSellerProvider);
    const QString activeHash = container->read(activeAccountHashProvider).value_or(QString());
    const std::shared_ptr<LedgerSyncService> service = container->read(ledgerSyncServiceProvider);
    const quint64 pulled = co_await pullLedgerQuietly(service);
    syncedPageKeys().remove(QStringLiteral("tx.") + QString::number(transaction.id));
    FinancialFlushScope scope;
    scope.transactionId = int(transaction.id);
    scope.sellerHash = isSeller ? activeHash : transaction.counterpartyHash;
    scope.buyerHash = isSeller ? transaction.counterpartyHash : activeHash;
    flushAfterPull(*container, service, pulled, scope);
}

QCoro::Task<void> refreshAfterTransactionDeletion(ProviderContainer *container, Transaction transaction) {
    co_await refreshTransactionScope(container, std::move(transaction));
    invalidateCachedView(*container, CachedView::contactStream);
    bumpDutyInstallmentsGeneration(*container);
}

QString walletBuyerHashFor(const Transaction &transaction, const std::optional<QString> &activeHash, bool isSeller) {
    if (!isSeller && activeHash && !activeHash->isEmpty()) return *activeHash;
    return transaction.counterpartyHash;
}
