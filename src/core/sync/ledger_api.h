#pragma once

#include "core/domain/transaction_catalogue.h"
#include "core/network/http_interceptor.h"
#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class HttpClient;

// The server ledger's records as pulled. Amounts are integer rials, as on the wire.
//
// Most fields accept two keys: the capitalised one is read first and, when it is missing or
// null, the snake_case one. A value of the wrong kind under a known key (text where a number
// belongs, an element that is not an object in a list of objects) throws TypeError.

// One installment entry of a server transaction.
struct LedgerInstallmentDto {
    int number = 1;
    qint64 amountRials = 0;
    QDateTime dueDate;
    QString status = QStringLiteral("pending");

    LedgerInstallmentDto() = default;
    LedgerInstallmentDto(int installmentNumber, qint64 amount, QDateTime due, QString installmentStatus)
        : number(installmentNumber), amountRials(amount), dueDate(std::move(due)),
          status(std::move(installmentStatus)) {}

    // A missing or unreadable due date reads as `now`.
    static LedgerInstallmentDto fromJson(const QJsonObject &json, const QDateTime &now);
};

// One transaction of the server's ledger. A transaction is known on the wire by the pair
// (localId, counterparty hash): the local id is the creating device's own row id.
struct LedgerTransactionDto {
    qint64 localId = 0;
    QString sellerHash;
    QString buyerHash;
    QString type = QStringLiteral("debit");
    QString businessType = QStringLiteral("goods");
    QList<TransactionLineItem> lineItems; // read as TransactionLineItem reads its JSON
    qint64 amountRials = 0;
    QString description;
    QDateTime transactionDate;
    QString status = QStringLiteral("pending");
    QList<LedgerInstallmentDto> installments;
    QList<QJsonObject> payments; // raw, with the keys of InstallmentPaymentRecord
    QString createdByHash;
    // A fingerprint of the record's text as the server sent it; 0 when the list was not read
    // element by element. Two records with one fingerprint came as the same text.
    quint64 sourceFingerprint = 0;

    // The counterparty of the signed-in user: the buyer for the seller side, else the seller.
    const QString &counterpartyFor(bool sellerSide) const { return sellerSide ? buyerHash : sellerHash; }

    // Line items and payments must read as TransactionLineItem and InstallmentPaymentRecord;
    // titles and texts that repeat over a list are kept once;
    // a missing or unreadable date reads as `now`.
    static LedgerTransactionDto fromJson(const QJsonObject &json, const QDateTime &now);
    static LedgerTransactionDto fromJson(const QJsonObject &json);
};

// The server's report totals of a period, in Toman.
struct LedgerReportSummary {
    double acceptedDebit = 0;
    double acceptedCredit = 0;
    double overallDebit = 0;
    double overallCredit = 0;
    double goodsProfit = 0;
    double netSettled = 0;
    int settledInstallments = 0;

    static LedgerReportSummary fromJson(const QJsonObject &json);
};

// Bodies of the ledger list up to this size are decoded on the caller's thread; larger
// ones on a worker.
inline constexpr qsizetype kLedgerInlineParseLimit = 49152;

// Decodes the ledger list: UTF-8 JSON whose top-level object holds "transactions". A top
// level that is not an object gives an empty list, as does a missing or null list; list
// elements that are not objects are skipped. Anything else malformed throws (nothing
// partial is returned). Dates that are missing or do not parse read as `now`.
QList<LedgerTransactionDto> parseLedgerTransactionsBytes(const QByteArray &bytes, const QDateTime &now);
QList<LedgerTransactionDto> parseLedgerTransactionsBytes(const QByteArray &bytes);

// The REST client of the server's ledger over the shared HTTP client (the sync service binds
// it to its account). It keeps nothing between calls and catches nothing: every failure of
// the client reaches the caller. Its client stays its own: callers go through its calls.
class LedgerApi {
public:
    explicit LedgerApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // GET /api/v1/sync/ledger/transactions, read as bytes; a body over
    // kLedgerInlineParseLimit is decoded on a worker thread.
    QCoro::Task<QList<LedgerTransactionDto>> pullTransactions();
    // The push body, its texts clamped, to POST /api/v1/sync/ledger/transactions; any 2xx
    // answer (202 included) is returned. `cancel`, when given, aborts the request.
    QCoro::Task<HttpResponse> pushTransaction(OrderedJson body, std::shared_ptr<CancelToken> cancel = nullptr);
    // The server's copy of one transaction, or none when the API's answer holds none under its
    // "transaction" key (null). An answer that is not the API's (no JSON object, or no such
    // key: a page of a proxy with a 200) throws TypeError: it tells nothing.
    QCoro::Task<std::optional<LedgerTransactionDto>> getTransaction(QString counterpartyHash, qint64 localId);
    // The payment body, its texts clamped; the answer's "payment" object, or none.
    QCoro::Task<std::optional<QJsonObject>> recordInstallmentPayment(OrderedJson body);
    QCoro::Task<void> confirmInstallment(QString counterpartyHash, int installmentNumber, qint64 localId);
    QCoro::Task<void> rejectInstallment(QString counterpartyHash, int installmentNumber, qint64 localId);
    // GET .../reports/summary with both ends in UTC ISO-8601; the body must be an object.
    QCoro::Task<LedgerReportSummary> fetchReportSummary(QDateTime from, QDateTime to);
    // The CSV bytes; "from" and "to" are sent only when given. An empty answer throws
    // StateError("export_empty").
    QCoro::Task<QByteArray> downloadLedgerExportCsv(std::optional<QString> from = std::nullopt,
                                                    std::optional<QString> to = std::nullopt);
    // Writes the receipt to "receipt_<localId>.pdf" in the temporary folder and returns its
    // path. A status below 500 other than 200, or a type that is not PDF, throws
    // StateError("receipt_failed"); an empty PDF throws StateError("receipt_empty").
    QCoro::Task<QString> downloadReceiptPdf(QString counterpartyHash, qint64 localId);
    // The metadata body as given, to POST /api/v1/sync/metadata.
    QCoro::Task<void> updateMetadata(OrderedJson body);

private:
    std::shared_ptr<HttpClient> m_dio;
};
