#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// The platform's biometric prompt (fingerprint, face). This build has no biometric
// service to talk to: the platform handle reports that the device supports none, so the
// app lock offers the PIN alone. Tests install a handle of their own.
class BiometricAuthentication {
public:
    virtual ~BiometricAuthentication() = default;

    // Whether the device can authenticate its user locally at all.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Whether biometric hardware can be asked.
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // How many biometrics the user has enrolled.
    virtual QCoro::Task<int> enrolledBiometricCount() = 0;
    // Shows the prompt with `reason`; true when the user passed it, false when it was
    // cancelled or failed. May throw when the platform fails.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;

    // A new handle of the platform's biometric service (or of the test's, when installed).
    static std::shared_ptr<BiometricAuthentication> create();
    using Factory = std::function<std::shared_ptr<BiometricAuthentication>()>;
    // Replaces the platform handle for new handles; an empty factory restores it.
    static void setFactory(Factory factory);
};

// The handle of a system without biometric service: nothing supported, every prompt fails.
class UnavailableBiometricAuthentication final : public BiometricAuthentication {
public:
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<int> enrolledBiometricCount() override;
    QCoro::Task<bool> authenticate(QString reason) override;
};
