// Feature code that reaches the shared HTTP client unbound: the check names both lines.
#include "core/network/unbound_http_client.h"
inline std::shared_ptr<HttpClient> sampleClient(ProviderContainer &c) { return c.read(dioProvider); }
