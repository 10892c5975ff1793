#pragma once

#include "core/account/local_account.h"
#include "core/providers/provider.h"

#include <optional>

class AppDatabase;

// The active account as registry entries; every entry that watches them is built again
// when the active account changes.

// AccountManager.init, then the active account (or none).
extern FutureProvider<std::optional<LocalAccount>> activeAccountProvider;
// The active account's hash id; none while no account is active, before the first load,
// after a failed load and for an empty hash id. While the account reloads, the previous
// account's value stays.
extern Provider<std::optional<QString>> activeAccountHashProvider;
// True when the loaded active account's role is exactly "seller".
extern Provider<bool> activeAccountIsSellerProvider;
// AccountManager.init, then every local account in the store's order.
extern FutureProvider<QList<LocalAccount>> accountsListProvider;
// The active account's database, or "tessaro_prelogin" without an active account. The
// databases live in the pool for the whole process.
extern Provider<AppDatabase *> appDatabaseProvider;
// The active account's hash as the chat and the realtime service see it; none without an
// active account.
extern Provider<std::optional<QString>> activeUserHashProvider;
// The signed-in account's access token, or none; read again when the active account changes.
extern FutureProvider<std::optional<QString>> chatAccessTokenProvider;
