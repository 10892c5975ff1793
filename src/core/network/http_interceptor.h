#pragma once

#include "core/network/network_error.h"
#include "core/network/request_options.h"

#include <QByteArray>
#include <QJsonValue>

#include <QCoro/QCoroTask>

#include <optional>

// The answer to a call that succeeded (status 200 to 299, or whatever the request's
// validateStatus accepts).
struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
    // The body decoded as JSON; undefined when it is empty, not JSON, or the request asked
    // for bytes only.
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
    QList<QPair<QByteArray, QByteArray>> headers; // as received, names as sent

    // The value of a header by name, in any letter case; empty when absent.
    QByteArray header(const QByteArray &name) const {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        return {};
    }
};

// What a request hook decided: send the request on (possibly changed), answer the call
// with a response, or refuse it with an error.
struct RequestStep {
    enum class Action { next, resolve, reject };
    Action action = Action::next;
    RequestOptions options;
    HttpResponse response;
    std::optional<NetworkError> error;

    static RequestStep next(RequestOptions options) { return {Action::next, std::move(options), {}, std::nullopt}; }
    static RequestStep resolve(HttpResponse response) {
        return {Action::resolve, {}, std::move(response), std::nullopt};
    }
    static RequestStep reject(NetworkError error) { return {Action::reject, {}, {}, std::move(error)}; }
};

// What an error hook decided: pass an error on (the same or another one), or answer the
// call with a response after all.
struct ErrorStep {
    enum class Action { next, resolve };
    Action action = Action::next;
    std::optional<NetworkError> error;
    HttpResponse response;

    static ErrorStep next(NetworkError error) { return {Action::next, std::move(error), {}}; }
    static ErrorStep resolve(HttpResponse response) { return {Action::resolve, std::nullopt, std::move(response)}; }
};

// One stage of a client's chain. Creation hooks run first to last when the call is made,
// before any stage waits: a stage notes there what belongs to that moment. Request hooks
// run first to last before a request is sent; a refusal ends the call at once (no later
// hook, no error hook). When a sent request fails, the error hooks run first to last until
// one answers with a response. A stage that overrides nothing passes everything on. The
// client keeps its stages alive for as long as any call runs through them.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;

    virtual void onCreate(RequestOptions &) {}
    virtual QCoro::Task<RequestStep> onRequest(RequestOptions options);
    virtual QCoro::Task<ErrorStep> onError(NetworkError error, RequestOptions options);
};
