#include "core/sync/ledger_api.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/utils/json_fields.h"
#include "core/utils/safe_numeric.h"
#include "core/validation/app_text_limits.h"
#include "shared/domain/transaction_catalogue.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>

using namespace json_fields;

namespace {

[[noreturn]] void wrongKind(const QString &key, const char *expected) {
    throw TypeError(QStringLiteral("ledger field \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

// The value under the capitalised key, or under the snake_case key when that one is
// missing or null.
QJsonValue firstOf(const QJsonObject &json, const QString &capitalised, const QString &snake) {
    const QJsonValue first = json.value(capitalised);
    if (!first.isUndefined() && !first.isNull()) return first;
    return json.value(snake);
}

bool isAbsent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

std::optional<qint64> truncatedInt(const QJsonValue &v, const QString &key) {
    if (isAbsent(v)) return std::nullopt;
    if (!v.isDouble()) wrongKind(key, "a number");
    return v.toInteger(truncateToInt64(v.toDouble()));
}

std::optional<QString> text(const QJsonValue &v, const QString &key) {
    if (isAbsent(v)) return std::nullopt;
    if (!v.isString()) wrongKind(key, "a text");
    return v.toString();
}

QDateTime dateOr(const QJsonValue &v, const QString &key, const QDateTime &now) {
    const auto raw = text(v, key);
    if (!raw) return now;
    const auto parsed = parseIsoDateTime(*raw);
    return parsed ? *parsed : now;
}

// The objects of a list; a missing or null list is empty, anything else but a list of
// objects throws.
QList<QJsonObject> objectList(const QJsonValue &v, const QString &key) {
    QList<QJsonObject> out;
    if (isAbsent(v)) return out;
    if (!v.isArray()) wrongKind(key, "a list");
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject()) wrongKind(key, "a list of objects");
        out.append(element.toObject());
    }
    return out;
}

int clampToInt(qint64 v) {
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double tomanOf(const QJsonObject &json, const QString &key) {
    return double(optionalTruncatedInt(json, key).value_or(0)) / 10.0;
}

QByteArray confirmationBody(const QString &counterpartyHash, int installmentNumber, qint64 localId) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("local_id"), localId);
    body.insert(QStringLiteral("counterparty_hash"), counterpartyHash);
    body.insert(QStringLiteral("installment_number"), installmentNumber);
    return body.toJson();
}

QString transactionPath(qint64 localId) {
    return QStringLiteral("/api/v1/sync/ledger/transactions/") + QString::number(localId);
}

struct ParseOutcome {
    QList<LedgerTransactionDto> records;
    std::exception_ptr error;
};

ParseOutcome parseCatching(const QByteArray &bytes, const QDateTime &now) {
    ParseOutcome outcome;
    try {
        outcome.records = parseLedgerTransactionsBytes(bytes, now);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

} // namespace

LedgerInstallmentDto LedgerInstallmentDto::fromJson(const QJsonObject &json, const QDateTime &now) {
    static const QString kNumberCap = QStringLiteral("InstallmentNumber");
    static const QString kNumber = QStringLiteral("installment_number");
    static const QString kNumberShort = QStringLiteral("number");
    static const QString kAmountCap = QStringLiteral("AmountRials");
    static const QString kAmount = QStringLiteral("amount_rials");
    static const QString kDueCap = QStringLiteral("DueDate");
    static const QString kDue = QStringLiteral("due_date");
    static const QString kStatusCap = QStringLiteral("Status");
    static const QString kStatus = QStringLiteral("status");
    static const QString kIdCap = QStringLiteral("ID");
    static const QString kId = QStringLiteral("id");

    LedgerInstallmentDto dto;
    QJsonValue number = firstOf(json, kNumberCap, kNumber);
    if (isAbsent(number)) number = json.value(kNumberShort);
    if (const auto n = truncatedInt(number, kNumber)) dto.number = clampToInt(*n);
    dto.amountRials = truncatedInt(firstOf(json, kAmountCap, kAmount), kAmount).value_or(0);
    dto.dueDate = dateOr(firstOf(json, kDueCap, kDue), kDue, now);
    if (const auto status = text(firstOf(json, kStatusCap, kStatus), kStatus)) dto.status = *status;
    truncatedInt(firstOf(json, kIdCap, kId), kId); // must be a number when present; not kept
    return dto;
}

LedgerTransactionDto LedgerTransactionDto::fromJson(const QJsonObject &json) {
    return fromJson(json, Clock::instance().now());
}

LedgerTransactionDto LedgerTransactionDto::fromJson(const QJsonObject &json, const QDateTime &now) {
    static const QString kLocalIdCap = QStringLiteral("LocalID");
    static const QString kLocalId = QStringLiteral("local_id");
    static const QString kSellerCap = QStringLiteral("SellerHash");
    static const QString kSeller = QStringLiteral("seller_hash");
    static const QString kBuyerCap = QStringLiteral("BuyerHash");
    static const QString kBuyer = QStringLiteral("buyer_hash");
    static const QString kTypeCap = QStringLiteral("TxType");
    static const QString kType = QStringLiteral("type");
    static const QString kBusinessType = QStringLiteral("business_type");
    static const QString kLineItems = QStringLiteral("line_items");
    static const QString kAmountCap = QStringLiteral("AmountRials");
    static const QString kAmount = QStringLiteral("amount_rials");
    static const QString kDescriptionCap = QStringLiteral("Description");
    static const QString kDescription = QStringLiteral("description");
    static const QString kDateCap = QStringLiteral("TransactionDate");
    static const QString kDate = QStringLiteral("transaction_date");
    static const QString kStatusCap = QStringLiteral("Status");
    static const QString kStatus = QStringLiteral("status");
    static const QString kInstallmentsCap = QStringLiteral("Installments");
    static const QString kInstallments = QStringLiteral("installments");
    static const QString kPayments = QStringLiteral("payments");
    static const QString kCreatedByCap = QStringLiteral("CreatedByHash");
    static const QString kCreatedBy = QStringLiteral("created_by_hash");

    LedgerTransactionDto dto;
    dto.localId = truncatedInt(firstOf(json, kLocalIdCap, kLocalId), kLocalId).value_or(0);
    dto.sellerHash = text(firstOf(json, kSellerCap, kSeller), kSeller).value_or(QString());
    dto.buyerHash = text(firstOf(json, kBuyerCap, kBuyer), kBuyer).value_or(QString());
    if (const auto type = text(firstOf(json, kTypeCap, kType), kType)) dto.type = *type;
    if (const auto businessType = text(json.value(kBusinessType), kBusinessType)) dto.businessType = *businessType;
    dto.lineItems = objectList(json.value(kLineItems), kLineItems);
    for (const QJsonObject &item : std::as_const(dto.lineItems)) TransactionLineItem::fromJson(item);
    dto.amountRials = truncatedInt(firstOf(json, kAmountCap, kAmount), kAmount).value_or(0);
    dto.description = text(firstOf(json, kDescriptionCap, kDescription), kDescription).value_or(QString());
    dto.transactionDate = dateOr(firstOf(json, kDateCap, kDate), kDate, now);
    if (const auto status = text(firstOf(json, kStatusCap, kStatus), kStatus)) dto.status = *status;
    const QList<QJsonObject> installments = objectList(firstOf(json, kInstallmentsCap, kInstallments), kInstallments);
    dto.installments.reserve(installments.size());
    for (const QJsonObject &entry : installments) dto.installments.append(LedgerInstallmentDto::fromJson(entry, now));
    dto.payments = objectList(json.value(kPayments), kPayments);
    for (const QJsonObject &payment : std::as_const(dto.payments)) {
        InstallmentPaymentRecord::fromJson(payment);
        text(payment.value(QStringLiteral("recorded_by_hash")), QStringLiteral("recorded_by_hash"));
    }
    dto.createdByHash = text(firstOf(json, kCreatedByCap, kCreatedBy), kCreatedBy).value_or(QString());
    return dto;
}

LedgerReportSummary LedgerReportSummary::fromJson(const QJsonObject &json) {
    LedgerReportSummary s;
    s.acceptedDebit = tomanOf(json, QStringLiteral("accepted_debit_rials"));
    s.acceptedCredit = tomanOf(json, QStringLiteral("accepted_credit_rials"));
    s.overallDebit = tomanOf(json, QStringLiteral("overall_debit_rials"));
    s.overallCredit = tomanOf(json, QStringLiteral("overall_credit_rials"));
    s.goodsProfit = tomanOf(json, QStringLiteral("goods_profit_rials"));
    s.netSettled = tomanOf(json, QStringLiteral("net_settled_rials"));
    s.settledInstallments = clampToInt(optionalTruncatedInt(json, QStringLiteral("settled_installments")).value_or(0));
    for (const QString &key : {QStringLiteral("from"), QStringLiteral("to")}) {
        const auto value = optionalString(json, key);
        if (value && !parseIsoDateTime(*value)) wrongKind(key, "a date");
    }
    optionalNumber(json, QStringLiteral("transaction_count"));
    return s;
}

QList<LedgerTransactionDto> parseLedgerTransactionsBytes(const QByteArray &bytes) {
    return parseLedgerTransactionsBytes(bytes, Clock::instance().now());
}

QList<LedgerTransactionDto> parseLedgerTransactionsBytes(const QByteArray &bytes, const QDateTime &now) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw TypeError(QStringLiteral("the ledger list is not JSON: ") + error.errorString());
    if (!document.isObject()) return {};
    static const QString kTransactions = QStringLiteral("transactions");
    const QJsonValue list = document.object().value(kTransactions);
    QList<LedgerTransactionDto> records;
    if (isAbsent(list)) return records;
    if (!list.isArray()) wrongKind(kTransactions, "a list");
    const QJsonArray array = list.toArray();
    records.reserve(array.size());
    for (const QJsonValue &element : array)
        if (element.isObject()) records.append(LedgerTransactionDto::fromJson(element.toObject(), now));
    return records;
}

QCoro::Task<QList<LedgerTransactionDto>> LedgerApi::pullTransactions() {
    const std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.path = QStringLiteral("/api/v1/sync/ledger/transactions");
    request.bytesResponse = true;
    const HttpResponse response = co_await dio->fetch(std::move(request));
    if (response.body.isEmpty()) co_return QList<LedgerTransactionDto>();
    const QDateTime now = Clock::instance().now();
    if (response.body.size() <= kLedgerInlineParseLimit) co_return parseLedgerTransactionsBytes(response.body, now);

    QFuture<ParseOutcome> work = QtConcurrent::run(parseCatching, response.body, now);
    const ParseOutcome outcome = co_await work;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return outcome.records;
}

QCoro::Task<HttpResponse> LedgerApi::pushTransaction(OrderedJson body) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    const QByteArray payload = AppTextLimits::sanitizeLedgerPush(body).toJson();
    co_return co_await dio->send("POST", QStringLiteral("/api/v1/sync/ledger/transactions"), {}, payload);
}

