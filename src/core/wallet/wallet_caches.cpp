#include "core/wallet/wallet_caches.h"

#include "core/providers/provider_container.h"

void invalidateWalletCaches(ProviderContainer &container) { Q_UNUSED(container); }
