/*
 * Builds the error value of a failed call and answers questions about it. The with… setters fill
 * it step by step and return the same object, so they can be chained, and both response setters
 * keep the status, raw body and decoded body in step for an object, an array or a string. The two
 * free functions read that state.
 */
#include "core/network/network_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

// The base is initialised before the members, so it copies the message while it is still whole;
// only then is it moved into m_message.
NetworkError::NetworkError(Kind kind, QString message)
    : TessaroException(message), m_kind(kind), m_message(std::move(message)) {}

NetworkError &NetworkError::withResponse(int statusCode, const QByteArray &body) {
    m_statusCode = statusCode;
    m_responseBody = body;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // An empty body does not parse, so it becomes an empty string rather than undefined.
    if (error.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray()))
        m_responseData = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    else
        m_responseData = QJsonValue(QString::fromUtf8(body));
    return *this;
}

NetworkError &NetworkError::withResponseData(int statusCode, QJsonValue data) {
    m_statusCode = statusCode;
    m_responseData = std::move(data);
    // A number, a boolean or null matches no branch and leaves the raw body as it was.
    if (m_responseData.isObject())
        m_responseBody = QJsonDocument(m_responseData.toObject()).toJson(QJsonDocument::Compact);
    else if (m_responseData.isArray())
        m_responseBody = QJsonDocument(m_responseData.toArray()).toJson(QJsonDocument::Compact);
    else if (m_responseData.isString())
        m_responseBody = m_responseData.toString().toUtf8();
    return *this;
}

NetworkError &NetworkError::withCause(std::shared_ptr<const TessaroException> cause) {
    m_cause = std::move(cause);
    return *this;
}

NetworkError &NetworkError::withRequest(QString method, QUrl url) {
    m_method = std::move(method);
    m_url = std::move(url);
    return *this;
}

QString NetworkError::toString() const {
    // The cause's text wins over the transport's message.
    if (m_cause) return m_cause->toString();
    return m_message;
}

bool isUnknownOutcome(const std::exception_ptr &error) {
    if (!error) return false;
    // Rethrowing is how the type inside an exception_ptr can be examined; the catch-all keeps
    // other errors from escaping.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &network) {
        return network.outcomeUnknown();
    } catch (...) {
    }
    return false;
}

bool isApiNotFound(const NetworkError &error) { return error.statusCode() == 404 && error.responseData().isObject(); }
