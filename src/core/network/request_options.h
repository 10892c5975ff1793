#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Lets a caller give up on a request it started: cancel() aborts the call, which then fails
// with the cancel kind. Cancelling twice does nothing more.
class CancelToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel();
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// Per-request flags that travel with a request through the stages and are never sent.
namespace RequestExtras {
// A 401 or 403 of this request never refreshes, repeats or signs out.
inline const QString skipAuthLogout = QStringLiteral("skip_auth_logout");
// This request is already the one repetition after a token refresh.
inline const QString authRetried = QStringLiteral("auth_retried");
} // namespace RequestExtras

// One request as the stages see and change it. The client fills the base URL, its default
// headers (under the request's own) and its time-outs wherever the request sets none.
struct RequestOptions {
    QByteArray method = QByteArrayLiteral("GET");
    // Relative to the base URL, or an absolute http(s) URL of another service. Callers
    // encode path segments taken from data; query values are encoded here.
    QString path;
    QUrlQuery query;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QVariantMap extra;
    // Limits of this request; none takes the client's. Connect runs until the connection
    // stands, send while the body goes out, receive while the answer comes in; send and
    // receive start again with every piece that moves.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::shared_ptr<CancelToken> cancelToken;
    QUrl baseUrl;
    // The answer's body is handed over as raw bytes only: a successful answer is not decoded
    // (its `data` stays undefined), so a large body can be decoded elsewhere.
    bool bytesResponse = false;
    // Which statuses count as an answer rather than an error; none means 200 to 299.
    std::function<bool(int)> validateStatus;

    // The full address: the base URL followed by the path, with the query fully encoded.
    QUrl uri() const;
    // Whether the request goes to the base URL's scheme, host and port.
    bool targetsBaseOrigin() const;

    // Headers by name, in any letter case; setHeader replaces every earlier value.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value);
    void removeHeader(const QByteArray &name);

    bool extraFlag(const QString &key) const { return extra.value(key).toBool(); }

    // Whether sending the request twice does no more than sending it once: reads (GET,
    // HEAD, OPTIONS, TRACE). Anything else writes a record, moves money or posts a message,
    // and is sent at most once.
    bool safeToRepeat() const;
};

// Whether two addresses share scheme, host and port (default ports filled in).
bool isSameOrigin(const QUrl &a, const QUrl &b);