QCoro::Task<std::optional<LedgerTransactionDto>> LedgerApi::getTransaction(QString counterpartyHash, qint64 localId) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("counterparty_hash"), counterpartyHash);
    const HttpResponse response = co_await dio->get(transactionPath(localId), query);
    const QJsonValue transaction = response.data.toObject().value(QStringLiteral("transaction"));
    if (isAbsent(transaction)) co_return std::nullopt;
    if (!transaction.isObject()) wrongKind(QStringLiteral("transaction"), "an object");
    co_return LedgerTransactionDto::fromJson(transaction.toObject());
}

QCoro::Task<std::optional<QJsonObject>> LedgerApi::recordInstallmentPayment(OrderedJson body) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    const QByteArray payload = AppTextLimits::sanitizeInstallmentPayment(body).toJson();
    const HttpResponse response =
        co_await dio->send("POST", QStringLiteral("/api/v1/sync/ledger/installments/payment"), {}, payload);
    if (!response.data.isObject()) co_return std::nullopt;
    const QJsonValue payment = response.data.toObject().value(QStringLiteral("payment"));
    if (!payment.isObject()) co_return std::nullopt;
    co_return payment.toObject();
}

QCoro::Task<void> LedgerApi::confirmInstallment(QString counterpartyHash, int installmentNumber, qint64 localId) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    co_await dio->send("POST", QStringLiteral("/api/v1/sync/ledger/installments/confirm"), {},
                       confirmationBody(counterpartyHash, installmentNumber, localId));
}

