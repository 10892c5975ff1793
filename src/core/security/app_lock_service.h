#pragma once

#include "core/storage/app_secret_storage.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class BiometricAuthentication;

// The app lock's PIN and biometric setting. Both belong to the device, not to an account:
// they live in the secure storage and survive sign-outs and account switches.
//
// The PIN itself is never stored (see PinVerifier). Wrong entries are counted in the
// secure storage, so the count survives a restart: after kFreeAttempts wrong entries in a
// row, each further entry waits, 30 s after the fifth wrong one and twice as long after
// every one that follows; a correct entry clears the count. Errors of the secure storage
// reach the caller; errors of the biometric platform make its answers false.
class AppLockService {
public:
    static inline const QString pinKey = QStringLiteral("app_pin");
    static inline const QString pinAttemptsKey = QStringLiteral("app_pin.attempts");
    static inline const QString biometricEnabledKey = QStringLiteral("security.biometric_enabled");
    static inline const QString defaultBiometricReason = QStringLiteral("برای باز کردن تسارو احراز هویت کنید");
    static inline const QString invalidPinLengthMessage = QStringLiteral("PIN must be 4 or 6 digits");

    static constexpr int kFreeAttempts = 5;
    static constexpr std::chrono::milliseconds kFirstRetryWait{30000};
    // The wait stops doubling at 2^10 times the first (about eight and a half hours).
    static constexpr int kMaxWaitDoublings = 10;

    AppLockService(AppSecretStorage storage, std::shared_ptr<BiometricAuthentication> biometrics);

    // A readable PIN record of 4 or 6 digits is stored.
    QCoro::Task<bool> hasPin();
    // Normalises `pin` (Persian and Arabic-Indic digits to ASCII, every other character
    // dropped) and stores its verifier; throws ArgumentError("PIN must be 4 or 6 digits")
    // for any other length, storing nothing. A new PIN starts with no wrong entries.
    QCoro::Task<void> setPin(QString pin);
    // Deletes the PIN and its wrong-entry count, then disables biometric unlock.
    QCoro::Task<void> removePin();
    // Whether the normalised entry is the stored PIN; false without a PIN. While a wait is
    // running (pinRetryWait above zero) the entry is not checked and answers false.
    QCoro::Task<bool> verifyPin(QString pin);
    // The stored PIN's length when it is 4 or 6; 6 otherwise (also without a PIN).
    QCoro::Task<int> storedPinLength();
    // How long until the next entry is checked; zero when it may be checked now.
    QCoro::Task<std::chrono::milliseconds> pinRetryWait();

    QCoro::Task<bool> isBiometricEnabled();
    QCoro::Task<void> setBiometricEnabled(bool enabled);
    // The secure flag when it is stored (true only for "true"); otherwise copies a "true"
    // from the per-account settings row's value into the secure storage.
    QCoro::Task<bool> readBiometricEnabledLegacy(std::optional<QString> settingsValue);
    QCoro::Task<bool> isDeviceBiometricCapable();
    QCoro::Task<bool> authenticateWithBiometric(QString localizedReason = defaultBiometricReason);

    // A signed-in session exists and a PIN is set (the PIN is not asked without a session).
    QCoro::Task<bool> shouldLock();

    // The digits of an entry as the lock compares them.
    static QString normalisePin(const QString &pin);
    // The wait after `failures` wrong entries in a row.
    static std::chrono::milliseconds waitAfter(int failures);

private:
    struct Attempts {
        int failures = 0;
        QDateTime lastFailure;
    };
    QCoro::Task<Attempts> readAttempts();
    static std::chrono::milliseconds remainingWait(const Attempts &attempts);

    AppSecretStorage m_storage;
    std::shared_ptr<BiometricAuthentication> m_biometrics;
};
