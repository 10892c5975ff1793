#pragma once

#include "core/auth/auth_providers.h"
#include "core/providers/provider.h"

#include <memory>

class IdentityApi;

// The identity checks over the shared HTTP client; a new client gives a new instance.
extern Provider<std::shared_ptr<IdentityApi>> identityApiProvider;
