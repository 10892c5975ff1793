#include "core/config/plain_http_client.h"

#include "core/async/clock.h"
#include "core/async/completion_signal.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

// Watches one reply: arms the connect limit until the request is sent, then the receive
// limit, restarted by every piece of the answer. When a limit passes the reply is aborted.
class ReplyWatch {
public:
    ReplyWatch(QNetworkReply *reply, PlainHttpClient::Timeouts timeouts)
        : m_reply(reply), m_timer(Clock::instance().createTimer()), m_timeouts(timeouts) {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &ClockTimer::timeout, reply, [this] {
            m_timedOut = true;
            if (m_reply) m_reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::requestSent, m_timer.get(), [this] { m_timer->start(m_timeouts.receive); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, m_timer.get(), [this] { restartReceive(); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, m_timer.get(), [this] { restartReceive(); });
        QObject::connect(reply, &QNetworkReply::finished, &m_done, [this] { finish(); });
        // The manager going away takes its replies with it.
        QObject::connect(reply, &QObject::destroyed, &m_done, [this] { finish(); });
        m_timer->start(m_timeouts.connect);
    }

    bool finished() const { return m_finished; }
    bool timedOut() const { return m_timedOut; }
    CompletionSignal &done() { return m_done; }

private:
    void finish() {
        if (m_finished) return;
        m_timer->stop();
        m_finished = true;
        m_done.fire();
    }
    void restartReceive() {
        if (m_timer->isActive()) m_timer->start(m_timeouts.receive);
    }

    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<ClockTimer> m_timer;
    PlainHttpClient::Timeouts m_timeouts;
    CompletionSignal m_done;
    bool m_finished = false;
    bool m_timedOut = false;
};

// Deletes the reply when the request is over, unless its manager already did.
class ReplyHolder {
public:
    explicit ReplyHolder(QNetworkReply *reply) : m_reply(reply) {}
    ~ReplyHolder() {
        if (!m_reply) return;
        if (m_reply->isRunning()) m_reply->abort();
        m_reply->deleteLater();
    }
    QNetworkReply *get() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

QCoro::Task<PlainHttpResponse> await(QNetworkReply *raw, PlainHttpClient::Timeouts timeouts) {
    ReplyHolder holder(raw);
    ReplyWatch watch(raw, timeouts);
    if (!watch.finished()) co_await qCoro(&watch.done(), &CompletionSignal::fired);

    PlainHttpResponse r;
    QNetworkReply *reply = holder.get();
    if (watch.timedOut() || !reply) {
        r.error = watch.timedOut() ? QStringLiteral("timed out") : QStringLiteral("cancelled");
        co_return r;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_timeouts(timeouts),
      m_manager(new QNetworkAccessManager(this)) {
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (m_baseUrl.host() == QLatin1String("127.0.0.1") || m_baseUrl.host() == QLatin1String("localhost"))
        m_manager->setProxy(QNetworkProxy::NoProxy);
}

PlainHttpClient::~PlainHttpClient() = default;

QUrl PlainHttpClient::urlFor(const QString &path) const {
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
