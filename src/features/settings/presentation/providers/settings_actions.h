#pragma once

#include "core/account/local_account.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ProviderContainer;

// The settings page's account, data and security flows, after the page's confirmations: each
// does its work on the registry it is given and tells the page what to show and where to go.
// The page drops the outcome when it is gone by then.
namespace SettingsActions {

struct Outcome {
    QString message; // a snack bar; empty for none
    QString goTo;    // a location to go to (replacing the stack); empty for none
    QString push;    // a location to push; empty for none
    bool operator==(const Outcome &) const = default;
};

// The initial text of the display-name dialog: the current name unless it is a placeholder.
QCoro::Task<QString> displayNameDraft(ProviderContainer *container);
// Saves the clamped, trimmed name on the server, then in the account list and the account's
// settings. An empty name does nothing; a failed server call changes nothing locally.
QCoro::Task<Outcome> saveDisplayName(ProviderContainer *container, QString text);

// Deletes the account on the server; only then its local data, tokens and chat secrets.
// The other local account stays. Goes to "/login".
QCoro::Task<Outcome> deleteAccount(ProviderContainer *container);
// Signs the active account out (it stays listed as signed out) and goes to "/login". While
// the active account is held (AccountHold), nothing changes and the message says why. Its
// unsent work is pushed first and what is left put to the user (UnsentWorkGuard): kept,
// nothing changes and nothing is said.
QCoro::Task<Outcome> signOut(ProviderContainer *container);
// Empties the active account's database; accounts, tokens and the PIN stay. Refused with the
// reason while the account is held (a restore writes into the database and then sends it);
// its unsent work passes UnsentWorkGuard first, as for a sign-out.
QCoro::Task<Outcome> clearLocalData(ProviderContainer *container);

// Makes `account` active (again, for the active one), syncs, and goes to its role's home;
// "/login" when the server gives no session for it; when its answer does not come (no
// connection, a 5xx, a page that is not the API's), nothing changes and the message is the
// connection text. While the active account is held, nothing changes and the message says
// why; when the user keeps the active account's unsent work, nothing changes and nothing is
// said.
QCoro::Task<Outcome> switchToAccount(ProviderContainer *container, LocalAccount account);
// Notes the role of the second account and pushes its sign-up; while the active account is
// held, only the message why not.
QCoro::Task<Outcome> startSecondAccount(QString role);

// The biometric switch's stored state for the active account.
QCoro::Task<bool> readBiometricEnabled(ProviderContainer *container);
struct BiometricChange {
    bool enabled = false; // the state after the attempt
    QString message;      // why it stayed off; empty when none
    bool operator==(const BiometricChange &) const = default;
};
// Turns biometric unlock on (with a PIN set, a capable device and a passed prompt) or off.
QCoro::Task<BiometricChange> setBiometricEnabled(ProviderContainer *container, bool on);

// Whether a picked file's name is one of a dossier (".json" or ".tessaro", any case).
bool isDossierFileName(const QString &fileName);
// Imports the dossier bytes into the active account's database; the message to show.
QCoro::Task<QString> importDossier(ProviderContainer *container, QByteArray content);

} // namespace SettingsActions
