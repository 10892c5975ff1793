#include "core/auth/auth_session.h"

#include "core/account/account_manager.h"
#include "core/auth/registration_session.h"
#include "core/storage/app_secret_storage.h"

QCoro::Task<std::optional<QString>> AuthSession::accessToken() {
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    const auto active = accounts.activeAccount();
    if (active && active->isLoggedIn) {
        const auto token = co_await accounts.accessToken(active->hashId);
        if (token && !token->trimmed().isEmpty()) co_return token;
    }
    const auto legacy = co_await kAppSecureStorage().read(legacyAccessTokenKey);
    if (legacy && !legacy->trimmed().isEmpty()) co_return legacy;
    co_return std::nullopt;
}

QCoro::Task<bool> AuthSession::hasValidSession() {
    const auto token = co_await accessToken();
    co_return token.has_value();
}

QCoro::Task<bool> AuthSession::isFullyAuthenticated() { co_return co_await hasValidSession(); }

QCoro::Task<void> AuthSession::clearIncompleteSignup() {
    const AppSecretStorage storage = kAppSecureStorage();
    co_await RegistrationSession::clearAll(storage);
    co_await storage.remove(legacyAccessTokenKey);
    co_await storage.remove(userRoleKey);
    co_await storage.remove(nidCompleteKey);
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    co_await accounts.clearAllData();
}
