/*
 * Lets a test play the device's biometrics: public fields decide what the coroutines return, and a
 * scope object puts one shared instance behind BiometricAuthentication's factory. The fields are
 * read when a coroutine runs, so a test sets them before the code under test asks.
 */
#pragma once

#include "core/security/biometric_authentication.h"

#include <QCoro/QCoroSignal>
#include <QObject>

#include <stdexcept>

// A biometric service the test controls. While `holdPrompt` is set, a prompt stays open
// until finishPrompt() answers it.
class FakeBiometrics final : public QObject, public BiometricAuthentication {
    Q_OBJECT
public:
    bool supported = true;
    int enrolled = 1;
    bool canCheck = true;
    bool passes = true;
    bool throws = false;
    bool holdPrompt = false;
    int prompts = 0;
    QString lastReason;

    QCoro::Task<bool> isDeviceSupported() override {
        if (throws) throw std::runtime_error("biometric service failed");
        co_return supported;
    }
    QCoro::Task<bool> canCheckBiometrics() override { co_return canCheck; }
    QCoro::Task<int> enrolledBiometricCount() override { co_return enrolled; }
    QCoro::Task<bool> authenticate(QString reason) override {
        ++prompts;
        lastReason = reason;
        // A held prompt takes its answer only from finishPrompt(); passes and throws are not
        // looked at on this path.
        if (holdPrompt) {
            const bool answer = co_await qCoro(this, &FakeBiometrics::promptAnswered);
            co_return answer;
        }
        if (throws) throw std::runtime_error("biometric prompt failed");
        co_return passes;
    }
    // The answer is not stored: it reaches the prompts already waiting and is lost if there are
    // none.
    void finishPrompt(bool passed) { Q_EMIT promptAnswered(passed); }

Q_SIGNALS:
    void promptAnswered(bool passed);
};

// Installs a FakeBiometrics as the platform's handle for its lifetime.
class FakeBiometricsScope {
public:
    FakeBiometricsScope() : fake(std::make_shared<FakeBiometrics>()) {
        // The factory shares ownership, so the test and the code under test hold the same object.
        BiometricAuthentication::setFactory([f = fake] { return f; });
    }
    ~FakeBiometricsScope() { BiometricAuthentication::setFactory({}); }
    FakeBiometricsScope(const FakeBiometricsScope &) = delete;
    FakeBiometricsScope &operator=(const FakeBiometricsScope &) = delete;

    std::shared_ptr<FakeBiometrics> fake;
};
