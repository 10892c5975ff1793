/*
 * Checks connectivity inside a coroutine, so the exception reaches the caller at co_await.
 */
#include "core/connectivity/online_check.h"

#include "core/connectivity/connectivity_service.h"
#include "core/exceptions/app_exceptions.h"

QCoro::Task<void> ensureOnlineForMutation() {
    if (!ConnectivityService::isConnected()) throw OnlineRequiredException();
    co_return;
}
