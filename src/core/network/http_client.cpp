#include "core/network/http_client.h"

#include "core/async/clock.h"
#include "core/network/network_error.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

HttpClient::HttpClient(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_manager(new QNetworkAccessManager(this)) {}

HttpClient::~HttpClient() = default;

QUrl HttpClient::urlFor(const QString &path, const QUrlQuery &query) const {
    QString base = m_options.baseUrl.toString();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QUrl url(path.startsWith(QLatin1Char('/')) ? base + path : base + QLatin1Char('/') + path);
    if (!query.isEmpty()) {
        // Encode every value fully: QUrlQuery leaves "+" and "&" in values as they are.
        QStringList parts;
        for (const auto &item : query.queryItems(QUrl::FullyDecoded))
            parts.append(QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=') +
                         QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, QUrlQuery query) {
    return send(QByteArrayLiteral("GET"), std::move(path), std::move(query), {});
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QString path, QUrlQuery query, QByteArray body) {
    QNetworkRequest request(urlFor(path, query));
    for (const auto &header : std::as_const(m_options.headers)) request.setRawHeader(header.first, header.second);

    QPointer<QNetworkReply> reply;
    if (body.isEmpty()) {
        reply = m_manager->sendCustomRequest(request, method);
    } else {
        reply = m_manager->sendCustomRequest(request, method, body);
    }

    // One deadline for the whole call: connect + receive (sending a JSON body is quick).
    auto timer = Clock::instance().createTimer();
    timer->setSingleShot(true);
    bool timedOut = false;
    QObject::connect(timer.get(), &ClockTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        if (reply) reply->abort();
    });
    timer->start(m_options.connectTimeout + m_options.receiveTimeout);
    if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
    timer->stop();
    if (!reply) throw NetworkError(NetworkError::Kind::cancel).withRequest(QString::fromLatin1(method), urlFor(path, query));

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray payload = reply->readAll();
    const auto networkError = reply->error();
    const QString reason = reply->errorString();
    reply->deleteLater();

    if (status < 200 || status > 299) {
        NetworkError::Kind kind = NetworkError::Kind::badResponse;
        if (status == 0) {
            if (timedOut) {
                kind = NetworkError::Kind::receiveTimeout;
            } else if (networkError == QNetworkReply::OperationCanceledError) {
                kind = NetworkError::Kind::cancel;
            } else if (networkError == QNetworkReply::SslHandshakeFailedError) {
                kind = NetworkError::Kind::badCertificate;
            } else {
                kind = NetworkError::Kind::connectionError;
            }
        }
        NetworkError error(kind, reason);
        error.withRequest(QString::fromLatin1(method), urlFor(path, query));
        if (status != 0) error.withResponse(status, payload);
        throw error;
    }
    HttpResponse response;
    response.statusCode = status;
    response.body = payload;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error == QJsonParseError::NoError) {
        response.data = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    co_return response;
}
