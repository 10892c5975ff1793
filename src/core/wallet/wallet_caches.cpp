/*
 * Invalidates the four wallet views one by one in the given container; a new cached wallet view
 * must be added here.
 */
#include "core/wallet/wallet_caches.h"

#include "core/providers/cached_views.h"

void invalidateWalletCaches(ProviderContainer &container) {
    invalidateCachedView(container, CachedView::walletOverview);
    invalidateCachedView(container, CachedView::walletBalance);
    invalidateCachedView(container, CachedView::walletData);
    invalidateCachedView(container, CachedView::walletHistory);
}
