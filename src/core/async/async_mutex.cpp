#include "core/async/async_mutex.h"

#include <QCoro/QCoroSignal>

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock() {
    if (!m_locked) {
        m_locked = true;
        co_return Guard(this);
    }
    auto waiter = std::make_shared<Waiter>();
    m_waiters.push_back(waiter);
    // unlock() hands the lock straight to the first waiter, so nobody can slip in between.
    co_await qCoro(&waiter->granted, &CompletionSignal::fired);
    co_return Guard(this);
}

void AsyncMutex::unlock() {
    while (!m_waiters.empty()) {
        std::shared_ptr<Waiter> next = std::move(m_waiters.front());
        m_waiters.pop_front();
        // A waiter whose coroutine is gone holds the only reference: skip it.
        if (next.use_count() == 1) continue;
        next->granted.fire();
        return;
    }
    m_locked = false;
}
