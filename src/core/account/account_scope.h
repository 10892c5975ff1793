#pragma once

#include "core/providers/provider.h"

class ProviderContainer;

// True from the first reset of the account-scoped state until the buyer home has its
// dashboard again (it sets this back).
extern StateProvider<bool> accountSwitchingProvider;

// Makes every state holder that belongs to one account start again: sets
// accountSwitchingProvider, invalidates the account-scoped entries and raises the sync
// generation by one so every watching list reads again.
void invalidateAccountScopedProviders(ProviderContainer &ref);
