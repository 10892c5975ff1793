#pragma once

#include "core/providers/provider.h"

#include <memory>

class AuthApi;

// The sign-in endpoints over the shared HTTP client; a new client gives a new instance.
extern Provider<std::shared_ptr<AuthApi>> authApiProvider;
