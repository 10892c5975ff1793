#pragma once

#include "core/network/http_client.h"

#include <chrono>
#include <memory>

class AuthInterceptor;
class ConnectivityGateInterceptor;
class ErrorHandlerInterceptor;
class ForceUpdateInterceptor;
class OfflineInterceptor;
class SecurityHeadersInterceptor;

// Builds the shared HTTP client (`dio`) on the API base URL: connect 15 s, receive and
// send 30 s, JSON headers with "Accept-Language": "fa"; its stages, in order: security
// headers (when given), auth, connectivity gate (when given), offline, force update and
// the error translation (made here).
class DioClient {
public:
    DioClient(std::shared_ptr<AuthInterceptor> auth, QString apiBaseUrl,
              std::shared_ptr<ConnectivityGateInterceptor> connectivityGate,
              std::shared_ptr<ForceUpdateInterceptor> forceUpdate, std::shared_ptr<OfflineInterceptor> offline,
              std::shared_ptr<SecurityHeadersInterceptor> securityHeaders);

    // The configured client; set once by the constructor.
    const std::shared_ptr<HttpClient> dio;

    const std::shared_ptr<AuthInterceptor> &authInterceptor() const { return m_auth; }
    const std::shared_ptr<ConnectivityGateInterceptor> &connectivityGate() const { return m_connectivityGate; }
    const std::shared_ptr<ForceUpdateInterceptor> &forceUpdateInterceptor() const { return m_forceUpdate; }
    const std::shared_ptr<OfflineInterceptor> &offlineInterceptor() const { return m_offline; }
    const std::shared_ptr<SecurityHeadersInterceptor> &securityHeadersInterceptor() const { return m_securityHeaders; }
    const std::shared_ptr<ErrorHandlerInterceptor> &errorHandler() const { return m_errorHandler; }

    static HttpClient::Options baseOptions(const QString &apiBaseUrl);
    // JSON request options for the API server with the given time-outs.
    static HttpClient::Options jsonOptions(const QString &apiBaseUrl, std::chrono::milliseconds connect,
                                           std::chrono::milliseconds receive, std::chrono::milliseconds send);

private:
    std::shared_ptr<AuthInterceptor> m_auth;
    std::shared_ptr<ConnectivityGateInterceptor> m_connectivityGate;
    std::shared_ptr<ForceUpdateInterceptor> m_forceUpdate;
    std::shared_ptr<OfflineInterceptor> m_offline;
    std::shared_ptr<SecurityHeadersInterceptor> m_securityHeaders;
    std::shared_ptr<ErrorHandlerInterceptor> m_errorHandler;
};
