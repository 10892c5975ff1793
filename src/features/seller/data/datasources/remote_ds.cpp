/*
 * Sends the seller's lookup, deletion and reminder requests through the shared HTTP client and
 * turns the lookup's answer into a result value. The lookup checks that the body is an object
 * before CreditQueryResult::fromJson reads its fields. The three public deletion calls differ only
 * in the last path word they hand to deletionStep, which builds the URL and body. Calls other than
 * the lookup drop the answer, so a caller learns of failure only by exception.
 */
#include "features/seller/data/datasources/remote_ds.h"

#include "core/credit/credit_defaults.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/utils/json_fields.h"
#include "core/utils/ordered_json.h"

#include <QUrl>
#include <QUrlQuery>

#include <cmath>

CreditQueryResult CreditQueryResult::fromJson(const QJsonObject &json) {
    CreditQueryResult result;
    result.grade = json_fields::optionalString(json, QStringLiteral("grade")).value_or(QStringLiteral("E1"));
    if (const std::optional<double> score = json_fields::optionalNumber(json, QStringLiteral("score"))) {
        // The whole-number test runs before the cast: 72.0 gives 72, while 72.5 throws. The bound
        // keeps the cast within int, where an out-of-range double would be undefined behaviour.
        if (*score != std::trunc(*score) || std::abs(*score) > 2147483647.0)
            throw TypeError(QStringLiteral("JSON field \"score\" is not an integer"));
        result.score = int(*score);
    }
    const std::optional<QString> label = json_fields::optionalString(json, QStringLiteral("grade_label"));
    // The grade is settled first because the fallback label depends on it; with both fields absent
    // the label is that of "E1". The trim only serves the blank test, so a sent label keeps its
    // outer spaces.
    result.gradeLabel = label && !label->trimmed().isEmpty() ? *label : CreditGradeLabels::forGrade(result.grade);
    return result;
}

QString SellerRemoteDataSource::pathSegment(const QString &text) {
    // Percent-encoded text is pure ASCII, so the Latin-1 conversion loses nothing. A hash such as
    // "a/b" becomes "a%2Fb" and cannot add a path level.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QCoro::Task<std::optional<CreditQueryResult>> SellerRemoteDataSource::queryCreditScore(QString hash) {
    // The local copy keeps the client alive while the coroutine is suspended, even if this object
    // is destroyed meanwhile.
    const std::shared_ptr<HttpClient> dio = m_dio;
    HttpResponse response;
    try {
        response = co_await dio->get(QStringLiteral("/api/v1/credit/lookup/") + pathSegment(hash));
    } catch (const NetworkError &error) {
        if (error.statusCode() == 402) throw InsufficientBalanceException::instance();
        throw;
    }
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the credit lookup is not an object"));
    co_return CreditQueryResult::fromJson(response.data.toObject());
}

// `step` is a bare pointer read inside a coroutine, so it must outlive the call; the callers here
// pass string literals, which do.
QCoro::Task<void> SellerRemoteDataSource::deletionStep(QString counterpartyHash, qint64 localTransactionId,
                                                       const char *step) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("counterparty_hash"), counterpartyHash);
    const QString path = QStringLiteral("/api/v1/sync/ledger/transactions/") + QString::number(localTransactionId) +
                         QLatin1Char('/') + QLatin1String(step);
    co_await dio->send(QByteArrayLiteral("POST"), path, QUrlQuery(), body.toJson());
}

QCoro::Task<void> SellerRemoteDataSource::requestTransactionDeletion(QString counterpartyHash,
                                                                     qint64 localTransactionId) {
    co_await deletionStep(counterpartyHash, localTransactionId, "request-deletion");
}

QCoro::Task<void> SellerRemoteDataSource::approveTransactionDeletion(QString counterpartyHash,
                                                                     qint64 localTransactionId) {
    co_await deletionStep(counterpartyHash, localTransactionId, "approve-deletion");
}

QCoro::Task<void> SellerRemoteDataSource::rejectTransactionDeletion(QString counterpartyHash,
                                                                    qint64 localTransactionId) {
    co_await deletionStep(counterpartyHash, localTransactionId, "reject-deletion");
}

QCoro::Task<void> SellerRemoteDataSource::sendSmsReminder(QString buyerHash, QDateTime dueDate, double amount) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("buyer_hash"), buyerHash);
    // Cutting before the conversion sends a whole number: 1500.9 goes out as 1500.
    body.insert(QStringLiteral("amount"), qint64(std::trunc(amount)));
    body.insert(QStringLiteral("due_date"), dueDate.toUTC().toString(Qt::ISODateWithMs));
    co_await dio->send(QByteArrayLiteral("POST"), QStringLiteral("/api/v1/notifications/sms/reminder"), QUrlQuery(),
                       body.toJson());
}
