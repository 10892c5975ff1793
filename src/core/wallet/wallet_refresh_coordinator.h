#pragma once

#include "core/async/clock.h"

#include <QPointer>

#include <functional>
#include <memory>

class ProviderContainer;

// Marks the wallet as stale for code that holds no registry handle (ledger pushes,
// catalogue changes, reminders, chat messages: actions the server may charge for). A burst
// of marks ends in one invalidation of the wallet's cached views, 500 ms after the last.
class WalletRefreshCoordinator {
public:
    static WalletRefreshCoordinator &instance();

    // Bound once by the root view when it starts; marks before that are dropped.
    void setContainer(ProviderContainer *container) { m_container = container; }
    ProviderContainer *container() const { return m_container.data(); }

    void notifyWalletMaybeStale();

    // What the end of a burst runs; invalidateWalletCaches unless a test replaces it.
    using Invalidate = std::function<void(ProviderContainer &)>;
    void setInvalidateForTesting(Invalidate invalidate);
    bool isWaiting() const { return m_timer != nullptr; }
    // Unbinds and forgets a pending timer (a test starts afresh).
    void resetForTesting();

private:
    WalletRefreshCoordinator();
    void fire();

    QPointer<ProviderContainer> m_container;
    std::unique_ptr<ClockTimer> m_timer;
    Invalidate m_invalidate;
};
