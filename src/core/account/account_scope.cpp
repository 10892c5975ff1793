#include "core/account/account_scope.h"

#include "core/account/account_providers.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/cached_views.h"
#include "core/providers/provider_container.h"
#include "core/relations/party_search_providers.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_profile_providers.h"
#include "core/sync/page_sync.h"
#include "core/wallet/wallet_caches.h"

#include <QList>

namespace {

struct Registered {
    QList<AccountScope::Drop> perAccount;
    QList<AccountScope::Drop> financial;
};

// Built on first use: entries register from static initialisers in any order of files.
Registered &registered() {
    static Registered lists;
    return lists;
}

AccountScope::Drop dropEntry(const ProviderBase &entry) {
    const ProviderBase *pointer = &entry;
    return [pointer](ProviderContainer &container) { container.invalidate(*pointer); };
}

} // namespace

namespace AccountScope {

bool registerPerAccount(const ProviderBase &entry) { return registerPerAccount(dropEntry(entry)); }

bool registerPerAccount(Drop drop) {
    registered().perAccount.append(std::move(drop));
    return true;
}

bool registerFinancial(const ProviderBase &entry) { return registerFinancial(dropEntry(entry)); }

bool registerFinancial(Drop drop) {
    registered().financial.append(std::move(drop));
    return true;
}

void dropPerAccount(ProviderContainer &container) {
    // A copy: a drop may build code that registers more.
    const QList<Drop> drops = registered().perAccount;
    for (const Drop &drop : drops) drop(container);
}

void dropFinancial(ProviderContainer &container) {
    const QList<Drop> drops = registered().financial;
    for (const Drop &drop : drops) drop(container);
}

} // namespace AccountScope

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
    AccountScope::dropPerAccount(ref);
    invalidateCachedView(ref, CachedView::remoteProductList);
    invalidateCachedView(ref, CachedView::pickerProductSearch);
    syncGenerationProvider.update(ref, [](int value) { return value + 1; });
}
