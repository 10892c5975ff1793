#pragma once

#include "core/async/clock.h"
#include "core/async/outcome.h"

#include <chrono>
#include <optional>

namespace async_detail {

// Starts `task` (detached) and waits until it ends or `limit` passes on the active clock.
template<typename T>
QCoro::Task<std::shared_ptr<Outcome<T>>> runWithLimit(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto outcome = std::make_shared<Outcome<T>>();
    driveInto<T>(std::move(task), outcome); // detached on purpose: never cancelled
    if (!outcome->done) {
        auto timer = Clock::instance().createTimer();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &ClockTimer::timeout, &outcome->signal, &CompletionSignal::fire);
        timer->start(limit);
        co_await qCoro(&outcome->signal, &CompletionSignal::fired);
    }
    co_return outcome;
}

} // namespace async_detail

// Waits for `task` at most `limit` on the active clock. The work is never cancelled:
// when the limit passes first, the result is empty and the work keeps running to its
// end in the background (a late failure is dropped, as nobody waits for it any more).
// A failure before the limit reaches the caller.
template<typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto outcome = co_await async_detail::runWithLimit<T>(std::move(task), limit);
    if (!outcome->done) co_return std::nullopt;
    co_return outcome->take();
}

// The same for work without a value: true when it finished within the limit.
inline QCoro::Task<bool> withTimeout(QCoro::Task<void> task, std::chrono::milliseconds limit) {
    auto outcome = co_await async_detail::runWithLimit<void>(std::move(task), limit);
    if (!outcome->done) co_return false;
    outcome->take();
    co_return true;
}
