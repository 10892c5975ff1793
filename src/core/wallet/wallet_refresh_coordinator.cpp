/*
 * Gathers bursts of "wallet may be stale" marks into one invalidation. Each mark restarts a
 * single-shot timer, and fire() then runs the stored callback on the bound container.
 */
#include "core/wallet/wallet_refresh_coordinator.h"

#include "core/providers/provider_container.h"
#include "core/wallet/wallet_caches.h"

using namespace std::chrono_literals;

WalletRefreshCoordinator &WalletRefreshCoordinator::instance() {
    static WalletRefreshCoordinator coordinator;
    return coordinator;
}

WalletRefreshCoordinator::WalletRefreshCoordinator() : m_invalidate(invalidateWalletCaches) {}

void WalletRefreshCoordinator::notifyWalletMaybeStale() {
    if (!m_container) return;
    // Assigning destroys the pending timer and its connection: marks at 0 and 300 ms fire once, at
    // 800 ms.
    m_timer = Clock::instance().createTimer();
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &ClockTimer::timeout, [this] { fire(); });
    m_timer->start(500ms);
}

void WalletRefreshCoordinator::fire() {
    // The timer may not be destroyed inside its own signal.
    if (m_timer) m_timer.release()->deleteLater();
    // The container is checked again because the QPointer clears itself if it was destroyed during
    // the wait.
    if (m_container && m_invalidate) m_invalidate(*m_container);
}

void WalletRefreshCoordinator::setInvalidateForTesting(Invalidate invalidate) {
    m_invalidate = invalidate ? std::move(invalidate) : Invalidate(invalidateWalletCaches);
}

void WalletRefreshCoordinator::resetForTesting() {
    m_timer.reset();
    m_container.clear();
    m_invalidate = invalidateWalletCaches;
}
