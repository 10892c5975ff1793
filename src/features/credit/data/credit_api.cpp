/*
 * Talks to the credit endpoints for score events, assessment questions and answers, reviewed
 * transactions and the report. Each request follows one path: prepare the input, await the shared
 * client, check the kind of the answer, then convert it. How strict that check is differs by call:
 * an events answer without a body counts as empty, a reviewed status of the wrong shape means none
 * reviewed, and questions or a report without a body are errors. Sharing the PDF builds on the
 * report fetch and adds the building and saving of the document.
 */
#include "features/credit/data/credit_api.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/credit_report_pdf.h"
#include "core/export/file_save_share.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/utils/ordered_json.h"
#include "core/validation/app_text_limits.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

#include <limits>

namespace {

bool creditApiIsAbsent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

// Ids of 1 or more, each once, in their first order.
QList<qint64> positiveDistinct(const QList<qint64> &ids) {
    // The set only answers whether an id was seen; the list carries the order. From 5, 0, 5, -2, 3
    // it keeps 5, 3.
    QList<qint64> kept;
    QSet<qint64> seen;
    for (const qint64 id : ids)
        if (id >= 1 && !seen.contains(id)) {
            seen.insert(id);
            kept.append(id);
        }
    return kept;
}

// An element of the reviewed-id list as an id: a number truncated, null as 0; anything else
// fails the answer.
qint64 reviewedId(const QJsonValue &value) {
    if (value.isNull()) return 0;
    if (!value.isDouble()) throw TypeError(QStringLiteral("a reviewed transaction id is not a number"));
    const double d = value.toDouble();
    // The largest qint64 has no exact double and rounds up to 2^63, one past the range. Casting
    // that value would be undefined behaviour, hence the test with >= and the clamp before the
    // cast.
    if (d >= double(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
    if (d <= double(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

// Client and path are taken by value, so the coroutine owns both while it is suspended.
QCoro::Task<HttpResponse> fetchReport(std::shared_ptr<HttpClient> dio, QString path) {
    co_return co_await dio->get(path);
}

} // namespace

CreditApi::CreditApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

const QString &CreditApi::reportShareSubject() {
    static const QString subject = QStringLiteral("گزارش اعتبارسنجی Tessaro");
    return subject;
}

QString CreditApi::reportFileName(const std::optional<QString> &hash) {
    // Trimmed first and then cut, so leading spaces do not use up the 12 characters: "
    // abcdef0123456789" gives "credit_abcdef012345.pdf". No hash and a blank one share the fixed
    // name.
    QString text = hash ? hash->trimmed() : QString();
    if (text.size() > 12) text = text.left(12);
    if (text.isEmpty()) return QStringLiteral("credit_report.pdf");
    return QStringLiteral("credit_") + text + QStringLiteral(".pdf");
}

QCoro::Task<CreditEventsPage> CreditApi::fetchEventsPage(int page) {
    // Holding the client locally keeps it alive across the co_await even if this object goes away;
    // the other requests do the same.
    std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(kEventsPageSize));
    const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/credit/score/events"), query);
    QJsonObject body;
    if (!creditApiIsAbsent(response.data)) {
        if (!response.data.isObject()) throw TypeError(QStringLiteral("the events answer is not an object"));
        body = response.data.toObject();
    }
    // The clock is read after the answer has arrived, so waiting time is already included in the
    // moment passed on.
    co_return CreditEventsPage::fromJson(body, page, Clock::instance().now());
}

QCoro::Task<QList<AssessmentQuestion>> CreditApi::fetchQuestions() {
    std::shared_ptr<HttpClient> dio = m_dio;
    const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/credit/questions"));
    // A missing body ends here too, unlike in fetchEventsPage, because an assessment cannot start
    // without questions.
    if (!response.data.isObject()) throw StateError(QStringLiteral("invalid_questions_response"));
    const QJsonValue list = response.data.toObject().value(QStringLiteral("questions"));
    QJsonArray items;
    if (!creditApiIsAbsent(list)) {
        if (!list.isArray()) throw TypeError(QStringLiteral("\"questions\" is not a list"));
        items = list.toArray();
    }
    // Tests the list as sent, before the filter below. If the filter drops every question, the
    // caller gets an empty list instead of this error.
    if (items.isEmpty()) throw StateError(QStringLiteral("no_questions"));
    QList<AssessmentQuestion> questions;
    for (const QJsonValue &item : items) {
        if (!item.isObject()) throw TypeError(QStringLiteral("a question is not an object"));
        const AssessmentQuestion question = AssessmentQuestion::fromJson(item.toObject());
        // A question without a usable id or text is left out quietly; the rest keep the server's
        // order.
        if (question.id >= 1 && !question.text.isEmpty()) questions.append(question);
    }
    co_return questions;
}

QCoro::Task<void> CreditApi::submitAssessment(Answers answers, qint64 localTransactionId, QString nationalIdHash) {
    // Refused before anything is sent; the error surfaces when the caller awaits the task.
    if (localTransactionId < 1) throw StateError(QStringLiteral("transaction_id_required"));
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson list = OrderedJson::array();
    for (const auto &[questionId, answer] : answers) {
        OrderedJson entry = OrderedJson::object();
        entry.insert(QStringLiteral("question_id"), questionId);
        entry.insert(QStringLiteral("answer"), AppTextLimits::clampName(answer));
        list.append(std::move(entry));
    }
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("national_id_hash"), nationalIdHash);
    body.insert(QStringLiteral("local_transaction_id"), localTransactionId);
    body.insert(QStringLiteral("answers"), std::move(list));
    // The answer's content is not used: returning normally is the only sign of success, and a
    // failure arrives as an exception.
    co_await dio->send(QByteArrayLiteral("POST"), QStringLiteral("/api/v1/credit/assessment"), {}, body.toJson());
}

QCoro::Task<QSet<qint64>> CreditApi::fetchReviewedTransactionIds(QList<qint64> ids) {
    const QList<qint64> kept = positiveDistinct(ids);
    // With no usable id left, the empty set is returned without a request.
    if (kept.isEmpty()) co_return QSet<qint64>();
    std::shared_ptr<HttpClient> dio = m_dio;
    OrderedJson list = OrderedJson::array();
    for (const qint64 id : kept) list.append(id);
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("local_transaction_ids"), std::move(list));
    const HttpResponse response = co_await dio->send(
        QByteArrayLiteral("POST"), QStringLiteral("/api/v1/credit/assessment/transactions/status"), {}, body.toJson());
    QSet<qint64> reviewed;
    // An answer of another shape reads as nothing reviewed. Only a wrongly typed element inside a
    // proper list throws, through reviewedId.
    if (!response.data.isObject()) co_return reviewed;
    const QJsonValue list2 = response.data.toObject().value(QStringLiteral("reviewed_local_transaction_ids"));
    if (!list2.isArray()) co_return reviewed;
    for (const QJsonValue &value : list2.toArray()) {
        const qint64 id = reviewedId(value);
        // Drops the 0 that stands for null, along with any other id below 1, matching the rule
        // applied to the ids sent.
        if (id >= 1) reviewed.insert(id);
    }
    co_return reviewed;
}

QCoro::Task<QJsonObject> CreditApi::fetchCreditReportData(std::optional<QString> hash) {
    std::shared_ptr<HttpClient> dio = m_dio;
    // Percent-encoding keeps the hash within one path segment: "a/b" becomes "a%2Fb". The hash is
    // not trimmed here, so only a missing or truly empty one selects the path without a hash.
    const QString path = !hash || hash->isEmpty() ? QStringLiteral("/api/v1/credit/report/data")
                                                  : QStringLiteral("/api/v1/credit/report/data/for/") +
                                                        QString::fromLatin1(QUrl::toPercentEncoding(*hash));
    const HttpResponse response = co_await fetchReport(dio, path);
    if (creditApiIsAbsent(response.data)) throw StateError(QStringLiteral("pdf_failed"));
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the report answer is not an object"));
    co_return response.data.toObject();
}

QCoro::Task<bool> CreditApi::shareCreditReportPdf(std::optional<QString> nationalIdHash) {
    QJsonObject data;
    // Only the fetch is guarded, so errors from building or saving the PDF pass through untouched.
    // HTTP status 402, payment required, becomes the balance exception; the bare throw passes
    // every other NetworkError on unchanged.
    try {
        data = co_await fetchCreditReportData(nationalIdHash);
    } catch (const NetworkError &error) {
        if (error.statusCode() == 402) throw InsufficientBalanceException::instance();
        throw;
    }
    const QByteArray bytes = co_await CreditReportPdf::buildBytes(data);
    // The file name and subject are fixed here, and the result of this call is handed to the
    // caller as it is.
    const bool saved = co_await saveOrSharePdfBytes(bytes, reportFileName(nationalIdHash), reportShareSubject());
    co_return saved;
}
