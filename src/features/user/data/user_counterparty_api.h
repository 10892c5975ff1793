#pragma once

#include <memory>

class HttpClient;

// The seller's counterparty resolution and contact link API, over the shared HTTP client.
class UserCounterpartyApi {
public:
    explicit UserCounterpartyApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}
    const std::shared_ptr<HttpClient> &client() const { return m_dio; }

private:
    std::shared_ptr<HttpClient> m_dio;
};
