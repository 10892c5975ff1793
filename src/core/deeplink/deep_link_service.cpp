/*
 * Turns wallet charge links into navigation to the charge-result page. start() waits for the
 * launching link, handles it and only then subscribes to later ones. Both ways lead into handle(),
 * which filters with chargeResultLocation() and posts the navigation to the event loop. Because
 * work can still be pending when dispose() is called, m_disposed is checked again after each wait.
 */
#include "core/deeplink/deep_link_service.h"

#include "core/deeplink/deep_link_hosts.h"

#include <QStringList>
#include <QTimer>

#include <utility>

namespace {

const QString ChargeResultRoute = QStringLiteral("/wallet/charge-result");

QCoro::Task<void> nothingToDo() { co_return; }

} // namespace

QString normalizedDeepLinkPath(const QUrl &uri) {
    QStringList segments;
    // A custom-scheme link names its first path word in the host position.
    const QString host = uri.host();
    if (!host.isEmpty() && !isWebLinkScheme(uri.scheme())) segments.append(host);
    const QString path = uri.path(QUrl::FullyEncoded);
    const auto parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString segment = QUrl::fromPercentEncoding(part.toUtf8());
        if (!segment.isEmpty()) segments.append(segment);
    }
    return QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

std::optional<QString> chargeResultLocation(const QUrl &uri) {
    const QString path = normalizedDeepLinkPath(uri);
    // The suffix test admits any prefix, such as "/en/wallet/charge-result"; the short form must
    // match whole, so "/en/charge-result" is not taken.
    const bool chargeResultPath =
        path == QLatin1String("/wallet/charge-result") || path == QLatin1String("/charge-result") ||
        path == QLatin1String("/fa/wallet/charge-result") || path.endsWith(QLatin1String("/wallet/charge-result"));
    if (!chargeResultPath) return std::nullopt;

    if (!isAcceptedLinkScheme(uri.scheme())) return std::nullopt;
    // Only web links have a server to check; with the custom scheme the host is already part of
    // the path.
    if (isWebLinkScheme(uri.scheme()) && !acceptedDeepLinkHosts().contains(uri.host(), Qt::CaseInsensitive))
        return std::nullopt;

    // Kept percent-encoded, so an encoded "&" inside a value does not turn into a separator in the
    // route.
    const QString query = uri.query(QUrl::FullyEncoded);
    if (query.isEmpty()) return ChargeResultRoute;
    return ChargeResultRoute + QLatin1Char('?') + query;
}

DeepLinkService::DeepLinkService(Navigate navigate, DeepLinkSource *links, QObject *parent)
    : QObject(parent), m_navigate(std::move(navigate)), m_links(links) {}

DeepLinkService::~DeepLinkService() { dispose(); }

QCoro::Task<void> DeepLinkService::start() {
    if (m_started || m_disposed) return nothingToDo();
    m_started = true;
    return run(QPointer<DeepLinkService>(this), m_links);
}

// Static with guarded pointers because the service may be destroyed while the coroutine is
// suspended; self must be tested after the await before any member is touched.
QCoro::Task<void> DeepLinkService::run(QPointer<DeepLinkService> self, QPointer<DeepLinkSource> links) {
    if (!links) co_return;
    std::optional<QUrl> initial;
    try {
        initial = co_await links->initialLink();
    } catch (...) {
        // A source that cannot tell the launching link has none to offer.
    }
    if (!self || self->m_disposed) co_return;
    if (initial) self->handle(*initial);
    self->subscribe();
}

void DeepLinkService::subscribe() {
    if (!m_links || m_subscription) return;
    // Failures of the stream (linkError) are of no interest here.
    m_subscription = connect(m_links, &DeepLinkSource::linkReceived, this, &DeepLinkService::handle);
}

void DeepLinkService::dispose() {
    m_disposed = true;
    if (m_subscription) disconnect(m_subscription);
    m_subscription = {};
}

void DeepLinkService::handle(const QUrl &uri) {
    const std::optional<QString> location = chargeResultLocation(uri);
    if (!location) return;
    // Open the page after the current event has finished, never inside the link callback.
    QTimer::singleShot(0, this, [this, target = *location] {
        // The timer's context object already cancels the call when the service is destroyed; this
        // covers a dispose() between posting and running.
        if (m_disposed || !m_navigate) return;
        try {
            m_navigate(target);
        } catch (...) {
            // Nothing here reports a failure: the link is dropped.
        }
    });
}
