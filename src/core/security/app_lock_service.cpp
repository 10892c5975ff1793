/*
 * Checks the app lock's PIN, makes repeated wrong entries wait and keeps the biometric switch, all
 * on an asynchronous secret storage. PIN, attempt and switch records are read anew for each
 * question, and storage exceptions pass to the caller. An entry check reads the PIN record, then
 * the attempt record, and compares only when no wait is running; its outcome clears or raises the
 * attempt record. Exceptions from the biometric platform are caught here and become false.
 */
#include "core/security/app_lock_service.h"

#include "core/async/clock.h"
#include "core/auth/auth_session.h"
#include "core/exceptions/app_exceptions.h"
#include "core/security/app_pin_policy.h"
#include "core/security/biometric_authentication.h"
#include "core/security/pin_verifier.h"
#include "core/validation/persian_digits.h"

#include <QStringList>

#include <algorithm>

using namespace std::chrono;

namespace {

// An absent record, one that does not parse and one with a length other than 4 or 6 all give
// nullopt, so callers handle them as a single case.
std::optional<PinVerifier> validVerifier(const std::optional<QString> &stored) {
    if (!stored) return std::nullopt;
    auto verifier = PinVerifier::parse(*stored);
    if (!verifier || !AppPinPolicy::isValidLength(verifier->length)) return std::nullopt;
    return verifier;
}

} // namespace

AppLockService::AppLockService(AppSecretStorage storage, std::shared_ptr<BiometricAuthentication> biometrics)
    : m_storage(std::move(storage)), m_biometrics(std::move(biometrics)) {}

// Both setPin and verifyPin pass through here, so a PIN set with Persian digits matches the same
// PIN typed in ASCII.
QString AppLockService::normalisePin(const QString &pin) { return asciiDigitsOnly(pin).trimmed(); }

milliseconds AppLockService::waitAfter(int failures) {
    // This return also keeps the shift below from being negative. From there 5 failures give 30 s,
    // 6 give 60 s, and 15 or more give 30 s times 1024, which is 30,720 s.
    if (failures < kFreeAttempts) return milliseconds::zero();
    return kFirstRetryWait * (qint64(1) << std::min(failures - kFreeAttempts, kMaxWaitDoublings));
}

QCoro::Task<bool> AppLockService::hasPin() {
    const auto stored = co_await m_storage.read(pinKey);
    co_return validVerifier(stored).has_value();
}

QCoro::Task<void> AppLockService::setPin(QString pin) {
    const QString digits = normalisePin(pin);
    if (!AppPinPolicy::isValidLength(int(digits.size()))) throw ArgumentError(invalidPinLengthMessage);
    const QString record = PinVerifier::create(digits).toStored();
    co_await m_storage.write(pinKey, record);
    // Cleared only after the new PIN is written: if that write throws, the old PIN keeps its count
    // and its wait.
    co_await m_storage.remove(pinAttemptsKey);
}

QCoro::Task<void> AppLockService::removePin() {
    co_await m_storage.remove(pinKey);
    co_await m_storage.remove(pinAttemptsKey);
    co_await setBiometricEnabled(false);
}

QCoro::Task<AppLockService::Attempts> AppLockService::readAttempts() {
    const auto stored = co_await m_storage.read(pinAttemptsKey);
    Attempts attempts;
    if (!stored) co_return attempts;
    const QStringList parts = stored->split(u'$');
    bool countOk = false;
    bool timeOk = false;
    const int failures = parts.value(0).toInt(&countOk);
    // QStringList::value gives an empty string for a missing part, so a record without a separator
    // fails the number check instead of reading out of range.
    const qint64 at = parts.value(1).toLongLong(&timeOk);
    // A damaged record counts as the limit reached with its wait over: one entry is
    // checked, and a wrong one waits as the next failure would.
    if (parts.size() != 2 || !countOk || !timeOk || failures < 0) {
        // Five failures at the epoch leave no wait now, but a wrong entry is then stored as the
        // sixth and waits 60 s.
        attempts.failures = kFreeAttempts;
        attempts.lastFailure = QDateTime::fromMSecsSinceEpoch(0);
        co_return attempts;
    }
    attempts.failures = failures;
    attempts.lastFailure = QDateTime::fromMSecsSinceEpoch(at);
    co_return attempts;
}

