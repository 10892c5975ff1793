#pragma once

#include "core/errors/error_messages.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// The shape of a screen's action: try the work; when it throws, the user reads one text.

// The text a thrown error shows: `describe` for a std::exception (the general user text when
// none is given), `fallback` for anything else (the general text when it is null).
using ErrorTextMapper = std::function<QString(const std::exception &)>;
QString userTextFor(const std::exception_ptr &error, const ErrorTextMapper &describe = {},
                    const QString &fallback = QString());

// What an attempted action gave: its value, or the text its error maps to (with the error
// itself, for a caller that treats one kind apart).
template<typename T>
struct UserAttempt {
    std::optional<T> value;
    QString failure;
    std::exception_ptr error;

    bool ok() const { return !error; }
};

template<>
struct UserAttempt<void> {
    QString failure;
    std::exception_ptr error;

    bool ok() const { return !error; }
};

// Awaits `task` and catches what it throws. Name the task first, then await:
//     QCoro::Task<Answer> call = api->save(...);
//     const UserAttempt<Answer> saved = co_await tryForUserText(std::move(call), describe);
template<typename T>
QCoro::Task<UserAttempt<T>> tryForUserText(QCoro::Task<T> task, ErrorTextMapper describe = {},
                                           QString fallback = QString()) {
    UserAttempt<T> out;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            T value = co_await std::move(task);
            out.value.emplace(std::move(value));
        }
        co_return out;
    } catch (...) {
        out.error = std::current_exception();
    }
    out.failure = userTextFor(out.error, describe, fallback);
    co_return out;
}
