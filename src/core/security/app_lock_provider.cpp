/*
 * Keeps the app lock's state: set at start and on resume, cleared by a correct PIN, a passed
 * biometric check or a sign-out. The public methods hand over to static coroutines that hold the
 * service by shared pointer and the notifier by QPointer, so each must test `self` again after a
 * wait. Questions to the secure storage go through askShouldLock; no answer means locked with
 * storageUnavailable set, and retryEvaluation later replaces that with a real answer.
 */
#include "core/security/app_lock_provider.h"

#include "core/async/clock.h"
#include "core/async/with_timeout.h"
#include "core/providers/core_providers.h"
#include "core/security/app_lock_service.h"
#include "core/security/biometric_authentication.h"

#include <QtGlobal>

#include <exception>

namespace {

// shouldLock's answer, or none when the secure storage could not give one: it failed, or it
// gave none within the limit (a keyring waiting on an unlock prompt left open). The question
// itself is not cancelled; its late answer is dropped.
QCoro::Task<std::optional<bool>> askShouldLock(std::shared_ptr<AppLockService> service) {
    std::optional<bool> answer;
    try {
        // The call stands inside the try block as well, so an exception from starting the question
        // is handled like one from waiting for it.
        QCoro::Task<bool> asking = service->shouldLock();
        answer = co_await withTimeout(std::move(asking), AppLockNotifier::kStorageAnswerLimit);
        if (!answer) qWarning("app lock: the secure storage gave no answer in time; locked until it answers");
    } catch (const std::exception &error) {
        qWarning("app lock: the secure storage could not be read (%s); locked until it answers", error.what());
    } catch (...) {
        qWarning("app lock: the secure storage could not be read; locked until it answers");
    }
    co_return answer;
}

} // namespace

AppLockNotifier::AppLockNotifier(std::shared_ptr<AppLockService> service, QObject *parent)
    : Notifier<AppLockState>(AppLockState{}, parent), m_service(std::move(service)) {}

void AppLockNotifier::update(const AppLockState &next) {
    // An equal state is not set again, so calls that change nothing stay silent.
    if (next != state()) setState(next);
}

QCoro::Task<void> AppLockNotifier::initialize() { return initializeIn(this, m_service); }

QCoro::Task<void> AppLockNotifier::initializeIn(QPointer<AppLockNotifier> self,
                                                std::shared_ptr<AppLockService> service) {
    // Only the first evaluation counts; once initialized, further calls return without asking the
    // storage.
    if (!self || self->state().initialized) co_return;
    const std::optional<bool> lock = co_await askShouldLock(service);
    // A sign-out while the answer was coming has already settled the lock.
    if (!self || self->state().initialized) co_return;
    // Three outcomes: true locks, false leaves the app open, and no answer locks with
    // storageUnavailable set. All three mark the state initialized.
    if (lock)
        self->update(self->state().copyWith(*lock, true, std::nullopt, false));
    else
        self->update(self->state().copyWith(true, true, std::nullopt, true));
}

QCoro::Task<void> AppLockNotifier::lockOnResume() { return lockOnResumeIn(this, m_service); }

QCoro::Task<void> AppLockNotifier::lockOnResumeIn(QPointer<AppLockNotifier> self,
                                                  std::shared_ptr<AppLockService> service) {
    // A resume during a biometric check, or within kBiometricGrace of the end of the last one, is
    // ignored; otherwise a check just passed could be followed at once by a new lock.
    if (!self || self->state().biometricInProgress) co_return;
    if (self->m_lastBiometricInteraction &&
        self->m_lastBiometricInteraction->msecsTo(Clock::instance().now()) < kBiometricGrace.count())
        co_return;
    const std::optional<bool> lock = co_await askShouldLock(service);
    if (!self) co_return;
    if (!lock) {
        // Unknown whether there is a PIN: locked, unless a lock is shown already (its PIN
        // entry reports a storage that fails when the PIN is checked).
        if (!self->state().locked) self->update(self->state().copyWith(true, std::nullopt, std::nullopt, true));
        co_return;
    }
    // An answer of false does nothing here: a resume can add a lock but does not lift one already
    // shown.
    if (*lock) self->update(self->state().copyWith(true, std::nullopt, std::nullopt, false));
}

