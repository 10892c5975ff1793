#include "features/credit/presentation/providers/credit_providers.h"

Provider<std::monostate> creditDataProvider("creditDataProvider", [](Ref &) { return std::monostate(); });
