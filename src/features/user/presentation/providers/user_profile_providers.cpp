/*
 * Defines a provider whose callback builds the profile API on the HTTP client obtained from
 * dioProvider.
 */
#include "features/user/presentation/providers/user_profile_providers.h"

#include "core/providers/core_providers.h"
#include "features/user/data/user_profile_api.h"

Provider<std::shared_ptr<UserProfileApi>> userProfileApiProvider(
    "userProfileApiProvider", [](Ref &ref) { return std::make_shared<UserProfileApi>(ref.watch(dioProvider)); });
