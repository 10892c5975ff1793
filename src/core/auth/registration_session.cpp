/*
 * Carries the state of a sign-up from one step to the next as separate entries in the storage
 * passed in. The class keeps nothing in memory, so a later step sees what an earlier one wrote
 * only when both use the same storage. The storage and texts are taken by value, which keeps them
 * alive in the coroutine while it is suspended.
 */
#include "core/auth/registration_session.h"

QCoro::Task<void> RegistrationSession::setAuthFlow(AppSecretStorage storage, bool signup, bool secondAccount) {
    co_await storage.write(authFlowKey, signup || secondAccount ? QStringLiteral("signup") : QStringLiteral("login"));
}

QCoro::Task<bool> RegistrationSession::isSignupFlow(AppSecretStorage storage) {
    const auto flow = co_await storage.read(authFlowKey);
    // A missing entry compares unequal, so no stored flow counts as a login.
    co_return flow == QStringLiteral("signup");
}

QCoro::Task<void> RegistrationSession::clearAuthFlow(AppSecretStorage storage) { co_await storage.remove(authFlowKey); }

QCoro::Task<void> RegistrationSession::savePendingRegistration(AppSecretStorage storage, QString phone, QString token) {
    co_await storage.write(pendingTokenKey, token);
    co_await storage.write(pendingPhoneKey, phone);
}

QCoro::Task<bool> RegistrationSession::hasValidPendingToken(AppSecretStorage storage) {
    const auto token = co_await storage.read(pendingTokenKey);
    // Looks only for presence; neither the token's content nor the phone is checked.
    co_return token && !token->isEmpty();
}

QCoro::Task<std::optional<QString>> RegistrationSession::pendingPhone(AppSecretStorage storage) {
    co_return co_await storage.read(pendingPhoneKey);
}

QCoro::Task<void> RegistrationSession::clearPendingToken(AppSecretStorage storage) {
    co_await storage.remove(pendingTokenKey);
}

QCoro::Task<void> RegistrationSession::setSecondAccountRole(AppSecretStorage storage, QString role) {
    co_await storage.write(secondAccountRoleKey, role);
}

QCoro::Task<std::optional<QString>> RegistrationSession::pendingSecondAccountRole(AppSecretStorage storage) {
    co_return co_await storage.read(secondAccountRoleKey);
}

QCoro::Task<void> RegistrationSession::clearSecondAccountRole(AppSecretStorage storage) {
    co_await storage.remove(secondAccountRoleKey);
}

QCoro::Task<void> RegistrationSession::clearAll(AppSecretStorage storage) {
    // A key added to this class for the sign-up must be removed here too, or it outlives the flow.
    co_await storage.remove(pendingTokenKey);
    co_await storage.remove(pendingPhoneKey);
    co_await storage.remove(authFlowKey);
    co_await storage.remove(secondAccountRoleKey);
}

QCoro::Task<void> RegistrationSession::leaveOtpFlow(AppSecretStorage storage, std::function<void(QString)> go) {
    // The keys are gone before the callback runs, so the page it opens finds no leftover flow. An
    // empty callback is skipped.
    co_await clearAll(storage);
    if (go) go(QStringLiteral("/login"));
}
