#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

// Receives every failure of work started with runDetached (the crash reporter installs
// itself here at start-up).
using DetachedErrorHook = std::function<void(std::exception_ptr error, const QString &context)>;
void setDetachedErrorHook(DetachedErrorHook hook);

// Starts `task` without anyone waiting for it. Nothing it throws escapes: the failure is
// handed to the hook.
void runDetached(QCoro::Task<void> task, const QString &context = {});

namespace async_detail {
template<typename T>
QCoro::Task<void> discardValue(QCoro::Task<T> task) {
    co_await std::move(task);
}
} // namespace async_detail

template<typename T>
void runDetached(QCoro::Task<T> task, const QString &context = {}) {
    runDetached(async_detail::discardValue<T>(std::move(task)), context);
}
