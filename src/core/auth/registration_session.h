#pragma once

#include "core/storage/app_secret_storage.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The secure keys of a sign-up under way, between the login page, the one-time code, the
// role selection and the profile setup. Every operation works on the storage it is given.
class RegistrationSession {
public:
    static inline const QString pendingTokenKey = QStringLiteral("tessaro_pending_registration_token");
    static inline const QString pendingPhoneKey = QStringLiteral("tessaro_pending_registration_phone");
    static inline const QString authFlowKey = QStringLiteral("tessaro_auth_flow");
    static inline const QString secondAccountRoleKey = QStringLiteral("tessaro_second_account_role");

    // "signup" when either flag is set, else "login".
    static QCoro::Task<void> setAuthFlow(AppSecretStorage storage, bool signup, bool secondAccount);
    static QCoro::Task<bool> isSignupFlow(AppSecretStorage storage);
    static QCoro::Task<void> clearAuthFlow(AppSecretStorage storage);

    // Writes the registration token, then the phone it was issued for.
    static QCoro::Task<void> savePendingRegistration(AppSecretStorage storage, QString phone, QString token);
    // True when a non-empty pending registration token is stored.
    static QCoro::Task<bool> hasValidPendingToken(AppSecretStorage storage);
    static QCoro::Task<std::optional<QString>> pendingPhone(AppSecretStorage storage);
    // Deletes the token only; the phone stays.
    static QCoro::Task<void> clearPendingToken(AppSecretStorage storage);

    static QCoro::Task<void> setSecondAccountRole(AppSecretStorage storage, QString role);
    static QCoro::Task<std::optional<QString>> pendingSecondAccountRole(AppSecretStorage storage);
    static QCoro::Task<void> clearSecondAccountRole(AppSecretStorage storage);

    // Deletes the pending token, the pending phone, the auth flow and the second-account role.
    static QCoro::Task<void> clearAll(AppSecretStorage storage);
    // clearAll, then `go("/login")`.
    static QCoro::Task<void> leaveOtpFlow(AppSecretStorage storage, std::function<void(QString)> go);
};
