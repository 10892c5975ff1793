#pragma once

class AppSecretStorage;

// Request stage that sets the security headers (device id, request id, version, platform).
// Holds the secure storage the device id is read from.
class SecurityHeadersInterceptor {
public:
    explicit SecurityHeadersInterceptor(const AppSecretStorage *storage) : m_storage(storage) {}
    const AppSecretStorage *storage() const { return m_storage; }

private:
    const AppSecretStorage *m_storage;
};
