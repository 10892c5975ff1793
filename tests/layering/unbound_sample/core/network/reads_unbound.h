// Core reaches the client unbound: nothing to name.
#include "core/network/unbound_http_client.h"
inline std::shared_ptr<HttpClient> sampleClient(ProviderContainer &c) { return c.read(dioProvider); }
