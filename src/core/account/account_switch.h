#pragma once

#include "core/account/local_account.h"

#include <QCoro/QCoroTask>

class ProviderContainer;

// Makes another local account the active one. Without a stored access token for it, its
// tokens are first obtained from the server with the active account's token (nothing
// changes when that fails). Then: active, signed in, the previous account's database
// emptied (its entry and tokens stay), the session check forgotten and every
// account-scoped state holder reset. True when `target` is now the active account; false
// too, with nothing changed, while the active account is held (AccountHold::refusal says
// why), also when the hold began during the waits for the tokens.
QCoro::Task<bool> activateLinkedAccount(ProviderContainer &ref, LocalAccount target);

// Obtains tokens for the other accounts of the signed-in person that have none on this
// device, one after another, and refreshes their names. Never fails.
QCoro::Task<void> provisionLinkedAccountTokens(ProviderContainer &ref);
