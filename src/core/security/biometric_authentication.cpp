/*
 * Hands out biometric handles from an installed factory, or a handle that refuses everything when
 * none is installed. Replacing the factory affects later create calls only.
 */
#include "core/security/biometric_authentication.h"

namespace {

// A function-local static is built on first use, so a factory can be installed even while other
// static objects are being initialised.
BiometricAuthentication::Factory &biometricFactorySlot() {
    static BiometricAuthentication::Factory factory;
    return factory;
}

} // namespace

std::shared_ptr<BiometricAuthentication> BiometricAuthentication::create() {
    // An empty std::function tests false, which is how an empty factory brings back the default
    // handle.
    if (const auto &factory = biometricFactorySlot()) return factory();
    return std::make_shared<UnavailableBiometricAuthentication>();
}

void BiometricAuthentication::setFactory(Factory factory) { biometricFactorySlot() = std::move(factory); }

QCoro::Task<bool> UnavailableBiometricAuthentication::isDeviceSupported() { co_return false; }

QCoro::Task<bool> UnavailableBiometricAuthentication::canCheckBiometrics() { co_return false; }

QCoro::Task<int> UnavailableBiometricAuthentication::enrolledBiometricCount() { co_return 0; }

QCoro::Task<bool> UnavailableBiometricAuthentication::authenticate(QString) { co_return false; }
