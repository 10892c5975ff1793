#pragma once

#include "core/providers/provider.h"
#include "core/relations/user_profile_api.h"

#include <memory>
#include <optional>

// The UserProfileApi over the shared HTTP client.
extern Provider<std::shared_ptr<UserProfileApi>> userProfileApiProvider;
// The active account's server profile: none without an active account hash, else
// fetchMyProfile(). Read again when the active account changes or the entry is invalidated.
extern FutureProvider<std::optional<UserProfile>> myProfileProvider;
