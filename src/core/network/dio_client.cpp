/*
 * Turns a base URL and a set of stages into a ready HTTP client: the options are fixed first, then
 * the stages are chained and installed, shared between the client and this object.
 */
#include "core/network/dio_client.h"

#include "core/network/connectivity_gate_interceptor.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/interceptors/error_handler.h"
#include "core/network/interceptors/force_update_interceptor.h"
#include "core/network/interceptors/offline_interceptor.h"
#include "core/network/interceptors/security_headers_interceptor.h"

using namespace std::chrono_literals;

HttpClient::Options DioClient::jsonOptions(const QString &apiBaseUrl, std::chrono::milliseconds connect,
                                           std::chrono::milliseconds receive, std::chrono::milliseconds send) {
    HttpClient::Options options;
    options.baseUrl = QUrl(apiBaseUrl);
    options.connectTimeout = connect;
    options.receiveTimeout = receive;
    options.sendTimeout = send;
    // Defaults only: HttpClient::fetch lets a request's own header of the same name replace one of
    // these.
    options.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}, {"Accept-Language", "fa"}};
    return options;
}

HttpClient::Options DioClient::baseOptions(const QString &apiBaseUrl) { return jsonOptions(apiBaseUrl, 15s, 30s, 30s); }

DioClient::DioClient(std::shared_ptr<AuthInterceptor> auth, QString apiBaseUrl,
                     std::shared_ptr<ConnectivityGateInterceptor> connectivityGate,
                     std::shared_ptr<ForceUpdateInterceptor> forceUpdate, std::shared_ptr<OfflineInterceptor> offline,
                     std::shared_ptr<SecurityHeadersInterceptor> securityHeaders)
    : dio(std::make_shared<HttpClient>(baseOptions(apiBaseUrl))), m_auth(std::move(auth)),
      m_connectivityGate(std::move(connectivityGate)), m_forceUpdate(std::move(forceUpdate)),
      m_offline(std::move(offline)), m_securityHeaders(std::move(securityHeaders)),
      m_errorHandler(std::make_shared<ErrorHandlerInterceptor>()) {
    // The parameters are already moved from, so read the members here. Null stages must stay out,
    // because runCall calls every entry unchecked.
    HttpClient::Interceptors chain;
    if (m_securityHeaders) chain.append(m_securityHeaders);
    if (m_auth) chain.append(m_auth);
    // A refused write has passed the request hooks above but never reaches those below.
    if (m_connectivityGate) chain.append(m_connectivityGate);
    if (m_offline) chain.append(m_offline);
    if (m_forceUpdate) chain.append(m_forceUpdate);
    // Last, so earlier error hooks see the untranslated error; if one answers with a response,
    // this stage's hook is skipped.
    chain.append(m_errorHandler);
    dio->setInterceptors(std::move(chain));
}
