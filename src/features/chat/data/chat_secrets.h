#pragma once

#include <QString>

#include <QCoro/QCoroTask>

// Removes every chat secret of a user from this device: the Signal state (identity, prekeys,
// sessions, peer trust and counters, the "sig_" keys), the older scheme's key seed, and the
// user's texts in the local message box. The hash is normalised as the chat stores it.
// Used when the account is deleted; signing out keeps them.
QCoro::Task<void> removeUserChatSecrets(QString userHash);
