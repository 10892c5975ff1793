/*
 * Turns the reachability and transport medium of QNetworkInformation into a list of
 * ConnectivityKind and keeps the latest list for current(). The source reads once while it is
 * constructed and again on either Qt signal, and announces a list only when it differs from the
 * kept one. ConnectivityService hands out that source, or the replacement in g_override while one
 * is set.
 */
#include "core/connectivity/connectivity_service.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>

PlatformConnectivitySource::PlatformConnectivitySource(QObject *parent) : ConnectivitySource(parent) {
    if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend())
        m_info = QNetworkInformation::instance();
    if (m_info) {
        connect(m_info, &QNetworkInformation::reachabilityChanged, this, &PlatformConnectivitySource::refresh);
        connect(m_info, &QNetworkInformation::transportMediumChanged, this, &PlatformConnectivitySource::refresh);
    }
    m_kinds = read();
}

QList<ConnectivityKind> PlatformConnectivitySource::read() const {
    if (!m_info) return {ConnectivityKind::Other};
    // Reachability decides first, so Disconnected gives {None} whatever the medium says. Local and
    // Site go on to the medium like Online and thus count as connected.
    switch (m_info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected: return {ConnectivityKind::None};
    case QNetworkInformation::Reachability::Unknown: return {ConnectivityKind::Other};
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online: break;
    }
    switch (m_info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return {ConnectivityKind::Ethernet};
    case QNetworkInformation::TransportMedium::WiFi: return {ConnectivityKind::Wifi};
    case QNetworkInformation::TransportMedium::Cellular: return {ConnectivityKind::Mobile};
    case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectivityKind::Bluetooth};
    case QNetworkInformation::TransportMedium::Unknown: break;
    }
    return {ConnectivityKind::Other};
}

void PlatformConnectivitySource::refresh() {
    auto kinds = read();
    if (kinds == m_kinds) return;
    // Stored before the signal, so a slot that calls current() already sees the new list.
    m_kinds = std::move(kinds);
    Q_EMIT changed(m_kinds);
}

namespace {

ConnectivitySource *g_override = nullptr;

} // namespace

ConnectivitySource &ConnectivityService::instance() {
    if (g_override) return *g_override;
    // Lives as long as the application object (QNetworkInformation belongs to it too).
    static QPointer<PlatformConnectivitySource> platform;
    if (!platform) platform = new PlatformConnectivitySource(QCoreApplication::instance());
    return *platform;
}

// Only later instance() calls see the swap: nothing is emitted, and existing connections stay with
// the former source.
void ConnectivityService::setInstance(ConnectivitySource *source) { g_override = source; }
