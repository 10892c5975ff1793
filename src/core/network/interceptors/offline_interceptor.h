#pragma once

#include "core/network/http_interceptor.h"

// Error stage of the offline path: passes every error on unchanged.
class OfflineInterceptor : public HttpInterceptor {
public:
    OfflineInterceptor() = default;
};
