#pragma once

#include "core/network/http_interceptor.h"
#include "core/network/request_options.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <memory>

class QNetworkAccessManager;

// An HTTP client for JSON calls relative to one base URL, with default headers and
// per-phase time-outs measured on Clock::instance(). Each call runs through the client's
// stages (none unless set); a call that gets no answer, or an answer with a status outside
// 200 to 299, throws NetworkError (with the response when there was one). Redirects are
// followed only to the same scheme, host and port (a request that is not safe to repeat,
// moved with 307 or 308, goes to its new address once, as it was), and certificate errors
// are never ignored. A call keeps running when the client object goes away mid-call: it
// then ends with the cancel kind.
class HttpClient : public QObject {
public:
    struct Options {
        QUrl baseUrl;
        std::chrono::milliseconds connectTimeout{15000};
        std::chrono::milliseconds receiveTimeout{30000};
        std::chrono::milliseconds sendTimeout{30000};
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    using Interceptors = QList<std::shared_ptr<HttpInterceptor>>;

    explicit HttpClient(Options options, QObject *parent = nullptr);
    ~HttpClient() override;

    // A client that sends every call through `origin` (its stages, connections and count of
    // calls in flight) after putting these extras into each request that does not set them
    // itself. It keeps `origin` alive.
    static std::shared_ptr<HttpClient> stamping(std::shared_ptr<HttpClient> origin, QVariantMap extras);
    // The value this client puts into each request that does not set `key` itself: its own
    // extra, else the one of the client it sends through; invalid when none puts one.
    QVariant stampedExtra(const QString &key) const;

    const Options &options() const { return m_options; }
    QUrl baseUrl() const { return m_options.baseUrl; }

    // The stages, in the order their request and error hooks run (a stamping client's are
    // its origin's).
    void setInterceptors(Interceptors interceptors) { m_interceptors = std::move(interceptors); }
    const Interceptors &interceptors() const { return m_origin ? m_origin->interceptors() : m_interceptors; }

    QCoro::Task<HttpResponse> fetch(RequestOptions request);
    QCoro::Task<HttpResponse> get(QString path, QUrlQuery query = {});
    QCoro::Task<HttpResponse> send(QByteArray method, QString path, QUrlQuery query, QByteArray body);

    QUrl urlFor(const QString &path, const QUrlQuery &query) const;

    // Calls started on this client that have not ended yet.
    int callsInFlight() const { return *m_inFlight; }

private:
    struct StampTag {};
    HttpClient(StampTag, std::shared_ptr<HttpClient> origin, QVariantMap extras);

    Options m_options;
    QNetworkAccessManager *m_manager = nullptr; // none for a stamping client
    Interceptors m_interceptors;
    std::shared_ptr<HttpClient> m_origin; // a stamping client's
    QVariantMap m_stamp;
    std::shared_ptr<std::atomic<int>> m_inFlight = std::make_shared<std::atomic<int>>(0);
};
