#pragma once

#include "core/storage/app_secret_storage.h"

#include <QCoro/QCoroTask>

#include <optional>

// The secure keys of a sign-up under way, between the login page, the one-time code, the
// role selection and the profile setup.
class RegistrationSession {
public:
    static inline const QString pendingTokenKey = QStringLiteral("tessaro_pending_registration_token");
    static inline const QString pendingPhoneKey = QStringLiteral("tessaro_pending_registration_phone");
    static inline const QString authFlowKey = QStringLiteral("tessaro_auth_flow");
    static inline const QString secondAccountRoleKey = QStringLiteral("tessaro_second_account_role");

    // True when a non-empty pending registration token is stored.
    static QCoro::Task<bool> hasValidPendingToken(AppSecretStorage storage);
    static QCoro::Task<std::optional<QString>> pendingPhone(AppSecretStorage storage);
    static QCoro::Task<std::optional<QString>> pendingSecondAccountRole(AppSecretStorage storage);
    // Deletes the pending token, the pending phone, the auth flow and the second-account role.
    static QCoro::Task<void> clearAll(AppSecretStorage storage);
};
