#include "core/account/account_switch.h"

#include "core/account/account_hold.h"
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/account/account_work.h"
#include "core/account/local_data_wipe.h"
#include "core/account/unsent_work_guard.h"
#include "core/auth/auth_api.h"
#include "core/auth/auth_providers.h"
#include "core/auth/session_checker.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_profile_providers.h"

#include <QPointer>

namespace {

// Asks the server for the target's tokens with the active account's bearer and stores
// them; false when there is no active account with a token or no usable answer.
QCoro::Task<bool> obtainTokensFor(std::shared_ptr<AuthApi> api, LocalAccount target) {
    AccountManager &manager = AccountManager::instance();
    const std::optional<LocalAccount> active = manager.activeAccount();
    if (!active) co_return false;
    if (!(co_await manager.accessToken(active->hashId))) co_return false;
    try {
        const AuthTokenPair pair = co_await api->switchLinkedAccount(target.hashId, target.role);
        if (pair.accessToken.isEmpty() || !pair.hashId) co_return false;
        const QString role = pair.role.value_or(target.role);
        co_await manager.storeLinkedSession(pair.accessToken, target.displayName, *pair.hashId, pair.refreshToken, role,
                                            target.phoneLast4);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> provisionOne(std::shared_ptr<AuthApi> api, LinkedAccountSummary linked) {
    const AuthTokenPair pair = co_await api->switchLinkedAccount(linked.hashId, linked.role);
    if (pair.accessToken.isEmpty() || !pair.hashId) co_return;
    const QString name = isPlaceholderDisplayName(linked.displayName) ? QString() : linked.displayName;
    const QString role = pair.role.value_or(linked.role);
    co_await AccountManager::instance().storeLinkedSession(pair.accessToken, name, *pair.hashId, pair.refreshToken,
                                                           role);
}

} // namespace

QCoro::Task<AccountSwitchResult> switchLocalAccount(ProviderContainer &ref, LocalAccount target) {
    QPointer<ProviderContainer> container(&ref);
    AccountManager &manager = AccountManager::instance();
    if (AccountHold::refusal()) co_return AccountSwitchResult::stayed;
    co_await manager.init();

    // The account left behind is checked before anything else: its database is emptied by
    // the switch, and by the sign-in page a switch without a session leads to.
    const std::optional<QString> checked = manager.activeAccountId();
    if (checked && *checked != target.hashId) {
        QCoro::Task<bool> asking =
            UnsentWorkGuard::instance().mayLeave(container.data(), AccountLeaving::switchAccount);
        const bool mayLeave = co_await std::move(asking);
        if (!mayLeave) co_return AccountSwitchResult::stayed;
    }

    const std::optional<QString> stored = co_await manager.accessToken(target.hashId);
    if (!stored) {
        if (!container) co_return AccountSwitchResult::noSession;
        std::shared_ptr<AuthApi> api = container->read(authApiProvider);
        QCoro::Task<bool> obtain = obtainTokensFor(api, target);
        const bool obtained = co_await std::move(obtain);
        if (!obtained) co_return AccountSwitchResult::noSession;
    }

    // Work that holds the active account may have begun during the waits above; the
    // previous account is read only now, after the last of them, and must be the one checked.
    if (AccountHold::refusal()) co_return AccountSwitchResult::stayed;
    const std::optional<QString> previous = manager.activeAccountId();
    if (previous && previous != checked) co_return AccountSwitchResult::stayed;
    co_await manager.switchTo(target.hashId);
    if (target.isLoggedIn) {
        co_await manager.touchLastLogin(target.hashId);
    } else {
        co_await manager.markLoggedIn(target.hashId);
    }
    if (previous && *previous != target.hashId) co_await LocalDataWipe::wipeAccount(*previous);
    SessionChecker::reset();
    if (container) invalidateAccountScopedProviders(*container);
    co_return AccountSwitchResult::switched;
}

QCoro::Task<bool> activateLinkedAccount(ProviderContainer &ref, LocalAccount target) {
    QCoro::Task<AccountSwitchResult> switching = switchLocalAccount(ref, std::move(target));
    const AccountSwitchResult result = co_await std::move(switching);
    co_return result == AccountSwitchResult::switched;
}

QCoro::Task<void> provisionLinkedAccountTokens(ProviderContainer &ref) {
    QPointer<ProviderContainer> container(&ref);
    try {
        AccountManager &manager = AccountManager::instance();
        co_await manager.init();
        const std::optional<LocalAccount> active = manager.activeAccount();
        if (!active || !container) co_return;
        // Every request goes with the account active now; the work stops at its next wait
        // once another account is active.
        const AccountWork work(active->hashId);
        if (!(co_await manager.accessToken(active->hashId))) co_return;
        if (!container) co_return;
        work.ensureCurrent();
        std::shared_ptr<UserProfileApi> profileApi = container->read(userProfileApiProvider)->boundTo(work);
        std::shared_ptr<AuthApi> authApi = container->read(authApiProvider)->boundTo(work);
        const QList<LinkedAccountSummary> linkedAccounts = co_await profileApi->fetchLinkedAccounts();
        for (const LinkedAccountSummary &linked : linkedAccounts) {
            work.ensureCurrent();
            if (!isPlaceholderDisplayName(linked.displayName))
                co_await manager.updateDisplayName(linked.hashId, linked.displayName);
            if (linked.hashId == active->hashId) continue;
            if (co_await manager.accessToken(linked.hashId)) continue;
            work.ensureCurrent();
            try {
                co_await provisionOne(authApi, linked);
            } catch (...) {
                // This account stays without tokens until the next run.
            }
        }
        if (container) container->invalidate(accountsListProvider);
    } catch (...) {
        // Provisioning is best effort.
    }
}
