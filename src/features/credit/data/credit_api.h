#pragma once

#include "features/credit/data/credit_records.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class HttpClient;

// The credit service: the user's credit events, the peer-assessment questions and answers,
// which transactions the user has already assessed, and the credit report as data and as a
// saved PDF. It holds the shared HTTP client and nothing else; failures reach the caller as
// the client's NetworkError unless a call says otherwise. Error codes are StateError.
class CreditApi {
public:
    static constexpr int kEventsPageSize = 10;

    // The answers of one assessment, in the order the questions were first answered.
    using Answers = QList<QPair<int, QString>>;

    explicit CreditApi(std::shared_ptr<HttpClient> dio);

    // GET /api/v1/credit/score/events?page=…&page_size=10.
    QCoro::Task<CreditEventsPage> fetchEventsPage(int page);
    // The questions with an id of 1 or more and a text, in the server's order. A body that
    // is no object fails with "invalid_questions_response", an empty list with "no_questions".
    QCoro::Task<QList<AssessmentQuestion>> fetchQuestions();
    // POST /api/v1/credit/assessment; each answer trimmed and cut to 128 code points. An id
    // below 1 fails with "transaction_id_required" before any request.
    QCoro::Task<void> submitAssessment(Answers answers, qint64 localTransactionId, QString nationalIdHash);
    // Which of the ids (1 or more, each once) the user has assessed; no request without any.
    QCoro::Task<QSet<qint64>> fetchReviewedTransactionIds(QList<qint64> ids);
    // The report data of the user (no hash) or of a counterparty. A null body fails with "pdf_failed".
    QCoro::Task<QJsonObject> fetchCreditReportData(std::optional<QString> hash);
    // Fetches the report, builds the document and offers it for saving. A 402 answer throws
    // InsufficientBalanceException; a cancelled save dialog completes normally.
    QCoro::Task<bool> shareCreditReportPdf(std::optional<QString> nationalIdHash = std::nullopt);

    // "credit_" and the hash's first 12 characters (trimmed) and ".pdf"; "credit_report.pdf"
    // without a hash.
    static QString reportFileName(const std::optional<QString> &hash);
    static const QString &reportShareSubject();

private:
    std::shared_ptr<HttpClient> m_dio;
};
