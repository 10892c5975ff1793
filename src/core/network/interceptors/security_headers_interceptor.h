#pragma once

#include "core/network/http_interceptor.h"
#include "core/storage/app_secret_storage.h"

#include <optional>

// Request stage that sets the security headers on every request to the API origin,
// replacing earlier values: "X-Device-ID" (the installation id), a fresh "X-Request-ID",
// "X-App-Version" and "X-Platform". Requests to any other origin get none of them. When
// the installation id cannot be read the request fails.
class SecurityHeadersInterceptor : public HttpInterceptor {
public:
    // Without a storage, the application-wide secure storage of the moment is used.
    explicit SecurityHeadersInterceptor(std::optional<AppSecretStorage> storage = std::nullopt)
        : m_storage(std::move(storage)) {}

    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;

    // 8 bytes of the secure random source as 16 lower-case hexadecimal digits.
    static QString newRequestId();

private:
    std::optional<AppSecretStorage> m_storage;
};
