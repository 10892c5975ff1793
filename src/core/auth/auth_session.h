#pragma once

#include "core/account/account_manager.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Whether somebody is signed in on this device, and clearing every trace of a session.
// Reads the application-wide secure storage.
class AuthSession {
public:
    static inline const QString legacyAccessTokenKey = AccountManager::singleSessionAccessKey;
    static inline const QString userRoleKey = QStringLiteral("user_role");
    static inline const QString nidCompleteKey = QStringLiteral("nid_complete");

    // The access token of the active signed-in account, else the single-session token;
    // none when neither holds more than blanks.
    static QCoro::Task<std::optional<QString>> accessToken();
    static QCoro::Task<bool> hasValidSession();
    static QCoro::Task<bool> isFullyAuthenticated();
    // Removes the pending sign-up, the single-session keys and every local account with
    // its tokens and local data.
    static QCoro::Task<void> clearIncompleteSignup();
};
