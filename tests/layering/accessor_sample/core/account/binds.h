// Nothing here hands out an HTTP client: the check names nothing.
#pragma once

#include <memory>

class HttpClient;

class Bound : public Base {
public:
    // Given something to bind, not accessors.
    std::shared_ptr<HttpClient> client(Ref &ref) const;
    static std::shared_ptr<HttpClient> stamping(std::shared_ptr<HttpClient> origin, QVariantMap extras);
    Bound() : m_dio(makeClient()) {}
    explicit Bound(std::shared_ptr<HttpClient> dio) : Base() {}
    ~Bound();
    // A body's locals and lambdas.
    void send() {
        std::shared_ptr<HttpClient> dio = m_dio;
        auto pick = [this]() -> std::shared_ptr<HttpClient> { return m_dio; };
    }
    // A comment that names std::shared_ptr<HttpClient> client() const, and a text that does.
    const char *text() const { return "std::shared_ptr<HttpClient> client() const;"; }
    // What an API gives instead: the account it belongs to.
    const AccountWork &work() const { return m_work; }
    enum class Kind { client };

protected:
    const std::shared_ptr<HttpClient> &protectedClient() const { return m_dio; }

private:
    struct Shared {
        std::shared_ptr<HttpClient> dio() const;
    };
    const std::shared_ptr<HttpClient> &client() const { return m_dio; }
    std::shared_ptr<HttpClient> m_dio;
    AccountWork m_work;
};

// A class's members are private unless it says otherwise.
class Hidden {
    std::shared_ptr<HttpClient> client() const;
};

/* A block comment:
   std::shared_ptr<HttpClient> client() const; */
