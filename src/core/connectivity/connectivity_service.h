#pragma once

#include "core/connectivity/connectivity_source.h"

class QNetworkInformation;

// Connectivity from the platform's network information. When no backend can be loaded
// (a headless machine without a network manager) or the backend cannot tell, the state is
// unknown and reported as {Other}, which counts as connected: a missing plugin must not
// make the application refuse writes.
class PlatformConnectivitySource final : public ConnectivitySource {
    Q_OBJECT
public:
    explicit PlatformConnectivitySource(QObject *parent = nullptr);

    QList<ConnectivityKind> current() const override { return m_kinds; }
    bool hasBackend() const { return m_info != nullptr; }

private:
    void refresh();
    QList<ConnectivityKind> read() const;

    QNetworkInformation *m_info = nullptr;
    QList<ConnectivityKind> m_kinds;
};

// The one process-wide connectivity source, shared by the online check and the root
// view's listener. Created on first use from the platform; tests install a fake.
class ConnectivityService {
public:
    static ConnectivitySource &instance();
    // Installs a replacement (not owned); nullptr goes back to the platform source.
    static void setInstance(ConnectivitySource *source);

    static QList<ConnectivityKind> current() { return instance().current(); }
    static bool isConnected() { return ConnectivitySource::isConnected(instance().current()); }
};
