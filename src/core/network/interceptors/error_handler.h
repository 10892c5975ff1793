#pragma once

#include "core/network/http_interceptor.h"

// The last error stage: replaces every error by one of the same kind, request and response
// whose cause is an AppException with the Persian text the user is to read (the server's
// own message where it gives one, never an empty text).
class ErrorHandlerInterceptor : public HttpInterceptor {
public:
    QCoro::Task<ErrorStep> onError(NetworkError error, RequestOptions options) override;

    // The text for a failed call.
    static QString messageFor(const NetworkError &error);
    // The server's message in a failed answer: "message" when it is a text that is not
    // blank, else (when "message" is absent or blank) "error" on the same terms. A value of
    // another type, or a body that is not an object, gives none (a null text).
    static QString serverMessage(const QJsonValue &body);
};