QCoro::Task<void> LedgerApi::rejectInstallment(QString counterpartyHash, int installmentNumber, qint64 localId) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    co_await dio->send("POST", QStringLiteral("/api/v1/sync/ledger/installments/reject"), {},
                       confirmationBody(counterpartyHash, installmentNumber, localId));
}

QCoro::Task<LedgerReportSummary> LedgerApi::fetchReportSummary(QDateTime from, QDateTime to) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("from"), from.toUTC().toString(Qt::ISODateWithMs));
    query.addQueryItem(QStringLiteral("to"), to.toUTC().toString(Qt::ISODateWithMs));
    const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/sync/ledger/reports/summary"), query);
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the report summary is not an object"));
    co_return LedgerReportSummary::fromJson(response.data.toObject());
}

QCoro::Task<QByteArray> LedgerApi::downloadLedgerExportCsv(std::optional<QString> from, std::optional<QString> to) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.path = QStringLiteral("/api/v1/sync/ledger/transactions/export");
    if (from) request.query.addQueryItem(QStringLiteral("from"), *from);
    if (to) request.query.addQueryItem(QStringLiteral("to"), *to);
    request.bytesResponse = true;
    const HttpResponse response = co_await dio->fetch(std::move(request));
    if (response.body.isEmpty()) throw StateError(QStringLiteral("export_empty"));
    co_return response.body;
}

QCoro::Task<QString> LedgerApi::downloadReceiptPdf(QString counterpartyHash, qint64 localId) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.path = transactionPath(localId) + QStringLiteral("/receipt.pdf");
    request.query.addQueryItem(QStringLiteral("counterparty_hash"), counterpartyHash);
    request.bytesResponse = true;
    request.validateStatus = [](int status) { return status < 500; };
    const HttpResponse response = co_await dio->fetch(std::move(request));
    const bool isPdf = response.header("content-type").toLower().contains("pdf");
    if (response.statusCode != 200 || !isPdf) throw StateError(QStringLiteral("receipt_failed"));
    if (response.body.isEmpty()) throw StateError(QStringLiteral("receipt_empty"));
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("receipt_%1.pdf").arg(localId));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(response.body) != response.body.size())
        throw TessaroException(QStringLiteral("receipt could not be written: ") + file.errorString());
    co_return path;
}

QCoro::Task<void> LedgerApi::updateMetadata(OrderedJson body) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    co_await dio->send("POST", QStringLiteral("/api/v1/sync/metadata"), {}, body.toJson());
}
