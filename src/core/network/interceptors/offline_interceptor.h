#pragma once

// Error stage of the offline path; passes every error on unchanged.
class OfflineInterceptor {
public:
    OfflineInterceptor() = default;
};
