/*
 * Sends one payment declaration as an ordered JSON body over the shared HTTP client. Required keys
 * are written first, optional ones are left out when they carry nothing, and the call ends when
 * the request does, with its response dropped.
 */
#include "features/buyer/data/payments_api.h"

#include "core/network/http_client.h"
#include "core/utils/ordered_json.h"
#include "core/validation/app_text_limits.h"

#include <QUrlQuery>

PaymentsApi::PaymentsApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

QString PaymentsApi::paymentTypeWire(int typeIndex) {
    switch (typeIndex) {
    case 0: return QStringLiteral("cash");
    case 1: return QStringLiteral("card");
    case 2: return QStringLiteral("sheba");
    case 3: return QStringLiteral("goods");
    default: return QStringLiteral("other");
    }
}

QCoro::Task<void> PaymentsApi::declarePayment(QString sellerHash, qint64 amountRials, int typeIndex,
                                              std::optional<QString> bankCode, std::optional<qint64> transactionId,
                                              std::optional<qint64> installmentId, QString reference,
                                              QString description) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("seller_hash"), sellerHash);
    // Sent as given: a figure in toman has to be multiplied by ten beforehand, 5,000 toman being
    // 50,000 rials.
    body.insert(QStringLiteral("amount_rials"), amountRials);
    body.insert(QStringLiteral("payment_type"), paymentTypeWire(typeIndex));
    if (bankCode && !bankCode->isEmpty()) body.insert(QStringLiteral("bank_code"), *bankCode);
    if (transactionId && *transactionId > 0) body.insert(QStringLiteral("transaction_id"), *transactionId);
    if (installmentId && *installmentId > 0) body.insert(QStringLiteral("installment_id"), *installmentId);
    const QString ref = AppTextLimits::clampNameOptional(reference);
    // Tested after clamping, so a text that the clamp reduces to nothing is left out as well.
    if (!ref.isEmpty()) body.insert(QStringLiteral("reference"), ref);
    const QString desc = AppTextLimits::clampDescOptional(description);
    if (!desc.isEmpty()) body.insert(QStringLiteral("description"), desc);
    body.insert(QStringLiteral("notify_seller"), true);
    // The coroutine's own reference keeps the client alive while the request is pending, even if
    // the PaymentsApi object goes first.
    const std::shared_ptr<HttpClient> dio = m_dio;
    const QByteArray payload = body.toJson();
    const QByteArray method = QByteArrayLiteral("POST");
    const QString path = QString::fromLatin1(kPath);
    const QUrlQuery query;
    auto sending = dio->send(method, path, query, payload);
    co_await std::move(sending);
}
