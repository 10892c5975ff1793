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
#include "core/network/network_error.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_profile_providers.h"

#include <QPointer>

namespace {

// How asking the server for the target's tokens ended.
enum class TokenFetch {
    obtained, // stored for the target
    refused,  // the server gave no session for the target
    failed,   // no answer to go by: nothing is known of the target's session
};

// Whether a failed switch request is the server's refusal: the API's own JSON answer refusing
// it (400, 403, 404), or a 401 on which the token stage ended the active account's session
// (it signs the account out when the server refuses its refresh or the repeated request).
// A 401 that reaches here with that session still standing came after a renewal that failed
// for a network reason. A page that is not the API's (a proxy's or a firewall's HTML, no
// JSON body), a 5xx, a time-out or a lost answer refuses nothing.
bool refusesSwitch(const std::exception_ptr &failure, const QString &active) {
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkError &error) {
        const std::optional<int> status = error.statusCode();
        if (status == 401) return AccountManager::instance().activeAccountId() != active;
        if (status != 400 && status != 403 && status != 404) return false;
        return error.responseData().isObject();
    } catch (...) {
    }
    return false;
}

// Asks the server for the target's tokens with the active account's bearer and stores them.
// Refused also when there is no active account with a token, or the answer holds no session.
QCoro::Task<TokenFetch> obtainTokensFor(std::shared_ptr<AuthApi> api, LocalAccount target) {
    AccountManager &manager = AccountManager::instance();
    const std::optional<LocalAccount> active = manager.activeAccount();
    if (!active) co_return TokenFetch::refused;
    if (!(co_await manager.accessToken(active->hashId))) co_return TokenFetch::refused;
    AuthTokenPair pair;
    std::exception_ptr failure;
    try {
        pair = co_await api->switchLinkedAccount(target.hashId, target.role);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return refusesSwitch(failure, active->hashId) ? TokenFetch::refused : TokenFetch::failed;
    if (pair.accessToken.isEmpty() || !pair.hashId) co_return TokenFetch::refused;
    try {
        const QString role = pair.role.value_or(target.role);
        co_await manager.storeLinkedSession(pair.accessToken, target.displayName, *pair.hashId, pair.refreshToken, role,
                                            target.phoneLast4);
    } catch (...) {
        co_return TokenFetch::refused;
    }
    co_return TokenFetch::obtained;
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

    const std::optional<QString> checked = manager.activeAccountId();

    // The switch first learns that it can go: the target's session, from the server when none
    // is stored (it is issued beside the active one, which stays as it is). A switch that
    // cannot go asks nothing and lets nothing go: without the server's word the user stays
    // where he is, signed in, with all his unsent work; on its refusal the sign-in page, which
    // asks for itself before it empties anything, opens.
    const std::optional<QString> stored = co_await manager.accessToken(target.hashId);
    if (!stored) {
        if (!container) co_return AccountSwitchResult::noSession;
        std::shared_ptr<AuthApi> api = container->read(authApiProvider);
        QCoro::Task<TokenFetch> obtain = obtainTokensFor(api, target);
        const TokenFetch fetched = co_await std::move(obtain);
        if (fetched == TokenFetch::failed) co_return AccountSwitchResult::offline;
        if (fetched == TokenFetch::refused) co_return AccountSwitchResult::noSession;
    }

    // Only then is the account left behind checked: the switch empties its database, so its
    // unsent work is pushed and what is left put to the user, and what he lets go leaves for
    // a switch that goes. A hold or another account active by now stays, asking nothing.
    if (AccountHold::refusal()) co_return AccountSwitchResult::stayed;
    if (manager.activeAccountId() != checked) co_return AccountSwitchResult::stayed;
    if (checked && *checked != target.hashId) {
        QCoro::Task<bool> asking = UnsentWorkGuard::instance().mayLeave(
            container.data(), AccountLeaving::switchAccount, {}, [] { return !AccountHold::refusal().has_value(); });
        const bool mayLeave = co_await std::move(asking);
        if (!mayLeave) co_return AccountSwitchResult::stayed;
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
