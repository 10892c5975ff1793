#pragma once

#include "core/connectivity/connectivity_source.h"
#include "core/network/http_interceptor.h"

#include <functional>

// Request stage that refuses writes (POST, PUT, PATCH, DELETE in any letter case) while
// the device reports no network. The refusal is a connection error whose cause is an
// OnlineRequiredException and whose message is "اتصال اینترنت برقرار نیست"; no error
// hook sees it, so it reaches the caller untranslated. Other methods pass unchecked.
class ConnectivityGateInterceptor : public HttpInterceptor {
public:
    using Results = std::function<QList<ConnectivityKind>()>;

    // Asks `results` at every write; by default the process-wide connectivity service.
    explicit ConnectivityGateInterceptor(Results results = {});

    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;

private:
    Results m_results;
};
