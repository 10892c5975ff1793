/*
 * Works out display names and role labels for the signed-in user and for counterparties. Each
 * provider's builder collects what it needs from the registry and hands it to a coroutine by
 * value, so the coroutine does not need the Ref once it has suspended. Where building a network
 * service is wrapped in a try, a failure leaves a null pointer, which removes one source of names
 * instead of failing the lookup. Counterparty requests end in the five-argument resolver, with the
 * role taken from AccountManager.
 */
#include "core/profile/display_name_providers.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/profile/account_identity.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/app_container.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_profile_providers.h"
#include "core/relations/user_relations_api.h"

namespace {

QCoro::Task<QString> computeDisplayName(std::optional<QString> hashId, AppDatabase *database,
                                        std::shared_ptr<UserProfileApi> profileApi) {
    // Without an active account the default is returned before the network or the database is
    // touched.
    if (!hashId || hashId->isEmpty()) co_return QStringLiteral("کاربر");
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    const auto active = accounts.activeAccount();

    std::optional<QString> fromServer;
    try {
        if (profileApi) {
            const auto profile = co_await profileApi->fetchMyProfile();
            // A placeholder from the server counts as no answer, so "user 12" cannot replace a
            // good name stored earlier.
            if (profile && !isPlaceholderDisplayName(profile->displayName)) fromServer = profile->displayName.trimmed();
        }
    } catch (...) {
        // Offline or refused: fall back to what is stored.
    }
    if (fromServer) {
        try {
            // Both stores get the name for later runs without a connection. If the first update
            // throws, the second is skipped, and the server's name is still returned.
            if (active) co_await accounts.updateDisplayName(active->hashId, *fromServer);
            co_await persistUserDisplayName(database, *fromServer);
        } catch (...) {
        }
        co_return *fromServer;
    }

    if (const auto cached = co_await readCachedDisplayName(database)) co_return *cached;

    // Last source: the name is also copied to the stored settings, so that the next run finds it
    // one step earlier.
    if (active && !isPlaceholderDisplayName(active->displayName)) {
        const QString name = active->displayName.trimmed();
        co_await persistUserDisplayName(database, name);
        co_return name;
    }
    co_return QStringLiteral("کاربر");
}

QCoro::Task<QString> computeRoleLabel(QCoro::Task<std::optional<LocalAccount>> activeAccount) {
    std::optional<LocalAccount> resolved;
    try {
        resolved = co_await std::move(activeAccount);
    } catch (...) {
    }
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    QString role;
    // The manager's current role wins; the awaited account counts only when that role is empty. A
    // failed await therefore does not prevent a label.
    if (const auto active = accounts.activeAccount()) role = active->role;
    if (role.isEmpty() && resolved) role = resolved->role;
    co_return roleLabelForRole(role);
}

} // namespace

FutureProvider<QString> currentDisplayNameProvider("currentDisplayNameProvider", [](Ref &ref) {
    // Watched, so switching accounts computes the name again. The profile API below is only read,
    // so a new API object alone does not.
    auto hashId = ref.watch(activeAccountHashProvider);
    AppDatabase *database = ref.watch(appDatabaseProvider);
    std::shared_ptr<UserProfileApi> profileApi;
    try {
        profileApi = ref.read(userProfileApiProvider);
    } catch (...) {
    }
    return computeDisplayName(hashId, database, profileApi);
});

FutureProvider<QString> currentRoleLabelProvider("currentRoleLabelProvider", [](Ref &ref) {
    return computeRoleLabel(activeAccountProvider.watchFuture(ref));
});

QString counterpartyRoleForActiveAccount() {
    // With no active account the answer is "seller", the same as for a buyer's account.
    const auto account = AccountManager::instance().activeAccount();
    return account && account->role == QStringLiteral("seller") ? QStringLiteral("buyer") : QStringLiteral("seller");
}

QCoro::Task<CounterpartyDisplayResult> resolveCounterpartyDisplayResult(QString key, bool counterpartyIsSeller) {
    ProviderContainer *container = AppContainer::instance().container;
    // Until start-up has set the registry there is nothing to look in, so the generic label is
    // returned.
    if (!container) co_return CounterpartyDisplayResult::fallback(counterpartyIsSeller);
    AppDatabase *database = container->read(appDatabaseProvider);
    std::shared_ptr<UserRelationsApi> relations;
    try {
        relations = container->read(userRelationsApiProvider);
    } catch (...) {
    }
    co_return co_await resolveCounterpartyDisplayResult(database, relations, key, counterpartyIsSeller,
                                                        counterpartyRoleForActiveAccount());
}

QCoro::Task<QString> resolveCounterpartyDisplayName(QString key, bool counterpartyIsSeller) {
    // Drops isDeleted: a caller that must tell a deleted account from a real name needs the full
    // result.
    const auto result = co_await resolveCounterpartyDisplayResult(std::move(key), counterpartyIsSeller);
    co_return result.name;
}

namespace {

QCoro::Task<CounterpartyDisplayResult> resolveForRequest(AppDatabase *database,
                                                         std::shared_ptr<UserRelationsApi> relations,
                                                         CounterpartyNameRequest request) {
    co_return co_await resolveCounterpartyDisplayResult(
        database, std::move(relations), request.key, request.counterpartyIsSeller, counterpartyRoleForActiveAccount());
}

} // namespace

FutureProviderFamily<CounterpartyDisplayResult, CounterpartyNameRequest> counterpartyDisplayNameProvider(
    "counterpartyDisplayNameProvider", [](Ref &ref, const CounterpartyNameRequest &request) {
        // Read, not watched: each request is computed once for the registry's lifetime.
        AppDatabase *database = ref.read(appDatabaseProvider);
        std::shared_ptr<UserRelationsApi> relations = ref.read(userRelationsApiProvider);
        return resolveForRequest(database, relations, request);
    });
