#pragma once

#include "core/auth/auth_session.h"
#include "core/providers/provider_container.h"
#include "core/security/app_lock_provider.h"
#include "core/security/app_lock_service.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/fake_biometrics.h"
#include "support/fake_session_lock.h"
#include "support/manual_clock.h"

// The app lock over an in-memory secure storage, a manual clock, a fake biometric service
// and a desktop session the test locks. A fresh registry (restart()) reads the same storage, as a new process would.
class LockFixture {
public:
    LockFixture() : container(std::make_unique<ProviderContainer>()) {}

    AppLockService &service() { return *container->read(appLockServiceProvider); }
    std::shared_ptr<AppLockNotifier> notifier() { return appLockProvider.notifier(*container); }
    AppLockState state() { return container->read(appLockProvider); }

    void signIn() { store.secrets.values.insert(AuthSession::legacyAccessTokenKey, QStringLiteral("access")); }
    void signOut() { store.secrets.values.remove(AuthSession::legacyAccessTokenKey); }
    void setPin(const QString &pin) { awaitTask(service().setPin(pin)); }
    void signInWithPin(const QString &pin = QStringLiteral("1234")) {
        signIn();
        setPin(pin);
    }
    // Signed in with a PIN and evaluated once: locked.
    void lockWithPin(const QString &pin = QStringLiteral("1234")) {
        signInWithPin(pin);
        awaitTask(notifier()->initialize());
    }
    void restart() { container = std::make_unique<ProviderContainer>(); }

    ManualClock clock;
    AccountStoreFixture store;
    FakeBiometricsScope biometrics;
    FakeSessionLockScope session;
    std::unique_ptr<ProviderContainer> container;
};
