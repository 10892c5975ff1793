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

QCoro::Task<SyncResult> forcedFullSync(std::shared_ptr<SyncCoordinator> coordinator) {
    co_return co_await coordinator->runFullSync(true);
}

} // namespace

QCoro::Task<void> triggerUserRefreshSync(ProviderContainer *container) {
    const std::shared_ptr<LedgerSyncService> service = container->read(ledgerSyncServiceProvider);
    const quint64 pulled = co_await pullLedgerAfresh(service);
    try {
        std::shared_ptr<SyncCoordinator> coordinator = container->read(syncCoordinatorProvider);
        if (coordinator) co_await withTimeout(forcedFullSync(coordinator), 20s);
    } catch (...) {
    }
    flushFinancialCachesAfterPull(*container, service, pulled);
    invalidateWalletCaches(*container);
}

QCoro::Task<void> refreshUserData(ProviderContainer *container) { co_await triggerUserRefreshSync(container); }

QCoro::Task<void> refreshTransactionScope(ProviderContainer *container, Transaction transaction) {
    const bool isSeller = container->read(activeAccountIsSellerProvider);
    const QString activeHash = container->read(activeAccountHashProvider).value_or(QString());
    const std::shared_ptr<LedgerSyncService> service = container->read(ledgerSyncServiceProvider);
    const quint64 pulled = co_await pullLedgerAfresh(service);
    syncedPageKeys().remove(QStringLiteral("tx.") + QString::number(transaction.id));
    FinancialFlushScope scope;
    scope.transactionId = int(transaction.id);
    scope.sellerHash = isSeller ? activeHash : transaction.counterpartyHash;
    scope.buyerHash = isSeller ? transaction.counterpartyHash : activeHash;
    flushFinancialCachesAfterPull(*container, service, pulled, scope);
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
