#pragma once

#include "core/device/session_lock_monitor.h"

#include <QPointer>

// A desktop session the test locks and unlocks.
class FakeSessionLock final : public SessionLockMonitor {
public:
    void lock() { report(true); }
    void unlock() { report(false); }
};

// Installs FakeSessionLock as the platform's monitor for its lifetime; `last` is the
// monitor made most recently.
class FakeSessionLockScope {
public:
    FakeSessionLockScope() {
        SessionLockMonitor::setFactory([this] {
            auto monitor = std::make_unique<FakeSessionLock>();
            last = monitor.get();
            return monitor;
        });
    }
    ~FakeSessionLockScope() { SessionLockMonitor::setFactory({}); }
    FakeSessionLockScope(const FakeSessionLockScope &) = delete;
    FakeSessionLockScope &operator=(const FakeSessionLockScope &) = delete;

    QPointer<FakeSessionLock> last;
};
