/*
 * Adds device, request, version and platform headers to requests for the API origin; requests to
 * other origins go on without them.
 */
#include "core/network/interceptors/security_headers_interceptor.h"

#include "core/crypto/secure_random.h"
#include "core/device/device_id.h"
#include "core/settings/runtime_settings.h"

// Eight random bytes give 16 hex digits, so the Latin-1 conversions lose nothing.
QString SecurityHeadersInterceptor::newRequestId() { return QString::fromLatin1(secureRandomBytes(8).toHex()); }

QCoro::Task<RequestStep> SecurityHeadersInterceptor::onRequest(RequestOptions options) {
    if (!options.targetsBaseOrigin()) co_return RequestStep::next(std::move(options));
    // A local copy, so it lives in the coroutine across the wait below.
    const AppSecretStorage storage = m_storage ? *m_storage : kAppSecureStorage();
    const QString deviceId = co_await DeviceId::get(storage);
    options.setHeader("X-Device-ID", deviceId.toUtf8());
    options.setHeader("X-Request-ID", newRequestId().toLatin1());
    options.setHeader("X-App-Version", runtime_settings::appVersion().toUtf8());
    options.setHeader("X-Platform", runtime_settings::platformName().toUtf8());
    co_return RequestStep::next(std::move(options));
}