QCoro::Task<void> AppLockNotifier::retryEvaluation() { return retryEvaluationIn(this, m_service); }

QCoro::Task<void> AppLockNotifier::retryEvaluationIn(QPointer<AppLockNotifier> self,
                                                     std::shared_ptr<AppLockService> service) {
    // Only a lock that stands because the storage gave no answer is looked at again; one waiting
    // for its PIN is left as it is.
    if (!self || !self->state().locked || !self->state().storageUnavailable) co_return;
    const std::optional<bool> lock = co_await askShouldLock(service);
    // Unlocked meanwhile (a sign-out) or still unreadable: nothing to change.
    if (!self || !lock || !self->state().locked || !self->state().storageUnavailable) co_return;
    // With a real answer the lock either becomes an ordinary one, with storageUnavailable cleared,
    // or is lifted.
    if (*lock)
        self->update(self->state().copyWith(true, std::nullopt, std::nullopt, false));
    else
        self->unlock();
}

QCoro::Task<bool> AppLockNotifier::tryUnlockWithPin(QString pin) {
    return unlockWithPinIn(this, m_service, std::move(pin));
}

QCoro::Task<bool> AppLockNotifier::unlockWithPinIn(QPointer<AppLockNotifier> self,
                                                   std::shared_ptr<AppLockService> service, QString pin) {
    const bool ok = co_await service->verifyPin(pin);
    // The result goes back to the caller even if the notifier is gone; an exception from verifyPin
    // passes through and leaves the lock as it was.
    if (ok && self) self->unlock();
    co_return ok;
}

QCoro::Task<bool> AppLockNotifier::tryUnlockWithBiometric() { return unlockWithBiometricIn(this, m_service); }

QCoro::Task<bool> AppLockNotifier::unlockWithBiometricIn(QPointer<AppLockNotifier> self,
                                                         std::shared_ptr<AppLockService> service) {
    if (!self) co_return false;
    // Set before the wait, so that a resume during the check finds it and does not lock.
    self->update(self->state().copyWith(std::nullopt, std::nullopt, true));
    bool passed = false;
    std::exception_ptr failure;
    try {
        passed = co_await service->authenticateWithBiometric();
    } catch (...) {
        // Held back until the flag below is cleared. Leaving at once would keep
        // biometricInProgress true, and lockOnResumeIn would then ignore each later resume.
        failure = std::current_exception();
    }
    if (self) {
        if (passed) self->unlock();
        // Marked for failed checks too, and before the flag is cleared, so that one of the two
        // tests in lockOnResumeIn holds without a gap.
        self->markBiometricInteraction();
        self->update(self->state().copyWith(std::nullopt, std::nullopt, false));
    }
    if (failure) std::rethrow_exception(failure);
    co_return passed;
}

// Clears storageUnavailable along with the lock, so a retryEvaluation still waiting finds nothing
// left to do.
void AppLockNotifier::unlock() { update(state().copyWith(false, std::nullopt, std::nullopt, false)); }

void AppLockNotifier::markBiometricInteraction() { m_lastBiometricInteraction = Clock::instance().now(); }

// Setting initialized as well makes an initializeIn still waiting for the storage drop its late
// answer instead of locking after the sign-out.
void AppLockNotifier::clearOnLogout() { update(AppLockState{false, true, false, false}); }

Provider<std::shared_ptr<AppLockService>> appLockServiceProvider("appLockServiceProvider", [](Ref &ref) {
    const AppSecretStorage *storage = ref.watch(secureStorageProvider);
    return std::make_shared<AppLockService>(*storage, BiometricAuthentication::create());
});

NotifierProvider<AppLockNotifier> appLockProvider("appLockProvider", [](Ref &ref) {
    return std::make_shared<AppLockNotifier>(ref.watch(appLockServiceProvider));
});

// The number says nothing about the settings themselves; a bump, as from 0 to 1, only makes it
// differ from the value seen before.
StateProvider<int> appLockSettingsRevisionProvider("appLockSettingsRevisionProvider", [](Ref &) { return 0; });

void bumpAppLockSettingsRevision(ProviderContainer &container) {
    appLockSettingsRevisionProvider.update(container, [](int revision) { return revision + 1; });
}
