/*
 * Sends single GET and JSON POST requests and turns each outcome into a PlainHttpResponse instead
 * of throwing for a failed request. Both methods build their address with urlFor and hand the
 * running reply to await, which waits under the time limits and then reads status and body. The
 * network manager is a child of the client and goes with it.
 */
#include "core/config/plain_http_client.h"

#include "core/network/reply_watch.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

QCoro::Task<PlainHttpResponse> await(QNetworkReply *raw, PlainHttpClient::Timeouts timeouts) {
    ReplyHolder holder(raw);
    // Connecting and sending share the connect limit: it runs until the request is out.
    ReplyWatch watch(raw, {timeouts.connect, timeouts.connect, timeouts.receive});
    co_await watch.wait();

    PlainHttpResponse r;
    QNetworkReply *reply = watch.reply();
    // The time-out is tested first, so a reply that is gone after a time-out still reads "timed
    // out".
    if (watch.timedOut() || !reply) {
        r.error = watch.timedOut() ? QStringLiteral("timed out") : QStringLiteral("cancelled");
        co_return r;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status exists only when an HTTP answer came: a 404 sets ok and keeps its body, a refused
    // connection takes the other branch.
    if (status.isValid()) {
        r.ok = true;
        r.status = status.toInt();
        r.body = reply->readAll();
    } else {
        r.error = reply->errorString();
    }
    co_return r;
}

} // namespace

PlainHttpClient::PlainHttpClient(QUrl baseUrl, Timeouts timeouts, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_timeouts(timeouts), m_manager(new QNetworkAccessManager(this)) {
    // Redirects are not followed: a 302 reaches the caller as status 302, for which isSuccess() is
    // false.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (m_baseUrl.host() == QLatin1String("127.0.0.1") || m_baseUrl.host() == QLatin1String("localhost"))
        m_manager->setProxy(QNetworkProxy::NoProxy);
}

PlainHttpClient::~PlainHttpClient() = default;

QUrl PlainHttpClient::urlFor(const QString &path) const {
    // Trailing slashes go so that a base ending in "/" and a path starting with "/" join with one.
    QString base = m_baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + path, QUrl::StrictMode);
}

QCoro::Task<PlainHttpResponse> PlainHttpClient::get(QString path) {
    QNetworkRequest request(urlFor(path));
    request.setRawHeader("Accept", "application/json");
    co_return co_await await(m_manager->get(request), m_timeouts);
}

QCoro::Task<PlainHttpResponse> PlainHttpClient::postJson(QString path, QByteArray body) {
    QNetworkRequest request(urlFor(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    co_return co_await await(m_manager->post(request, body), m_timeouts);
}
