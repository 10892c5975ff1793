/*
 * Builds a shared IdentityApi on the client that AccountWork::ofEntry obtains through the same ref
 * the provider is built with.
 */
#include "features/auth/presentation/providers/auth_providers.h"

#include "core/account/account_work.h"
#include "core/providers/core_providers.h"
#include "features/auth/data/identity_api.h"

Provider<std::shared_ptr<IdentityApi>> identityApiProvider("identityApiProvider", [](Ref &ref) {
    return std::make_shared<IdentityApi>(AccountWork::ofEntry(ref).client(ref));
});
