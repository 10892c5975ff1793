#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;

// The buyer's declaration of a payment to a seller; the server notifies the seller by SMS
// (charged to the buyer's wallet).
class PaymentsApi {
public:
    static constexpr const char *kPath = "/api/v1/credit/payment-declaration";

    explicit PaymentsApi(std::shared_ptr<HttpClient> dio);

    // The wire text of a payment type index: "cash", "card", "sheba", "goods", "other";
    // an index outside 0..4 gives "other".
    static QString paymentTypeWire(int typeIndex);

    // POST /api/v1/credit/payment-declaration; keys in a fixed order, the optional ones only
    // when they carry something ("bank_code" not empty, ids above 0, trimmed texts not
    // empty). The answer is not read; the client's error reaches the caller.
    QCoro::Task<void> declarePayment(QString sellerHash, qint64 amountRials, int typeIndex,
                                     std::optional<QString> bankCode, std::optional<qint64> transactionId,
                                     std::optional<qint64> installmentId, QString reference, QString description);

private:
    std::shared_ptr<HttpClient> m_dio;
};
