#include "core/network/dio_client.h"

using namespace std::chrono_literals;

HttpClient::Options DioClient::baseOptions(const QString &apiBaseUrl) {
    HttpClient::Options options;
    options.baseUrl = QUrl(apiBaseUrl);
    options.connectTimeout = 15s;
    options.receiveTimeout = 30s;
    options.sendTimeout = 30s;
    options.headers = {{"Accept", "application/json"},
                       {"Content-Type", "application/json"},
                       {"Accept-Language", "fa"}};
    return options;
}

DioClient::DioClient(std::shared_ptr<AuthInterceptor> auth, QString apiBaseUrl,
                     std::shared_ptr<ConnectivityGateInterceptor> connectivityGate,
                     std::shared_ptr<ForceUpdateInterceptor> forceUpdate, std::shared_ptr<OfflineInterceptor> offline,
                     std::shared_ptr<SecurityHeadersInterceptor> securityHeaders)
    : dio(std::make_shared<HttpClient>(baseOptions(apiBaseUrl))), m_auth(std::move(auth)),
      m_connectivityGate(std::move(connectivityGate)), m_forceUpdate(std::move(forceUpdate)),
      m_offline(std::move(offline)), m_securityHeaders(std::move(securityHeaders)) {}
