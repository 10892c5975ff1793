/*
 * Turns a failed call into the text the user reads and attaches it as the error's cause. An error
 * that already carries an AppException passes through; for the others messageFor weighs the cause,
 * the unknown outcome and the failure's kind before the answer's status. For a status, the
 * server's own message mostly wins over the fixed texts.
 */
#include "core/network/interceptors/error_handler.h"

#include "core/errors/error_texts.h"

#include <QJsonObject>

namespace {

// The value counts as absent when it is missing, null or a blank text.
bool isAbsent(const QJsonValue &value) {
    return value.isUndefined() || value.isNull() || (value.isString() && value.toString().trimmed().isEmpty());
}

QString textForStatus(int status, const QJsonValue &body) {
    // Decided before the body is read, so a server message sent with a 402 is not shown.
    if (status == 402) return ErrorTexts::insufficientWalletBalance();
    const QString server = ErrorHandlerInterceptor::serverMessage(body);
    // Null, not empty, marks the lack of a usable message.
    if (!server.isNull()) return server;
    switch (status) {
    case 401: return ErrorTexts::authenticationFailed();
    case 404: return ErrorTexts::dataNotFound();
    case 426: return ErrorTexts::outdatedVersion();
    default: return ErrorTexts::generic();
    }
}

} // namespace

QString ErrorHandlerInterceptor::serverMessage(const QJsonValue &body) {
    if (!body.isObject()) return {};
    const QJsonObject object = body.toObject();
    const QJsonValue message = object.value(QStringLiteral("message"));
    // A present "message" of another type ends the search: {"message": 42, "error": "x"} gives
    // null, not "x".
    if (!isAbsent(message)) return message.isString() ? message.toString() : QString();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (!isAbsent(error) && error.isString()) return error.toString();
    return {};
}

QString ErrorHandlerInterceptor::messageFor(const NetworkError &error) {
    if (error.causeAs<OnlineRequiredException>() || error.message().contains(QLatin1String("online_required")))
        return ErrorTexts::connection();
    // Has to precede the switch on kind, or a receive timeout with an unknown outcome would read
    // as a plain timeout.
    if (error.outcomeUnknown()) {
        const bool late =
            error.kind() == NetworkError::Kind::sendTimeout || error.kind() == NetworkError::Kind::receiveTimeout;
        return late ? ErrorTexts::requestTimedOutOutcomeUnknown() : ErrorTexts::outcomeUnknown();
    }
    switch (error.kind()) {
    case NetworkError::Kind::connectionTimeout: return ErrorTexts::connection();
    case NetworkError::Kind::sendTimeout:
    case NetworkError::Kind::receiveTimeout: return ErrorTexts::requestTimedOut();
    case NetworkError::Kind::badCertificate: return ErrorTexts::generic();
    default: break;
    }
    // hasResponse() guards the dereference of the status. An error with a 2xx answer, say 200,
    // gets its text from the kind below.
    if (error.hasResponse() && (*error.statusCode() < 200 || *error.statusCode() > 299))
        return textForStatus(*error.statusCode(), error.responseData());
    switch (error.kind()) {
    case NetworkError::Kind::cancel: return ErrorTexts::cancelled();
    case NetworkError::Kind::connectionError: return ErrorTexts::connection();
    default: return ErrorTexts::generic();
    }
}

QCoro::Task<ErrorStep> ErrorHandlerInterceptor::onError(NetworkError error, RequestOptions) {
    // A failure that already carries its text (the client's own, for a refusing keyring)
    // keeps it.
    if (error.causeAs<AppException>()) co_return ErrorStep::next(std::move(error));
    NetworkError translated = error;
    translated.withCause(std::make_shared<AppException>(messageFor(error)));
    co_return ErrorStep::next(std::move(translated));
}
