#pragma once

#include "core/providers/provider.h"
#include "core/relations/user_relations_api.h"

#include <memory>
#include <optional>

// A UserRelationsApi over the shared HTTP client; a new client gives a new instance (all
// instances share the relations cache).
extern Provider<std::shared_ptr<UserRelationsApi>> userRelationsApiProvider;
// The signed-in user's relation counts (none when the request fails).
extern FutureProvider<std::optional<UserRelationStats>> myRelationStatsProvider;
