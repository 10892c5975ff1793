#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;

// The result of a paid credit lookup.
struct CreditQueryResult {
    QString grade = QStringLiteral("E1");
    int score = 0;
    QString gradeLabel;

    // "grade" (default "E1"), "score" (an integer number, default 0) and "grade_label", used
    // as sent when it is not blank, else the word of the grade's band. A decimal score or a
    // value of another kind throws TypeError.
    static CreditQueryResult fromJson(const QJsonObject &json);

    bool operator==(const CreditQueryResult &) const = default;
};

// The seller's REST calls beside the ledger sync: the paid credit lookup of a counterparty,
// the three steps of a transaction's deletion and the paid SMS reminder to a buyer. It
// keeps no state; only the lookup inspects errors (402 becomes InsufficientBalanceException).
class SellerRemoteDataSource {
public:
    explicit SellerRemoteDataSource(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // GET /api/v1/credit/lookup/<hash>, the hash percent-encoded as one path segment.
    QCoro::Task<std::optional<CreditQueryResult>> queryCreditScore(QString hash);
    // POST /api/v1/sync/ledger/transactions/<id>/request-deletion (approve-, reject-) with
    // {"counterparty_hash"}.
    QCoro::Task<void> requestTransactionDeletion(QString counterpartyHash, qint64 localTransactionId);
    QCoro::Task<void> approveTransactionDeletion(QString counterpartyHash, qint64 localTransactionId);
    QCoro::Task<void> rejectTransactionDeletion(QString counterpartyHash, qint64 localTransactionId);
    // POST /api/v1/notifications/sms/reminder: the buyer, the whole Toman (the fraction cut
    // off) and the due date in UTC.
    QCoro::Task<void> sendSmsReminder(QString buyerHash, QDateTime dueDate, double amount);

    // The text of one path segment: every character outside the unreserved set
    // percent-encoded ("/" and "+" included).
    static QString pathSegment(const QString &text);

private:
    QCoro::Task<void> deletionStep(QString counterpartyHash, qint64 localTransactionId, const char *step);

    std::shared_ptr<HttpClient> m_dio;
};
