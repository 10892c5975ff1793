// Public accessors that hand out an HTTP client, one of each kind: the check names each.
#pragma once

#include <memory>

class DioClient;
class HttpClient;

class FilesLike {
    Q_OBJECT
public:
    explicit FilesLike(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}
    // Defined here, a reference to the member.
    const std::shared_ptr<HttpClient> &client() const { return m_dio; }
    // Declared here, defined elsewhere.
    const std::shared_ptr<HttpClient> &dio() const;
    // A copy out of a weak pointer.
    std::shared_ptr<HttpClient> retryClient() const { return m_retry.lock(); }
    // A plain pointer, from a static function.
    static HttpClient *shared();
    // Written over two lines.
    const std::shared_ptr<DioClient> &
    builder() const;

private:
    std::shared_ptr<HttpClient> m_dio;
    std::weak_ptr<HttpClient> m_retry;
};

// A struct's members are public unless it says otherwise.
struct ServiceLike {
    auto http() const -> std::shared_ptr<HttpClient>;
};

namespace sample {
// A function of a namespace.
std::shared_ptr<HttpClient> sharedClient();
} // namespace sample
