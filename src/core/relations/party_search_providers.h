#pragma once

#include "core/providers/provider.h"

#include <variant>

// The party search state. The party search gives this entry its state when it lands;
// until then it holds nothing, and an account change invalidates it.
extern Provider<std::monostate> partySearchProvider;
