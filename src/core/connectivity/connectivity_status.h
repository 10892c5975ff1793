#pragma once

#include "core/providers/provider.h"

// Whether the device reports a network connection.
struct ConnectivityStatus {
    bool online = false;

    bool operator==(const ConnectivityStatus &) const = default;
};

// The connectivity of the process-wide source as a stream: the current state first (on
// the next turn of the event loop), then a new status on every change of the online flag.
// The subscription ends when the entry is dropped.
extern StreamProvider<ConnectivityStatus> connectivityStatusProvider;
