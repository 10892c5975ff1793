#pragma once

#include "core/providers/provider.h"

#include <functional>

class ProviderBase;
class ProviderContainer;

// Entries that hold one account's data register themselves here where they are defined, so
// the account switch and the financial flush drop them without naming them. Registration
// returns true, for use in a static initialiser beside the entry.
namespace AccountScope {

using Drop = std::function<void(ProviderContainer &)>;

// Dropped on every change of the active account.
bool registerPerAccount(const ProviderBase &entry);
bool registerPerAccount(Drop drop);
// Dropped by every financial flush (a saved, confirmed or removed transaction or payment).
bool registerFinancial(const ProviderBase &entry);
bool registerFinancial(Drop drop);

// Invalidates every registered entry of that kind, in the order they registered.
void dropPerAccount(ProviderContainer &container);
void dropFinancial(ProviderContainer &container);

// From now on every change of the stored active account (a sign-in, a sign-out, a switch,
// the sign-in page clearing every account, a forced sign-out) resets `container`'s
// account-scoped state at once, whichever road led there; for as long as the container lives.
void followActiveAccount(ProviderContainer &container);

} // namespace AccountScope

// True from the first reset of the account-scoped state until the buyer home has its
// dashboard again (it sets this back).
extern StateProvider<bool> accountSwitchingProvider;

// Makes every state holder that belongs to one account start again: sets
// accountSwitchingProvider, invalidates the account-scoped entries and every cached view,
// forgets the relations lists and the pages' automatic syncs of the process, and raises the
// sync generation by one so every watching list reads again.
void invalidateAccountScopedProviders(ProviderContainer &ref);
