#pragma once

#include "core/providers/provider.h"

#include <memory>

class DioClient;
class HttpClient;

// Core only (the layering test names any include of this header outside src/core/): the
// application's shared HTTP client and its builder, unbound to any account. A request made
// through it goes out as whichever account is active when it starts, so a flow that waits
// between requests could send its later ones under another account's token. Everything
// else reaches the network through a client bound to an account: AccountWork::client().
extern Provider<std::shared_ptr<DioClient>> dioClientProvider;
extern Provider<std::shared_ptr<HttpClient>> dioProvider;
