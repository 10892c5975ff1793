/*
 * Chooses between an installed factory and the D-Bus monitor, and turns repeated lock reports into
 * single signals.
 */
#include "core/device/session_lock_monitor.h"

// The D-Bus monitor, in its own file.
std::unique_ptr<SessionLockMonitor> createDBusSessionLockMonitor();

namespace {

SessionLockMonitor::Factory &factorySlot() {
    static SessionLockMonitor::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<SessionLockMonitor> SessionLockMonitor::create() {
    if (const auto &factory = factorySlot()) return factory();
    return createDBusSessionLockMonitor();
}

void SessionLockMonitor::setFactory(Factory factory) { factorySlot() = std::move(factory); }

void SessionLockMonitor::report(bool sessionLocked) {
    if (sessionLocked == m_locked) return;
    // Stored before the signal, so a slot that asks isLocked() sees the new state, and a repeated
    // report returns early.
    m_locked = sessionLocked;
    if (sessionLocked)
        Q_EMIT locked();
    else
        Q_EMIT unlocked();
}
