#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <chrono>

class QNetworkAccessManager;

// The answer to a call that succeeded (status 200 to 299).
struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
    // The body decoded as JSON; undefined when it is empty or not JSON.
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
};

// The shared HTTP client: JSON calls relative to one base URL with default headers and
// time-outs measured on Clock::instance(). A call that gets no answer, or an answer with
// a status outside 200 to 299, throws NetworkError (with the response when there was one).
// The request stages (headers, tokens, the connectivity gate, error texts) are attached
// by DioClient.
class HttpClient : public QObject {
public:
    struct Options {
        QUrl baseUrl;
        std::chrono::milliseconds connectTimeout{15000};
        std::chrono::milliseconds receiveTimeout{30000};
        std::chrono::milliseconds sendTimeout{30000};
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    explicit HttpClient(Options options, QObject *parent = nullptr);
    ~HttpClient() override;

    const Options &options() const { return m_options; }
    QUrl baseUrl() const { return m_options.baseUrl; }

    // `path` is relative to the base URL; callers encode path segments taken from data.
    // Query values are encoded here.
    QCoro::Task<HttpResponse> get(QString path, QUrlQuery query = {});
    QCoro::Task<HttpResponse> send(QByteArray method, QString path, QUrlQuery query, QByteArray body);

    QUrl urlFor(const QString &path, const QUrlQuery &query) const;

private:
    Options m_options;
    QNetworkAccessManager *m_manager;
};
