// The core-only header of the unbound client may hand it out: nothing to name.
#pragma once
std::shared_ptr<HttpClient> unboundClient();
