#pragma once

class ProviderContainer;

// Drops the wallet's cached views (overview, balance, screen data and history) so the
// balance is read again when next shown. The wallet's entries join here as they land;
// until then there is nothing cached to drop.
void invalidateWalletCaches(ProviderContainer &container);
