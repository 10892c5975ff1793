/*
 * Works out where a request really goes and what it carries. uri() joins base URL, path and query,
 * and targetsBaseOrigin() judges that final address, so an absolute path is compared by its own
 * host. Headers are a list searched without regard to letter case. CancelToken passes a caller's
 * wish to stop on as a signal.
 */
#include "core/network/request_options.h"

#include <QStringList>

void CancelToken::cancel() {
    if (m_cancelled) return;
    // Set before the signal, so receivers already read isCancelled() as true and a nested cancel()
    // emits nothing.
    m_cancelled = true;
    Q_EMIT cancelled();
}

namespace {

bool isAbsoluteHttpUrl(const QString &path) {
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// An https address without a port gives 443 and an http one 80; another scheme without a port
// gives -1.
int portOf(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

} // namespace

QUrl RequestOptions::uri() const {
    QUrl url;
    if (isAbsoluteHttpUrl(path)) {
        url = QUrl(path);
    } else {
        QString base = baseUrl.toString();
        while (base.endsWith(QLatin1Char('/'))) base.chop(1);
        // Exactly one slash joins the two: base "/v1//" with path "items" or "/items" ends in
        // "/v1/items".
        url = QUrl(path.startsWith(QLatin1Char('/')) ? base + path : base + QLatin1Char('/') + path);
    }
    // A non-empty query replaces one written in the path; an empty one leaves that in place.
    if (!query.isEmpty()) {
        // Encode every value fully: QUrlQuery leaves "+" and "&" in values as they are.
        QStringList parts;
        // Decoding first avoids encoding twice: the value "a+b&c" goes out as "a%2Bb%26c".
        for (const auto &item : query.queryItems(QUrl::FullyDecoded))
            parts.append(QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=') +
                         QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

bool isSameOrigin(const QUrl &a, const QUrl &b) {
    if (!a.isValid() || !b.isValid()) return false;
    // An unknown port (-1) never matches, even when both addresses are otherwise equal.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b) && portOf(a) != -1;
}

bool RequestOptions::targetsBaseOrigin() const { return isSameOrigin(uri(), baseUrl); }

QByteArray RequestOptions::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    // A missing header and one with an empty value look the same here; hasHeader() tells them
    // apart.
    return {};
}

bool RequestOptions::hasHeader(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void RequestOptions::setHeader(const QByteArray &name, const QByteArray &value) {
    // Removing first leaves a single entry for the name, whatever letter case the earlier ones
    // had.
    removeHeader(name);
    headers.append({name, value});
}

void RequestOptions::removeHeader(const QByteArray &name) {
    headers.removeIf(
        [&name](const QPair<QByteArray, QByteArray> &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool RequestOptions::safeToRepeat() const {
    const QByteArray verb = method.toUpper();
    return verb == "GET" || verb == "HEAD" || verb == "OPTIONS" || verb == "TRACE";
}
