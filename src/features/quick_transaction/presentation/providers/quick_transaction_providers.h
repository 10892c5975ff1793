#pragma once

#include "core/providers/provider.h"

#include <memory>

class QuickTransactionApi;

// The quick record client over the application's HTTP client; rebuilt with it.
extern Provider<std::shared_ptr<QuickTransactionApi>> quickTransactionApiProvider;
