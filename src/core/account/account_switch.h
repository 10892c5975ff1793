#pragma once

#include "core/account/local_account.h"

#include <QCoro/QCoroTask>

class ProviderContainer;

// How a switch to another local account ended.
enum class AccountSwitchResult {
    switched,  // the target is the active account now
    stayed,    // nothing changed: the active account is held (AccountHold::refusal says why),
               // or its unsent work was kept (UnsentWorkGuard: the user cancelled, or it could
               // not be asked)
    noSession, // the server gave no session for the target; nothing changed
    offline,   // the server's answer for the target's session was not had (no connection, a
               // time-out, a 5xx, a page that is not the API's); nothing changed, the user
               // stays signed in where he is
};

// Makes another local account the active one. Without a stored access token for the target,
// its tokens are first obtained from the server with the active account's token and stored
// beside it (nothing else changes when that fails, and nothing is asked: noSession on the
// server's refusal, offline when its answer did not come or was not the API's). Only a switch
// that can go then passes UnsentWorkGuard for the account it leaves (its unsent transactions
// pushed, what is left put to the user; kept: stayed, the target's tokens staying stored).
// Then: active, signed in, the previous account's database emptied (its entry and
// tokens stay), the session check forgotten and every account-scoped state
// holder reset. Stays, with nothing changed, while the active account is held, also when the
// hold began during the waits, and when another account became active during them.
QCoro::Task<AccountSwitchResult> switchLocalAccount(ProviderContainer &ref, LocalAccount target);
// The same; true when `target` is now the active account.
QCoro::Task<bool> activateLinkedAccount(ProviderContainer &ref, LocalAccount target);

// Obtains tokens for the other accounts of the signed-in person that have none on this
// device, one after another, and refreshes their names. Never fails.
QCoro::Task<void> provisionLinkedAccountTokens(ProviderContainer &ref);
