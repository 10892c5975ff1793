#pragma once

#include "core/async/outcome.h"
#include "support/manual_clock.h"

#include <stdexcept>

// Waits for `task` (processing events for at most `timeoutMs` of real time) and gives its
// value or rethrows its failure. QCoro::waitFor cannot be used for tasks that may throw:
// it never returns for them.
template<typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 20000) {
    auto outcome = std::make_shared<async_detail::Outcome<T>>();
    async_detail::driveInto<T>(std::move(task), outcome);
    if (!processEventsUntil([&] { return outcome->done; }, timeoutMs))
        throw std::logic_error("the task did not finish in time");
    return outcome->take();
}
