/*
 * Makes screens read financial data again after the ledger changed, by dropping cached lists and
 * views and raising counters. A flush first deals with the lists held by the ledger service, then
 * with the views built on them, and raises the counters last, so that whoever reacts to a counter
 * finds the caches already empty. After a fresh pull the flow has two steps: pullLedgerAfresh
 * hands out a cache generation, and flushFinancialCachesAfterPull takes it back to tell whether
 * the pulled lists may stay.
 */
#include "core/sync/financial_cache_flush.h"

#include "core/account/account_scope.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/page_sync.h"

void dropLedgerCaches(ProviderContainer &container) {
    // A service that was never built has nothing cached.
    if (!container.exists(ledgerSyncServiceProvider)) return;
    if (const auto service = container.read(ledgerSyncServiceProvider)) service->invalidateLedgerCache();
}

QCoro::Task<quint64> pullLedgerAfresh(std::shared_ptr<LedgerSyncService> service) {
    if (!service) co_return quint64(0);
    service->invalidateLedgerCache();
    // Read after the drop and before the pull, so that a drop made by someone else while the pull
    // is waiting leaves the service at another generation than the one returned here.
    const quint64 generation = service->ledgerCacheGeneration();
    try {
        co_await service->pullAndMerge();
    } catch (...) {
    }
    // Given back after a failed pull too, so the caller can go on to the flush in either case.
    co_return generation;
}

void flushFinancialCachesAfterPull(ProviderContainer &container, const std::shared_ptr<LedgerSyncService> &pulledBy,
                                   quint64 generation, const FinancialFlushScope &scope) {
    if (pulledBy) pulledBy->invalidateLedgerCacheUnlessOf(generation);
    if (container.exists(ledgerSyncServiceProvider)) {
        const auto service = container.read(ledgerSyncServiceProvider);
        // The container may by now hold another service than the one that pulled. The generation
        // says nothing about that one's lists, so they go unconditionally; the pulling service is
        // skipped here because a plain drop would throw away the lists just fetched.
        if (service && service != pulledBy) service->invalidateLedgerCache();
    }
    flushFinancialViews(container, scope);
}

void invalidateCounterpartyLedgerScope(ProviderContainer &container, const QString &buyerHash,
                                       const QString &sellerHash, int transactionId) {
    const QString buyer = buyerHash.trimmed();
    const QString seller = sellerHash.trimmed();
    if (transactionId > 0) {
        invalidateCachedView(container, CachedView::transactionDetail, CachedViewKey::forTransaction(transactionId));
        // These installments are keyed by transaction and buyer together, so without a buyer hash
        // there is no key to drop.
        if (!buyer.isEmpty())
            invalidateCachedView(container, CachedView::txInstallments,
                                 CachedViewKey::forTransactionAndHash(transactionId, buyer));
    }
    if (!buyer.isEmpty()) {
        const CachedViewKey key = CachedViewKey::forHash(buyer);
        invalidateCachedView(container, CachedView::transactionList, key);
        invalidateCachedView(container, CachedView::counterpartyInstallments, key);
        invalidateCachedView(container, CachedView::contactOutstanding, key);
        invalidateCachedView(container, CachedView::contactDetail, key);
    }
    if (!seller.isEmpty()) {
        const CachedViewKey key = CachedViewKey::forHash(seller);
        invalidateCachedView(container, CachedView::buyerSellerTransactions, key);
        invalidateCachedView(container, CachedView::buyerSellerInstallments, key);
        invalidateCachedView(container, CachedView::contactOutstanding, key);
        invalidateCachedView(container, CachedView::contactDetail, key);
    }
    // Without a key the call covers the view as a whole. These three run even when both hashes are
    // empty and no transaction is given.
    invalidateCachedView(container, CachedView::buyerSellerList);
    invalidateCachedView(container, CachedView::buyerSellerTransactions);
    invalidateCachedView(container, CachedView::buyerSellerInstallments);
}

void flushFinancialCaches(ProviderContainer &container, const FinancialFlushScope &scope) {
    dropLedgerCaches(container);
    flushFinancialViews(container, scope);
}

void flushFinancialViews(ProviderContainer &container, const FinancialFlushScope &scope) {
    QString seller = scope.sellerHash.trimmed();
    QString buyer = scope.buyerHash.trimmed();
    const QString counterparty = scope.counterpartyHash.trimmed();
    // The counterparty only fills gaps: with counterparty "c1", seller "s1" and no buyer, the
    // seller stays "s1" and the buyer becomes "c1". Given alone, it stands for both sides.
    if (!counterparty.isEmpty()) {
        if (seller.isEmpty()) seller = counterparty;
        if (buyer.isEmpty()) buyer = counterparty;
    }
    if (!seller.isEmpty() || !buyer.isEmpty() || scope.transactionId > 0)
        invalidateCounterpartyLedgerScope(container, buyer, seller, scope.transactionId);

    for (const CachedView view :
         {CachedView::contactList, CachedView::contactStream, CachedView::contactOutstanding,
          CachedView::buyerSellerList, CachedView::buyerPendingDeletions, CachedView::buyerAllInstallments,
          CachedView::buyerSellerTransactions, CachedView::buyerSellerInstallments,
          CachedView::counterpartyInstallments, CachedView::contactDetail})
        invalidateCachedView(container, view);
    // With a known transaction, say 42, its detail was already dropped by key above and the
    // details of other transactions stay cached. With 0 nothing tells which detail is stale, so
    // they all go.
    if (scope.transactionId < 1) {
        invalidateCachedView(container, CachedView::transactionDetail);
        invalidateCachedView(container, CachedView::installmentDetail);
    }
    invalidateCachedView(container, CachedView::buyerDashboard);
    invalidateCachedView(container, CachedView::sellerDashboard);
    invalidateCachedView(container, CachedView::txInstallments);
    AccountScope::dropFinancial(container);

    // Raised only after the drops above; raised earlier, a reader woken by the change could pick
    // up a view that is about to be dropped.
    syncGenerationProvider.update(container, [](int value) { return value + 1; });
    bumpDutyInstallmentsGeneration(container);
}

void bumpDutyInstallmentsGeneration(ProviderContainer &container) {
    dutyInstallmentsGenerationProvider.update(container, [](int value) { return value + 1; });
}
