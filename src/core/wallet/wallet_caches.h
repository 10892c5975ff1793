#pragma once

class ProviderContainer;

// Drops the wallet's cached views (overview, balance, screen data and history) so the
// balance is read again when next shown.
void invalidateWalletCaches(ProviderContainer &container);
