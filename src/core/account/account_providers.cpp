/*
 * Turns the account store into registry entries that depend on one another. One load of the active
 * account feeds the hash and the seller flag, and the hash in turn feeds the database, the chat's
 * hash and the access token, so invalidating the load reaches them all. The account list watches
 * nothing and is read again only when it is invalidated itself.
 */
#include "core/account/account_providers.h"

#include "core/account/account_database.h"
#include "core/account/account_manager.h"
#include "core/auth/auth_session.h"
#include "core/database/app_database_pool.h"

namespace {

QCoro::Task<std::optional<LocalAccount>> loadActiveAccount() {
    co_await AccountManager::instance().init();
    co_return AccountManager::instance().activeAccount();
}

// Lets the error of an unreadable list through, whereas loadActiveAccount answers none in that
// case.
QCoro::Task<QList<LocalAccount>> loadAccounts() {
    co_await AccountManager::instance().init();
    co_return AccountManager::instance().accounts();
}

QCoro::Task<std::optional<QString>> signedInAccessToken() { co_return co_await AuthSession::accessToken(); }

} // namespace

FutureProvider<std::optional<LocalAccount>> activeAccountProvider("activeAccountProvider",
                                                                  [](Ref &) { return loadActiveAccount(); });

Provider<std::optional<QString>> activeAccountHashProvider("activeAccountHashProvider",
                                                           [](Ref &ref) -> std::optional<QString> {
                                                               const auto account = ref.watch(activeAccountProvider);
                                                               // There are two layers here: hasValue() tells
                                                               // whether a load has delivered a result, and the
                                                               // inner optional whether that result is an account.
                                                               if (account.hasError() || !account.hasValue() ||
                                                                   !*account.value())
                                                                   return std::nullopt;
                                                               const QString hashId = (*account.value())->hashId;
                                                               // An empty hash counts as no account, so
                                                               // appDatabaseProvider opens the prelogin database
                                                               // instead of asking for one with an empty name.
                                                               if (hashId.isEmpty()) return std::nullopt;
                                                               return hashId;
                                                           });

Provider<bool> activeAccountIsSellerProvider("activeAccountIsSellerProvider", [](Ref &ref) {
    const auto account = ref.watch(activeAccountProvider);
    // False also covers "not loaded yet" and "no account", so it does not prove that the user has
    // another role.
    if (account.hasError() || !account.hasValue() || !*account.value()) return false;
    return (*account.value())->role == QStringLiteral("seller");
});

FutureProvider<QList<LocalAccount>> accountsListProvider("accountsListProvider", [](Ref &) { return loadAccounts(); });

Provider<AppDatabase *> appDatabaseProvider("appDatabaseProvider", [](Ref &ref) -> AppDatabase * {
    const auto hashId = ref.watch(activeAccountHashProvider);
    if (!hashId) return &AppDatabasePool::open(AppDatabasePool::preloginName());
    return &AccountDatabase::forAccount(*hashId);
});

Provider<std::optional<QString>> activeUserHashProvider("activeUserHashProvider",
                                                        [](Ref &ref) { return ref.watch(activeAccountHashProvider); });

FutureProvider<std::optional<QString>> chatAccessTokenProvider("chatAccessTokenProvider", [](Ref &ref) {
    // The value is not used; watching it makes this entry run again when the hash changes. The
    // token itself comes from AuthSession.
    ref.watch(activeAccountHashProvider);
    return signedInAccessToken();
});
