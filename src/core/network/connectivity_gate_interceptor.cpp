/*
 * Refuses write requests while the device is offline, before they are sent on, and lets all other
 * requests pass.
 */
#include "core/network/connectivity_gate_interceptor.h"

#include "core/connectivity/connectivity_service.h"
#include "core/errors/error_texts.h"

ConnectivityGateInterceptor::ConnectivityGateInterceptor(Results results)
    : m_results(results ? std::move(results) : Results(&ConnectivityService::current)) {}

QCoro::Task<RequestStep> ConnectivityGateInterceptor::onRequest(RequestOptions options) {
    const QByteArray method = options.method.toUpper();
    const bool write = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
    // Connectivity is asked for only on writes, and anew for each one, so a restored connection
    // counts at once. Reads go on even when offline.
    if (!write || ConnectivitySource::isConnected(m_results())) co_return RequestStep::next(std::move(options));
    NetworkError refusal(NetworkError::Kind::connectionError, ErrorTexts::noInternet());
    refusal.withRequest(QString::fromLatin1(options.method), options.uri());
    refusal.withCause(std::make_shared<OnlineRequiredException>());
    co_return RequestStep::reject(std::move(refusal));
}
