/*
 * Talks to the wallet's installment schedule endpoints. The list calls build a query, fetch, check
 * that the body is an object and turn its "items" into ServerInstallment rows; the three
 * transaction and buyer lists share listOf for this, while the duty list also reads a total. The
 * writing calls all go through post, which ignores the answer's content. scheduleMaps prepares
 * ledger installments in the form createSchedules expects.
 */
#include "features/wallet/data/installments_api.h"

#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/utils/json_fields.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <cmath>

namespace {

const QString kSchedules = QStringLiteral("/api/v1/wallet/installment-schedules");

// An absent or null body becomes an empty object, which then reads as an empty list. Any other
// kind, such as a bare array, throws.
QJsonObject installmentsApiBodyOf(const HttpResponse &response) {
    if (response.data.isObject()) return response.data.toObject();
    if (response.data.isUndefined() || response.data.isNull()) return {};
    throw TypeError(QStringLiteral("the schedule list is not an object"));
}

QList<ServerInstallment> itemsOf(const QJsonObject &body) {
    QList<ServerInstallment> rows;
    for (const QJsonObject &item : json_fields::objectList(body, QStringLiteral("items")))
        rows.append(ServerInstallment::fromJson(item));
    return rows;
}

// Client and query are taken by value: the coroutine frame then owns them while the request is
// suspended, whatever happens to the caller's objects.
QCoro::Task<QList<ServerInstallment>> listOf(std::shared_ptr<HttpClient> dio, QUrlQuery query) {
    const HttpResponse response = co_await dio->get(kSchedules, query);
    co_return itemsOf(installmentsApiBodyOf(response));
}

// For id 7 and "declare" this gives /api/v1/wallet/installment-schedules/7/declare.
QString idPath(qint64 id, const char *action) {
    return kSchedules + QLatin1Char('/') + QString::number(id) + QLatin1Char('/') + QLatin1String(action);
}

} // namespace

QCoro::Task<DutyInstallmentsPage> InstallmentsApi::listDutyInstallments(int limit, int offset) {
    // The local copy keeps the client alive across the await, even if this object is destroyed
    // meanwhile.
    const std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("offset"), QString::number(offset));
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    const HttpResponse response = co_await dio->get(kSchedules + QStringLiteral("/duty"), query);
    const QJsonObject body = installmentsApiBodyOf(response);
    DutyInstallmentsPage page;
    page.items = itemsOf(body);
    // Without a total from the server, the page's own row count stands in, so a page of 20 rows
    // reports 20.
    page.total = int(json_fields::optionalTruncatedInt(body, QStringLiteral("total")).value_or(page.items.size()));
    co_return page;
}

QCoro::Task<QList<ServerInstallment>> InstallmentsApi::listForBuyer() {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("100"));
    co_return co_await listOf(m_dio, query);
}

QCoro::Task<QList<ServerInstallment>> InstallmentsApi::listForBuyerTransaction(qint64 localTransactionId,
                                                                               QString sellerHash) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("seller_hash"), sellerHash);
    query.addQueryItem(QStringLiteral("local_transaction_id"), QString::number(localTransactionId));
    co_return co_await listOf(m_dio, query);
}

QCoro::Task<QList<ServerInstallment>> InstallmentsApi::listForSeller(QString buyerHash, qint64 localTransactionId) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("buyer_hash"), buyerHash);
    query.addQueryItem(QStringLiteral("local_transaction_id"), QString::number(localTransactionId));
    co_return co_await listOf(m_dio, query);
}

QCoro::Task<void> InstallmentsApi::createSchedules(QString buyerHash, QList<OrderedJson> installments,
                                                   qint64 localTransactionId, bool transactionIsCredit) {
    OrderedJson list = OrderedJson::array();
    // The list is this coroutine's own parameter, so moving its elements out leaves the caller's
    // list intact.
    for (OrderedJson &installment : installments) list.append(std::move(installment));
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("buyer_hash"), buyerHash);
    body.insert(QStringLiteral("local_transaction_id"), localTransactionId);
    body.insert(QStringLiteral("transaction_is_credit"), transactionIsCredit);
    body.insert(QStringLiteral("installments"), std::move(list));
    co_await post(kSchedules, body.toJson());
}

// Declaring, confirming and rejecting differ only in the last path segment; the id travels in the
// path and the body is empty.
QCoro::Task<void> InstallmentsApi::declarePayment(qint64 id) { co_await post(idPath(id, "declare"), {}); }

QCoro::Task<void> InstallmentsApi::confirmPayment(qint64 id) { co_await post(idPath(id, "confirm"), {}); }

QCoro::Task<void> InstallmentsApi::rejectPayment(qint64 id) { co_await post(idPath(id, "reject"), {}); }

// Completes once the request has been answered; a failure from the client passes through the await
// to the caller.
QCoro::Task<void> InstallmentsApi::post(QString path, QByteArray body) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    co_await dio->send(QByteArrayLiteral("POST"), path, QUrlQuery(), body);
}

QList<OrderedJson> InstallmentsApi::scheduleMaps(const QList<Installment> &installments) {
    QList<OrderedJson> maps;
    for (const Installment &installment : installments) {
        OrderedJson map = OrderedJson::object();
        map.insert(QStringLiteral("number"), installment.number);
        // One Toman is ten rials. An amount of 1250.25 gives 12502.5, which llround takes to
        // 12503; a plain cast would cut it to 12502.
        map.insert(QStringLiteral("amount_rials"), qint64(std::llround(installment.amount * 10)));
        // Converting to UTC first fixes the instant whatever the device's zone: 00:30 at +03:30 is
        // sent as 21:00 of the previous day, with a trailing Z.
        map.insert(QStringLiteral("due_date"), installment.dueDate.toUTC().toString(Qt::ISODateWithMs));
        maps.append(std::move(map));
    }
    return maps;
}
