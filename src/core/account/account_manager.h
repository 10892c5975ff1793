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
class AccountManager {
public:
    static AccountManager &instance();

    static inline const QString boxName = QStringLiteral("tessaro_accounts");
    static inline const QString accountsKey = QStringLiteral("accounts_json");
    static inline const QString activeAccountKey = QStringLiteral("active_account_id");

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
    QCoro::Task<void> switchTo(QString hashId);
    // Stores a new display name (trimmed) for the first local account with this hash id;
    // an account that is not stored locally is left alone. Callers refuse placeholders.
    QCoro::Task<void> updateDisplayName(QString hashId, QString displayName);
    // Signs one account out and keeps it listed: empties its database, deletes its two
    // token keys, marks it signed out and, when it is the active account, leaves no
    // account active.
    QCoro::Task<void> signOut(QString hashId);
    // Deletes every account's tokens, wipes their local data and clears the box.
    QCoro::Task<void> clearAllData();

    static QString accessKey(const QString &hashId) { return QStringLiteral("tessaro_access_") + hashId; }
    static QString refreshKey(const QString &hashId) { return QStringLiteral("tessaro_refresh_") + hashId; }

    // Forgets the opened box (the key-value store's home changed, or a test starts afresh).
    void closeForTesting() { m_box.reset(); }

private:
    AccountManager() = default;
    const AppSecretStorage &storage() const;

    std::shared_ptr<KeyValueBox> m_box;
};
