#pragma once

#include "core/providers/provider.h"

#include <memory>

class UserProfileApi;

// The UserProfileApi over the shared HTTP client.
extern Provider<std::shared_ptr<UserProfileApi>> userProfileApiProvider;
