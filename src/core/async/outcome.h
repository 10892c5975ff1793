#pragma once

#include "core/async/completion_signal.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace async_detail {

template<typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// The eventual value or error of one piece of work, shared between the work's driver
// and the coroutines waiting for it.
template<typename T>
struct Outcome {
    bool done = false;
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    CompletionSignal signal;

    void finishWithValue(Stored<T> v) {
        value.emplace(std::move(v));
        done = true;
        signal.fire();
    }
    void finishWithError(std::exception_ptr e) {
        error = std::move(e);
        done = true;
        signal.fire();
    }

    T take() const {
        if (error) std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>) return *value;
    }
};

// Awaits `task` and records its outcome. Dropping the returned task does not stop the
// work: the coroutine keeps running and frees itself when it ends.
template<typename T>
QCoro::Task<void> driveInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->finishWithValue(std::monostate{});
        } else {
            outcome->finishWithValue(co_await std::move(task));
        }
    } catch (...) {
        outcome->finishWithError(std::current_exception());
    }
}

template<typename T>
QCoro::Task<void> waitUntilDone(std::shared_ptr<Outcome<T>> outcome) {
    if (!outcome->done) co_await qCoro(&outcome->signal, &CompletionSignal::fired);
}

} // namespace async_detail
