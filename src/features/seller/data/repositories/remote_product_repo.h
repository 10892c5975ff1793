#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

class HttpClient;

// One product of the server's catalogue.
struct ApiProduct {
    qint64 id = 0;
    QString name;
    QString description;

    // "id" must be a number (truncated); absent texts read as empty. A value of another kind
    // throws TypeError.
    static ApiProduct fromJson(const QJsonObject &json);

    bool operator==(const ApiProduct &) const = default;
};

// The client of the seller's product catalogue on the server. Adding and deleting are paid
// operations: a 402 answer becomes InsufficientBalanceException; every other failure passes
// as the shared client raised it.
class RemoteProductRepository {
public:
    explicit RemoteProductRepository(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // GET /api/v1/sync/products: the answer's "products" (absent: none).
    QCoro::Task<QList<ApiProduct>> listAll();
    // POST with the name clamped to 128 code points and the description to 512 ("" when blank).
    QCoro::Task<ApiProduct> create(QString name, QString description);
    QCoro::Task<void> remove(qint64 id);

private:
    std::shared_ptr<HttpClient> m_dio;
};
