#pragma once

#include "core/async/outcome.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// Runs a database task to its end and returns its value, passing its failure on.
// (QCoro::waitFor never returns when the awaited task throws.)
namespace dbtest {

template<typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<async_detail::Stored<T>> *value, std::exception_ptr *error) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            value->emplace();
        } else {
            value->emplace(co_await std::move(task));
        }
    } catch (...) {
        *error = std::current_exception();
    }
}

template<typename T>
T run(QCoro::Task<T> task) {
    std::optional<async_detail::Stored<T>> value;
    std::exception_ptr error;
    QCoro::waitFor(capture<T>(std::move(task), &value, &error));
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

} // namespace dbtest
