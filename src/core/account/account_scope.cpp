/*
 * Resets everything that belongs to one account when the active account changes. Entries add their
 * drop functions to one of two process-wide lists, per account or financial. followActiveAccount
 * listens for the store's signal and, when the id really differs, runs the full reset, which ends
 * with the per-account drops and a raised sync generation. The financial list is run only through
 * dropFinancial.
 */
#include "core/account/account_scope.h"

#include "core/account/account_events.h"
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/cached_views.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_era.h"
#include "core/realtime/realtime_notice.h"
#include "core/relations/party_search_providers.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_profile_providers.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/page_sync.h"
#include "core/wallet/wallet_caches.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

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

// Keeps the entry's address, not a copy, so a registered entry must live as long as the lists, as
// one with static storage does.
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
    // An entry registered during this walk is not in the copy and is first dropped by the next
    // call.
    for (const Drop &drop : drops) drop(container);
}

void dropFinancial(ProviderContainer &container) {
    const QList<Drop> drops = registered().financial;
    for (const Drop &drop : drops) drop(container);
}

void followActiveAccount(ProviderContainer &container) {
    // Shared, so the handler can update it from call to call. It starts with the id stored now, so
    // an account already active at start causes no reset; if the box is not open yet it starts as
    // none, and the first signal with an id counts as a change.
    auto seen = std::make_shared<std::optional<QString>>(AccountManager::instance().activeAccountId());
    QPointer<ProviderContainer> guard(&container);
    // With the container as context object, Qt ends the connection when the container is
    // destroyed.
    QObject::connect(&AccountEvents::instance(), &AccountEvents::activeAccountChanged, &container, [guard, seen] {
        const std::optional<QString> now = AccountManager::instance().activeAccountId();
        // A repeated signal for the same id stops here, while going from "a" to none or to "b"
        // passes. The new id is noted before the reset, so a signal raised during the reset
        // compares against it.
        if (!guard || now == *seen) return;
        *seen = now;
        invalidateAccountScopedProviders(*guard);
    });
}

} // namespace AccountScope

StateProvider<bool> accountSwitchingProvider("accountSwitchingProvider", [](Ref &) { return false; });

// Must bear being run twice for one switch: on a followed container the signal from switchTo runs
// it first, and switchLocalAccount calls it again after the previous account's database is wiped,
// so that state is read afresh.
void invalidateAccountScopedProviders(ProviderContainer &ref) {
    // What is read again below starts without the last account's values.
    startProviderEra(ref);
    // Raised before the entries are invalidated, so whatever is rebuilt during the reset already
    // sees the switch under way.
    accountSwitchingProvider.set(ref, true);
    ref.invalidate(appDatabaseProvider);
    ref.invalidate(activeAccountProvider);
    ref.invalidate(accountsListProvider);
    ref.invalidate(activeUserHashProvider);
    ref.invalidate(myProfileProvider);
    ref.invalidate(currentDisplayNameProvider);
    ref.invalidate(currentRoleLabelProvider);
    counterpartyDisplayNameProvider.invalidateAll(ref);
    ref.invalidate(realtimeNoticeProvider);
    ref.invalidate(chatAccessTokenProvider);
    // The lists a walk of the relations and the pages' one automatic sync belong to the
    // account that made them.
    UserRelationsApi::invalidateAllCache();
    syncedPageKeys().clear();
    // Every cached view holds one account's data.
    for (int view = int(CachedView::contactList); view <= int(CachedView::walletHistory); ++view)
        invalidateCachedView(ref, CachedView(view));
    invalidateWalletCaches(ref);
    ref.invalidate(partySearchProvider);
    ref.invalidate(myRelationStatsProvider);
    AccountScope::dropPerAccount(ref);
    // Comes last: a list that reads again on the new number, say 5 after 4, must find the caches
    // above already dropped.
    syncGenerationProvider.update(ref, [](int value) { return value + 1; });
}
