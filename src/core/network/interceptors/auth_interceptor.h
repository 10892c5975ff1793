#pragma once

#include <memory>

class AppSecretStorage;
class HttpClient;

// Token stage: attaches the bearer token and refreshes it. Holds its own client for the
// refresh call and the secure storage; its retry client is set after the shared client
// has been built.
class AuthInterceptor {
public:
    AuthInterceptor(std::shared_ptr<HttpClient> refreshClient, const AppSecretStorage *storage)
        : m_refreshClient(std::move(refreshClient)), m_storage(storage) {}

    const std::shared_ptr<HttpClient> &refreshClient() const { return m_refreshClient; }
    const AppSecretStorage *storage() const { return m_storage; }
    // Not owned: the registry keeps the shared client alive while this stage is in use.
    HttpClient *retryClient() const { return m_retryClient; }
    void setRetryClient(HttpClient *client) { m_retryClient = client; }

private:
    std::shared_ptr<HttpClient> m_refreshClient;
    const AppSecretStorage *m_storage;
    HttpClient *m_retryClient = nullptr;
};
