/*
 * Wires AuthApi to the client of dioProvider, watched so that a replaced client rebuilds the
 * service.
 */
#include "core/auth/auth_providers.h"

#include "core/auth/auth_api.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"

Provider<std::shared_ptr<AuthApi>> authApiProvider("authApiProvider", [](Ref &ref) {
    return std::make_shared<AuthApi>(ref.watch(dioProvider));
});
