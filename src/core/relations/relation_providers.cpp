/*
 * Provides the relations API over the shared HTTP client and the user's relation counts loaded
 * through it; watching passes a new client on to both.
 */
#include "core/relations/relation_providers.h"

#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/relations/user_relations_api.h"

Provider<std::shared_ptr<UserRelationsApi>> userRelationsApiProvider("userRelationsApiProvider", [](Ref &ref) {
    return std::make_shared<UserRelationsApi>(ref.watch(dioProvider));
});

namespace {

// The coroutine's own shared pointer keeps the API alive until the request ends.
QCoro::Task<std::optional<UserRelationStats>> loadStats(std::shared_ptr<UserRelationsApi> api) {
    co_return co_await api->fetchMyStats();
}

} // namespace

FutureProvider<std::optional<UserRelationStats>> myRelationStatsProvider("myRelationStatsProvider", [](Ref &ref) {
    return loadStats(ref.watch(userRelationsApiProvider));
});
