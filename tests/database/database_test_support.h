#pragma once

#include "support/await_task.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// Runs a database task to its end and returns its value, passing its failure on.
namespace dbtest {

template<typename T>
T run(QCoro::Task<T> task) {
    return awaitTask<T>(std::move(task));
}

} // namespace dbtest
