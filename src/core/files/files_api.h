#pragma once

#include <memory>

class HttpClient;

// The file upload and download-address API, over the shared HTTP client.
class FilesApi {
public:
    explicit FilesApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}
    const std::shared_ptr<HttpClient> &client() const { return m_dio; }

private:
    std::shared_ptr<HttpClient> m_dio;
};
