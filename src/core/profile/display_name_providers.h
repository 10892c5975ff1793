#pragma once

#include "core/profile/counterparty_display_name.h"
#include "core/providers/provider.h"

#include <QString>

// The signed-in user's display name: the server profile's name (stored for later), else
// the name stored in the account's settings, else the local account's name, else
// "کاربر". Computed again when the active account or its database changes.
extern FutureProvider<QString> currentDisplayNameProvider;
// "فروشنده", "خریدار" or "تسارو" for the active account's role.
extern FutureProvider<QString> currentRoleLabelProvider;

// The counterparty's role as stored with a cached name: the opposite of the signed-in
// account's ("buyer" for a seller, else "seller").
QString counterpartyRoleForActiveAccount();

// A counterparty's name through the application's registry (AppContainer).
QCoro::Task<CounterpartyDisplayResult> resolveCounterpartyDisplayResult(QString key, bool counterpartyIsSeller);
QCoro::Task<QString> resolveCounterpartyDisplayName(QString key, bool counterpartyIsSeller);

// One entry per request, computed once and kept while the registry keeps it.
extern FutureProviderFamily<CounterpartyDisplayResult, CounterpartyNameRequest> counterpartyDisplayNameProvider;
