// The UI kit sending through a client bound to an account: nothing to name.
#include "core/account/account_work.h"
inline std::shared_ptr<HttpClient> sampleClient(ProviderContainer &c) { return AccountWork::ofActive().client(c); }
