#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <memory>
#include <optional>

class AppLockService;

// Whether the lock screen covers the application.
struct AppLockState {
    // The lock screen must cover the application.
    bool locked = false;
    // The lock has been evaluated once since start (or reset by sign-out).
    bool initialized = false;
    // The lock screen's biometric prompt is open.
    bool biometricInProgress = false;
    // Locked because the secure storage could not be read: whether a PIN is set is not
    // known, so no PIN can be checked until the lock is evaluated again (retryEvaluation).
    bool storageUnavailable = false;

    AppLockState copyWith(std::optional<bool> locked_, std::optional<bool> initialized_ = std::nullopt,
                          std::optional<bool> biometricInProgress_ = std::nullopt,
                          std::optional<bool> storageUnavailable_ = std::nullopt) const {
        return {locked_.value_or(locked), initialized_.value_or(initialized),
                biometricInProgress_.value_or(biometricInProgress), storageUnavailable_.value_or(storageUnavailable)};
    }
    bool operator==(const AppLockState &) const = default;
};

// Decides when the application is locked: once at start (initialize) and every time it
// returns to the foreground (lockOnResume), when a session and a PIN exist. A return
// within 3 s of a biometric prompt (the prompt itself takes the focus) does not lock.
// There is no idle time-out. It lives as long as the application and is not reset by an
// account switch.
//
// The lock fails closed: when the secure storage cannot tell whether there is a session
// and a PIN (a keyring that stays locked, a password prompt cancelled or left open), the application
// locks with storageUnavailable set, and stays locked until retryEvaluation gets an answer.
class AppLockNotifier : public Notifier<AppLockState> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kBiometricGrace{3000};
    // How long the lock waits for the secure storage to say whether it should lock; without
    // an answer by then it cannot tell, and locks.
    static constexpr std::chrono::milliseconds kStorageAnswerLimit{5000};

    explicit AppLockNotifier(std::shared_ptr<AppLockService> service, QObject *parent = nullptr);

    const std::shared_ptr<AppLockService> &service() const { return m_service; }

    // Only until the lock has been evaluated: locks when shouldLock says so, or when it
    // cannot answer.
    QCoro::Task<void> initialize();
    // Locks when shouldLock says so or cannot answer, unless a biometric prompt is open or
    // ended less than 3 s ago. Never unlocks; a lock already shown stays as it is.
    QCoro::Task<void> lockOnResume();
    // Only while locked with storageUnavailable: asks shouldLock again. Without a session
    // or a PIN the application unlocks; with both the lock stays, now for the PIN; when the
    // storage still fails, nothing changes.
    QCoro::Task<void> retryEvaluation();
    // Errors of the secure storage reach the caller (the PIN was not checked); the state
    // stays as it is.
    QCoro::Task<bool> tryUnlockWithPin(QString pin);
    QCoro::Task<bool> tryUnlockWithBiometric();
    void unlock();
    // Records now as the end of a biometric prompt shown elsewhere (the settings switch).
    void markBiometricInteraction();
    // After a sign-out: unlocked and evaluated, so nothing locks until the next return to
    // the foreground with a session and a PIN.
    void clearOnLogout();

private:
    static QCoro::Task<void> initializeIn(QPointer<AppLockNotifier> self, std::shared_ptr<AppLockService> service);
    static QCoro::Task<void> lockOnResumeIn(QPointer<AppLockNotifier> self, std::shared_ptr<AppLockService> service);
    static QCoro::Task<void> retryEvaluationIn(QPointer<AppLockNotifier> self, std::shared_ptr<AppLockService> service);
    static QCoro::Task<bool> unlockWithPinIn(QPointer<AppLockNotifier> self, std::shared_ptr<AppLockService> service,
                                             QString pin);
    static QCoro::Task<bool> unlockWithBiometricIn(QPointer<AppLockNotifier> self,
                                                   std::shared_ptr<AppLockService> service);
    void update(const AppLockState &next);

    std::shared_ptr<AppLockService> m_service;
    std::optional<QDateTime> m_lastBiometricInteraction;
};

// The lock service over the application's secure storage and a biometric handle.
extern Provider<std::shared_ptr<AppLockService>> appLockServiceProvider;
extern NotifierProvider<AppLockNotifier> appLockProvider;
// Raised whenever the PIN is set or removed; the settings items read the lock again.
extern StateProvider<int> appLockSettingsRevisionProvider;
void bumpAppLockSettingsRevision(ProviderContainer &container);
