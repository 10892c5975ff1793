#pragma once

#include "core/async/outcome.h"

#include <functional>
#include <memory>

// Single flight: while one call is pending, further callers wait for the same result
// instead of starting the work again. A failure reaches every waiter. Once the work
// has finished, the next call starts it afresh.
template<typename T>
class SharedResult {
public:
    using Start = std::function<QCoro::Task<T>()>;

    QCoro::Task<T> run(Start start) {
        auto outcome = m_pending;
        if (!outcome || outcome->done) {
            outcome = std::make_shared<async_detail::Outcome<T>>();
            m_pending = outcome;
            async_detail::driveInto<T>(start(), outcome); // detached on purpose
        }
        return await(std::move(outcome));
    }

    bool isPending() const { return m_pending && !m_pending->done; }

private:
    static QCoro::Task<T> await(std::shared_ptr<async_detail::Outcome<T>> outcome) {
        co_await async_detail::waitUntilDone<T>(outcome);
        co_return outcome->take();
    }

    std::shared_ptr<async_detail::Outcome<T>> m_pending;
};
