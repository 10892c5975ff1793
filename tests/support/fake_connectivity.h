/*
 * Holds a list of connectivity kinds and announces each replacement through changed(), even when
 * the new list equals the old.
 */
#pragma once

#include "core/connectivity/connectivity_source.h"

// Connectivity that the test sets by hand; set() emits changed().
class FakeConnectivity final : public ConnectivitySource {
    Q_OBJECT
public:
    explicit FakeConnectivity(QList<ConnectivityKind> kinds = {ConnectivityKind::Wifi}, QObject *parent = nullptr)
        : ConnectivitySource(parent), m_kinds(std::move(kinds)) {}

    QList<ConnectivityKind> current() const override { return m_kinds; }
    void set(QList<ConnectivityKind> kinds) {
        // Stored before the signal, so a slot that calls current() already sees the new kinds.
        m_kinds = std::move(kinds);
        Q_EMIT changed(m_kinds);
    }
    void setOnline() { set({ConnectivityKind::Wifi}); }
    void setOffline() { set({ConnectivityKind::None}); }

private:
    QList<ConnectivityKind> m_kinds;
};
