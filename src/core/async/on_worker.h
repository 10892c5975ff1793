#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace async_detail {

template<typename T>
struct WorkerOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

} // namespace async_detail

// Runs `work` (pure work: no database, no QObject of the calling thread) on a thread of the
// global pool while the event loop goes on; its value, or its error rethrown here.
template<typename F, typename T = std::invoke_result_t<F>>
QCoro::Task<T> onWorker(F work) {
    static_assert(!std::is_void_v<T>, "give the work a value");
    QFuture<async_detail::WorkerOutcome<T>> future = QtConcurrent::run([work = std::move(work)]() mutable {
        async_detail::WorkerOutcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    async_detail::WorkerOutcome<T> outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}
