#include "features/credit/presentation/providers/credit_providers.h"

#include "core/account/account_scope.h"

Provider<std::monostate> creditDataProvider("creditDataProvider", [](Ref &) { return std::monostate(); });
// A score belongs to the account that asked for it.
[[maybe_unused]] static const bool creditDataScoped = AccountScope::registerPerAccount(creditDataProvider);
