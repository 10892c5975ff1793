#pragma once

#include "core/network/http_interceptor.h"
#include "core/providers/provider_container.h"

// Error stage that raises the forced-update gate when a call is answered with HTTP 426,
// then passes every error on unchanged. Reads and writes the version state through the
// registry reference of the entry that created the client.
class ForceUpdateInterceptor : public HttpInterceptor {
public:
    explicit ForceUpdateInterceptor(Ref ref) : m_ref(std::move(ref)) {}
    const Ref &ref() const { return m_ref; }

    QCoro::Task<ErrorStep> onError(NetworkError error, RequestOptions options) override;

private:
    Ref m_ref;
};
