#pragma once

class ConnectivitySource;

// Request stage that refuses writes while the device reports no network. Holds the
// connectivity checker it asks (the process-wide one; not owned).
class ConnectivityGateInterceptor {
public:
    explicit ConnectivityGateInterceptor(ConnectivitySource *connectivity) : m_connectivity(connectivity) {}
    ConnectivitySource *connectivity() const { return m_connectivity; }

private:
    ConnectivitySource *m_connectivity;
};
