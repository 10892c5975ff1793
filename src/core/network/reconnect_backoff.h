#pragma once

#include <algorithm>
#include <chrono>

// The wait before the next attempt of a WebSocket that has scheduled `attempts` attempts
// before: 2^attempts seconds (1, 2, 4, 8, 16), at most 30 s.
inline std::chrono::seconds webSocketReconnectDelay(int attempts) {
    if (attempts >= 5) return std::chrono::seconds(30);
    return std::chrono::seconds(1 << std::max(attempts, 0));
}
