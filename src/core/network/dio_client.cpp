#include "core/network/dio_client.h"

using namespace std::chrono_literals;

HttpClient::Options DioClient::jsonOptions(const QString &apiBaseUrl, std::chrono::milliseconds connect,
                                           std::chrono::milliseconds receive, std::chrono::milliseconds send) {
    HttpClient::Options options;
    options.baseUrl = QUrl(apiBaseUrl);
    options.connectTimeout = connect;
    options.receiveTimeout = receive;
    options.sendTimeout = send;
    options.headers = {{"Accept", "application/json"},
                       {"Content-Type", "application/json"},
                       {"Accept-Language", "fa"}};
    return options;
}

HttpClient::Options DioClient::baseOptions(const QString &apiBaseUrl) {
    return jsonOptions(apiBaseUrl, 15s, 30s, 30s);
}

DioClient::DioClient(std::shared_ptr<AuthInterceptor> auth, QString apiBaseUrl,
                     std::shared_ptr<ConnectivityGateInterceptor> connectivityGate,
                     std::shared_ptr<ForceUpdateInterceptor> forceUpdate, std::shared_ptr<OfflineInterceptor> offline,
                     std::shared_ptr<SecurityHeadersInterceptor> securityHeaders)
    : dio(std::make_shared<HttpClient>(baseOptions(apiBaseUrl))), m_auth(std::move(auth)),
      m_connectivityGate(std::move(connectivityGate)), m_forceUpdate(std::move(forceUpdate)),
      m_offline(std::move(offline)), m_securityHeaders(std::move(securityHeaders)) {}
