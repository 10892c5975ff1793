#include "core/relations/party_search_providers.h"

Provider<std::monostate> partySearchProvider("partySearchProvider", [](Ref &) { return std::monostate(); });
