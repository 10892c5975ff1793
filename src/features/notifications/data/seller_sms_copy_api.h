#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class HttpClient;

// One kind of event whose SMS a seller may also receive himself.
struct SellerSmsCopyCategory {
    QString key;
    QString title;
    QString subtitle;
};

namespace seller_sms_copies {
// The five categories in the order they are shown.
const QList<SellerSmsCopyCategory> &categories();
// Every category on, then each boolean of the answer's "copies" object; anything else is
// ignored.
QMap<QString, bool> fromBody(const QJsonValue &body);
} // namespace seller_sms_copies

// The seller's SMS copy switches; failures reach the caller.
class SellerSmsCopyApi {
public:
    explicit SellerSmsCopyApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // GET /api/v1/notifications/seller-sms-copies.
    QCoro::Task<QMap<QString, bool>> getCopies();
    // PUT /api/v1/notifications/seller-sms-copies {"category", "enabled"}.
    QCoro::Task<void> setCopy(QString category, bool enabled);

private:
    std::shared_ptr<HttpClient> m_dio;
};
