#include "core/account/account_scope.h"

#include "core/account/account_providers.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/cached_views.h"
#include "core/providers/provider_container.h"
#include "core/sync/page_sync.h"
#include "core/wallet/wallet_caches.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/credit/presentation/providers/credit_providers.h"
#include "features/user/presentation/providers/party_search_providers.h"
#include "features/user/presentation/providers/relation_providers.h"
#include "features/user/presentation/providers/user_profile_providers.h"

StateProvider<bool> accountSwitchingProvider("accountSwitchingProvider", [](Ref &) { return false; });

void invalidateAccountScopedProviders(ProviderContainer &ref) {
    accountSwitchingProvider.set(ref, true);
    ref.invalidate(appDatabaseProvider);
    ref.invalidate(activeAccountProvider);
    ref.invalidate(accountsListProvider);
    ref.invalidate(activeUserHashProvider);
    ref.invalidate(myProfileProvider);
    ref.invalidate(currentDisplayNameProvider);
    ref.invalidate(chatAccessTokenProvider);
    invalidateCachedView(ref, CachedView::contactList);
    invalidateCachedView(ref, CachedView::contactStream);
    invalidateCachedView(ref, CachedView::sellerDashboard);
    invalidateCachedView(ref, CachedView::buyerDashboard);
    invalidateWalletCaches(ref);
    ref.invalidate(partySearchProvider);
    ref.invalidate(myRelationStatsProvider);
    ref.invalidate(creditDataProvider);
    ref.invalidate(chatRoomsProvider);
    invalidateCachedView(ref, CachedView::remoteProductList);
    invalidateCachedView(ref, CachedView::pickerProductSearch);
    syncGenerationProvider.update(ref, [](int value) { return value + 1; });
}
