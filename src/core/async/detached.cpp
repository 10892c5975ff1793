#include "core/async/detached.h"

namespace {

DetachedErrorHook &hook() {
    static DetachedErrorHook h;
    return h;
}

void report(std::exception_ptr error, const QString &context) {
    try {
        if (hook()) hook()(error, context);
    } catch (...) {
        // A failing reporter must not take the process down with it.
    }
}

QCoro::Task<void> guard(QCoro::Task<void> task, QString context) {
    try {
        co_await std::move(task);
    } catch (...) {
        report(std::current_exception(), context);
    }
}

} // namespace

void setDetachedErrorHook(DetachedErrorHook h) { hook() = std::move(h); }

void runDetached(QCoro::Task<void> task, const QString &context) {
    guard(std::move(task), context); // the guard frees itself when it ends
}
