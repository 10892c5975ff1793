#pragma once

#include "core/account/local_account.h"
#include "core/storage/app_secret_storage.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class KeyValueBox;

// The process-wide store of local accounts: the list and the active account's id in the
// key-value box "tessaro_accounts", each account's tokens in the secure storage under
// "tessaro_access_<hashId>" and "tessaro_refresh_<hashId>".
//
// Every change of the list reads the whole list, changes it and writes the whole JSON array
// back; accounts are found by exact equality of their hash id.
class AccountManager {
public:
    static AccountManager &instance();

    static inline const QString boxName = QStringLiteral("tessaro_accounts");
    static inline const QString accountsKey = QStringLiteral("accounts_json");
    static inline const QString activeAccountKey = QStringLiteral("active_account_id");

    // The single-session token keys, used while no account is active.
    static inline const QString singleSessionAccessKey = QStringLiteral("tessaro_access_token");
    static inline const QString singleSessionRefreshKey = QStringLiteral("tessaro_refresh_token");

    // Opens the box once; later calls return at once.
    QCoro::Task<void> init();
    bool isOpen() const { return m_box != nullptr; }

    // The stored list; empty while the box is not open. Throws when the stored list cannot
    // be read (not a JSON list, or an entry without a text hashId or role).
    QList<LocalAccount> accounts() const;
    std::optional<QString> activeAccountId() const;
    // The active account; none when no id is set, none matches or the list is unreadable.
    std::optional<LocalAccount> activeAccount() const;

    QCoro::Task<std::optional<QString>> accessToken(QString hashId) const;
    QCoro::Task<std::optional<QString>> refreshToken(QString hashId) const;
    QCoro::Task<void> saveTokens(QString hashId, QString accessToken, QString refreshToken);

    // Records a fresh sign-in on this device (signed in, last sign-in now) and makes the
    // account active. A known account keeps its place; its name is the better of the new
    // and the stored one (placeholders lose), role and phone digits come from this call.
    QCoro::Task<void> addAccount(QString displayName, QString hashId, QString phoneLast4, QString role);
    // Makes the account active (whether or not it is listed) and gives its hash to the
    // crash reporter.
    QCoro::Task<void> switchTo(QString hashId);
    // A listed account: signed in, last sign-in now, active. Unknown: nothing.
    QCoro::Task<void> markLoggedIn(QString hashId);
    // A listed account: last sign-in now. Unknown: nothing.
    QCoro::Task<void> touchLastLogin(QString hashId);
    // Stores a new display name (trimmed) for the first local account with this hash id;
    // an account that is not stored locally is left alone. Callers refuse placeholders.
    QCoro::Task<void> updateDisplayName(QString hashId, QString displayName);
    // Stores the tokens and the entry of another account of the same person, signed in and
    // stamped now, without changing the active account. For a listed account an empty name
    // or phone keeps the stored one.
    QCoro::Task<void> storeLinkedSession(QString accessToken, QString displayName, QString hashId, QString refreshToken,
                                         QString role, QString phoneLast4 = {});
    // Signs one account out: empties its database, deletes its tokens (the single-session
    // keys too when they hold one of its tokens), keeps it listed as signed out, and leaves
    // no account active when it was the active one.
    QCoro::Task<void> signOut(QString hashId);
    // Removes one account (every entry of that hash) with its tokens and local data.
    QCoro::Task<void> clearData(QString hashId);
    // Deletes every account's tokens, wipes their local data and clears the box.
    QCoro::Task<void> clearAllData();

    static QString accessKey(const QString &hashId) { return QStringLiteral("tessaro_access_") + hashId; }
    static QString refreshKey(const QString &hashId) { return QStringLiteral("tessaro_refresh_") + hashId; }

    // Forgets the opened box (the key-value store's home changed, or a test starts afresh).
    void closeForTesting() { m_box.reset(); }

private:
    AccountManager() = default;
    const AppSecretStorage &storage() const;
    void saveAccounts(const QList<LocalAccount> &list);
    void forgetActiveIf(const QString &hashId);
    // Deletes a single-session key when it holds a token of this account.
    QCoro::Task<void> removeSingleSessionCopy(QString key, QString hashId, QStringList accountTokens);

    std::shared_ptr<KeyValueBox> m_box;
};
