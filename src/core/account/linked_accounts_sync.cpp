/*
 * Fetches the linked accounts' names, stores them in the account list, then has tokens provisioned
 * and the registry entries that depend on either built again. It runs only with an open store and
 * an active account, and swallows every failure.
 */
#include "core/account/linked_accounts_sync.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_switch.h"
#include "core/profile/display_name_providers.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_profile_providers.h"

#include <QPointer>

QCoro::Task<void> syncLinkedAccounts(ProviderContainer &ref) {
    // The registry may be destroyed during a wait, so the pointer is tested again after the waits
    // before it is used.
    QPointer<ProviderContainer> container(&ref);
    try {
        AccountManager &manager = AccountManager::instance();
        // Without opening the box: nothing to do before the store is ready.
        if (!manager.isOpen() || !manager.activeAccount()) co_return;
        std::shared_ptr<UserProfileApi> api = container->read(userProfileApiProvider);
        const QList<LinkedAccountSummary> linkedAccounts = co_await api->fetchLinkedAccounts();
        // If an update throws, names already stored stay, but the invalidations below are skipped.
        for (const LinkedAccountSummary &linked : linkedAccounts) {
            // A placeholder from the server must not overwrite the name stored here.
            if (!isPlaceholderDisplayName(linked.displayName))
                co_await manager.updateDisplayName(linked.hashId, linked.displayName);
        }
        if (!container) co_return;
        container->invalidate(accountsListProvider);
        co_await provisionLinkedAccountTokens(*container);
        if (!container) co_return;
        container->invalidate(myProfileProvider);
        container->invalidate(currentDisplayNameProvider);
    } catch (...) {
        // Best effort: the names are refreshed on the next load.
    }
}
