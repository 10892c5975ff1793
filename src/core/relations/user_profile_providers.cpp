/*
 * Builds the profile service on the shared client and the active account's profile on that
 * service, with an empty account hash treated like a missing one.
 */
#include "core/relations/user_profile_providers.h"

#include "core/account/account_providers.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/relations/user_profile_api.h"

namespace {

// Takes the pointer by value so that the coroutine frame owns the service until the fetch has
// ended.
QCoro::Task<std::optional<UserProfile>> fetchProfile(std::shared_ptr<UserProfileApi> api) {
    co_return co_await api->fetchMyProfile();
}

QCoro::Task<std::optional<UserProfile>> noProfile() { co_return std::nullopt; }

} // namespace

Provider<std::shared_ptr<UserProfileApi>> userProfileApiProvider("userProfileApiProvider", [](Ref &ref) {
    return std::make_shared<UserProfileApi>(ref.watch(dioProvider));
});

FutureProvider<std::optional<UserProfile>> myProfileProvider("myProfileProvider", [](Ref &ref) {
    const std::optional<QString> hashId = ref.watch(activeAccountHashProvider);
    if (!hashId || hashId->isEmpty()) return noProfile();
    return fetchProfile(ref.read(userProfileApiProvider));
});
