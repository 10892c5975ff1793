#pragma once

#include "core/exceptions/app_exceptions.h"

#include <exception>

// Whether `error` is the refusal of a paid request for lack of wallet balance: a run of paid
// requests stops at the first one, since every later request would be refused too.
inline bool isInsufficientBalance(const std::exception_ptr &error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const InsufficientBalanceException &) {
        return true;
    } catch (...) {
        return false;
    }
}
