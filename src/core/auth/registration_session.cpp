#include "core/auth/registration_session.h"

QCoro::Task<bool> RegistrationSession::hasValidPendingToken(AppSecretStorage storage) {
    const auto token = co_await storage.read(pendingTokenKey);
    co_return token && !token->isEmpty();
}

QCoro::Task<std::optional<QString>> RegistrationSession::pendingPhone(AppSecretStorage storage) {
    co_return co_await storage.read(pendingPhoneKey);
}

QCoro::Task<std::optional<QString>> RegistrationSession::pendingSecondAccountRole(AppSecretStorage storage) {
    co_return co_await storage.read(secondAccountRoleKey);
}

QCoro::Task<void> RegistrationSession::clearAll(AppSecretStorage storage) {
    co_await storage.remove(pendingTokenKey);
    co_await storage.remove(pendingPhoneKey);
    co_await storage.remove(authFlowKey);
    co_await storage.remove(secondAccountRoleKey);
}
