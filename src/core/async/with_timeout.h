#pragma once

#include "core/async/clock.h"
#include "core/async/outcome.h"

#include <chrono>
#include <optional>

// Waits for `task` at most `limit` on the active clock. The work is never cancelled:
// when the limit passes first, the result is empty and the work keeps running to its
// end in the background (a late failure is dropped, as nobody waits for it any more).
// A failure before the limit reaches the caller.
template<typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto outcome = std::make_shared<async_detail::Outcome<T>>();
    async_detail::driveInto<T>(std::move(task), outcome); // detached on purpose
    if (!outcome->done) {
        auto timer = Clock::instance().createTimer();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &ClockTimer::timeout, &outcome->signal, &CompletionSignal::fire);
        timer->start(limit);
        co_await qCoro(&outcome->signal, &CompletionSignal::fired);
    }
    if (!outcome->done) co_return std::nullopt;
    co_return outcome->take();
}

// The same for work without a value: true when it finished within the limit.
inline QCoro::Task<bool> withTimeout(QCoro::Task<void> task, std::chrono::milliseconds limit) {
    auto outcome = std::make_shared<async_detail::Outcome<void>>();
    async_detail::driveInto<void>(std::move(task), outcome);
    if (!outcome->done) {
        auto timer = Clock::instance().createTimer();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &ClockTimer::timeout, &outcome->signal, &CompletionSignal::fire);
        timer->start(limit);
        co_await qCoro(&outcome->signal, &CompletionSignal::fired);
    }
    if (!outcome->done) co_return false;
    outcome->take();
    co_return true;
}
