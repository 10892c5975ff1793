#pragma once

#include <QMetaType>

#include "core/exceptions/app_exceptions.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

// A failed HTTP call of the shared client, as it reaches callers: what kind of failure it
// was, the response when there was one (status and body), the transport's own message and
// the error attached as its cause (an AppException with the Persian text after
// translation, or an OnlineRequiredException for a write refused offline).
class NetworkError : public TessaroException {
public:
    enum class Kind {
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse, // a response with a status outside 200 to 299
        cancel,
        connectionError, // no connection could be made
        unknown,         // anything else, a failed decoding of the answer included
    };

    explicit NetworkError(Kind kind, QString message = {});

    Kind kind() const { return m_kind; }
    // The transport's own message; null when it gave none.
    const QString &message() const { return m_message; }

    std::optional<int> statusCode() const { return m_statusCode; }
    // The raw response body (empty without a response).
    const QByteArray &responseBody() const { return m_responseBody; }
    // The decoded body: an object or array for JSON, a string for any other text, undefined
    // without a response.
    const QJsonValue &responseData() const { return m_responseData; }
    bool hasResponse() const { return m_statusCode.has_value(); }

    // Sets the response; the body is decoded as JSON when it parses as such, else kept as text.
    NetworkError &withResponse(int statusCode, const QByteArray &body);
    NetworkError &withResponseData(int statusCode, QJsonValue data);

    const std::shared_ptr<const TessaroException> &cause() const { return m_cause; }
    NetworkError &withCause(std::shared_ptr<const TessaroException> cause);
    template<typename T>
    const T *causeAs() const {
        return dynamic_cast<const T *>(m_cause.get());
    }

    // The request may have reached the server and no whole answer came back (the connection
    // closed or the time ran out after it went out, or a gateway in front of the server
    // answered 502 or 504 in its place): whether the server acted is not known.
    // Only requests that are not safe to repeat carry it; such a request is never sent again
    // by the client, and its caller learns what the server holds before anything is resent.
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    NetworkError &withOutcomeUnknown(bool unknown = true) {
        m_outcomeUnknown = unknown;
        return *this;
    }

    const QString &method() const { return m_method; }
    const QUrl &url() const { return m_url; }
    NetworkError &withRequest(QString method, QUrl url);

    QString toString() const override;

private:
    Kind m_kind;
    QString m_message;
    std::optional<int> m_statusCode;
    QByteArray m_responseBody;
    QJsonValue m_responseData = QJsonValue(QJsonValue::Undefined);
    std::shared_ptr<const TessaroException> m_cause;
    QString m_method;
    QUrl m_url;
    bool m_outcomeUnknown = false;
};

// Whether the outcome of a failed call is unknown (outcomeUnknown() of a NetworkError);
// false for anything else.
bool isUnknownOutcome(const std::exception_ptr &error);

// Whether a failure is the API's own word that it holds no such record: a 404 with the API's
// JSON body. A 404 page of something in front of the API (a proxy's HTML, no body) says
// nothing about what the server holds.
bool isApiNotFound(const NetworkError &error);

Q_DECLARE_METATYPE(NetworkError::Kind)
