/*
 * Reads, adds and deletes products of the server's catalogue and turns answers into ApiProduct
 * values. Creating and removing go through `charged`, which translates a refused payment; listing
 * calls the client directly. Both parsing paths end in ApiProduct::fromJson, so a product without
 * an id is rejected whether listed or just created.
 */
#include "features/seller/data/repositories/remote_product_repo.h"

#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/utils/json_fields.h"
#include "core/utils/ordered_json.h"
#include "core/validation/app_text_limits.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace {

const QString kProducts = QStringLiteral("/api/v1/sync/products");

// A paid call: a refusal for lack of balance becomes InsufficientBalanceException.
QCoro::Task<HttpResponse> charged(std::shared_ptr<HttpClient> dio, QByteArray method, QString path, QByteArray body) {
    // The arguments are taken by value, so the coroutine owns the client pointer, path and body
    // until the answer arrives.
    try {
        co_return co_await dio->send(method, path, QUrlQuery(), body);
    } catch (const NetworkError &error) {
        if (error.statusCode() == 402) throw InsufficientBalanceException::instance();
        throw;
    }
}

} // namespace

ApiProduct ApiProduct::fromJson(const QJsonObject &json) {
    // A missing id must throw, since the default 0 would otherwise pass for a real one. A
    // fractional id is cut: 12.9 reads as 12.
    const std::optional<qint64> id = json_fields::optionalTruncatedInt(json, QStringLiteral("id"));
    if (!id) throw TypeError(QStringLiteral("a product without \"id\""));
    ApiProduct product;
    product.id = *id;
    product.name = json_fields::optionalString(json, QStringLiteral("name")).value_or(QString());
    product.description = json_fields::optionalString(json, QStringLiteral("description")).value_or(QString());
    return product;
}

QCoro::Task<QList<ApiProduct>> RemoteProductRepository::listAll() {
    const std::shared_ptr<HttpClient> dio = m_dio;
    const HttpResponse response = co_await dio->get(kProducts);
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the product list is not an object"));
    QList<ApiProduct> out;
    // One unreadable product fails the whole listing; no partial list is returned.
    for (const QJsonObject &item : json_fields::objectList(response.data.toObject(), QStringLiteral("products")))
        out.append(ApiProduct::fromJson(item));
    co_return out;
}

QCoro::Task<ApiProduct> RemoteProductRepository::create(QString name, QString description) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("name"), AppTextLimits::clampName(name));
    body.insert(QStringLiteral("description"), AppTextLimits::clampDescOptional(description));
    const HttpResponse response = co_await charged(m_dio, QByteArrayLiteral("POST"), kProducts, body.toJson());
    // This check runs after the server has answered the paid call, so a TypeError here does not
    // mean that nothing was created.
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the created product is not an object"));
    co_return ApiProduct::fromJson(response.data.toObject());
}

QCoro::Task<void> RemoteProductRepository::remove(qint64 id) {
    // Product 7 is deleted at the list's path followed by "/7". The answer's body is ignored;
    // returning without an exception is the only sign of success.
    co_await charged(m_dio, QByteArrayLiteral("DELETE"), kProducts + QLatin1Char('/') + QString::number(id), {});
}