milliseconds AppLockService::remainingWait(const Attempts &attempts) {
    const milliseconds wait = waitAfter(attempts.failures);
    // Below the free limit the time is not looked at; without a record lastFailure is a null
    // QDateTime.
    if (wait == milliseconds::zero()) return wait;
    // With 6 failures the wait is 60 s; if the last one was 20 s ago, 40 s remain.
    const milliseconds since(attempts.lastFailure.msecsTo(Clock::instance().now()));
    // A clock set back never makes the wait longer than it was.
    return std::clamp(wait - since, milliseconds::zero(), wait);
}

QCoro::Task<milliseconds> AppLockService::pinRetryWait() {
    const Attempts attempts = co_await readAttempts();
    co_return remainingWait(attempts);
}

QCoro::Task<bool> AppLockService::verifyPin(QString pin) {
    const auto verifier = validVerifier(co_await m_storage.read(pinKey));
    if (!verifier) co_return false;
    const Attempts attempts = co_await readAttempts();
    // Returns before anything is written, so entries made during a wait neither raise the count
    // nor restart the wait. Callers tell this false from a wrong PIN through pinRetryWait.
    if (remainingWait(attempts) > milliseconds::zero()) co_return false;
    if (verifier->matches(normalisePin(pin))) {
        if (attempts.failures > 0) co_await m_storage.remove(pinAttemptsKey);
        co_return true;
    }
    // Stored as count, separator, milliseconds since the epoch, the form readAttempts splits. The
    // cap of 1000 lies far above the 15 failures where the wait stops growing.
    const QString record =
        QStringLiteral("%1$%2").arg(std::min(attempts.failures + 1, 1000)).arg(Clock::instance().nowMsSinceEpoch());
    co_await m_storage.write(pinAttemptsKey, record);
    co_return false;
}

QCoro::Task<int> AppLockService::storedPinLength() {
    const auto verifier = validVerifier(co_await m_storage.read(pinKey));
    co_return verifier ? verifier->length : 6;
}

QCoro::Task<bool> AppLockService::isBiometricEnabled() {
    const auto value = co_await m_storage.read(biometricEnabledKey);
    co_return value == QStringLiteral("true");
}

QCoro::Task<void> AppLockService::setBiometricEnabled(bool enabled) {
    if (enabled)
        co_await m_storage.write(biometricEnabledKey, QStringLiteral("true"));
    else
        co_await m_storage.remove(biometricEnabledKey);
}

QCoro::Task<bool> AppLockService::readBiometricEnabledLegacy(std::optional<QString> settingsValue) {
    const auto secure = co_await m_storage.read(biometricEnabledKey);
    // A stored flag decides alone, whatever its text; the settings value counts only while the key
    // is absent.
    if (secure) co_return *secure == QStringLiteral("true");
    if (settingsValue != QStringLiteral("true")) co_return false;
    co_await setBiometricEnabled(true);
    co_return true;
}

QCoro::Task<bool> AppLockService::isDeviceBiometricCapable() {
    bool capable = false;
    try {
        const bool supported = co_await m_biometrics->isDeviceSupported();
        if (supported) {
            const int enrolled = co_await m_biometrics->enrolledBiometricCount();
            // One enrolled biometric is enough; canCheckBiometrics is asked only when the count is
            // zero.
            capable = enrolled > 0;
            if (!capable) capable = co_await m_biometrics->canCheckBiometrics();
        }
    } catch (...) {
        capable = false;
    }
    co_return capable;
}

QCoro::Task<bool> AppLockService::authenticateWithBiometric(QString localizedReason) {
    const bool capable = co_await isDeviceBiometricCapable();
    if (!capable) co_return false;
    bool passed = false;
    try {
        passed = co_await m_biometrics->authenticate(localizedReason);
    } catch (...) {
        passed = false;
    }
    co_return passed;
}

QCoro::Task<bool> AppLockService::shouldLock() {
    // Awaited values are named before they are tested (see CONTRIBUTING: GCC 12 and
    // awaits in conditions).
    const bool session = co_await AuthSession::hasValidSession();
    // Without a session the PIN record is not read, so a failing read of it cannot disturb a
    // signed-out start.
    if (!session) co_return false;
    const bool pin = co_await hasPin();
    co_return pin;
}
