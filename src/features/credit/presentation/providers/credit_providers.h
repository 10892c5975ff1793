#pragma once

#include "core/providers/provider.h"

#include <variant>

// The user's own credit score data. The credit area gives this entry its data when it
// lands; until then it holds nothing, and an account change invalidates it.
extern Provider<std::monostate> creditDataProvider;
