#pragma once

#include "features/credit/data/advanced_inquiry_records.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

#include <memory>

class HttpClient;

// The paid advanced inquiry: one request for one or more inquiries about one person or
// company; the server charges the wallet for what it ran and answers one result per inquiry.
// The shared client treats the path as a paid inquiry (no token refresh ahead of it, no
// repetition after a 401), so each call is sent once. HTTP failures reach the caller as the
// client's NetworkError (402: the wallet does not cover it; outcomeUnknown(): the answer was
// lost after the request went out, so the server may have run and charged it).
class AdvancedCreditInquiryApi {
public:
    static inline const QString kPath = QStringLiteral("/api/v1/credit/advanced-inquiry");
    // How long the answer may take: the server runs each inquiry against outside services
    // before it answers, so one run of several kinds takes far longer than an ordinary call.
    static constexpr std::chrono::seconds kReceiveTimeout{120};
    // What contactNidHash is when no customer is linked.
    static inline const QString kManualHash = QStringLiteral("manual");

    explicit AdvancedCreditInquiryApi(std::shared_ptr<HttpClient> dio);

    // POST of "contact_nid_hash" (trimmed; left out when blank) and "inquiries" in the given
    // order. An answer without a body, one that is not an object or holds a value of the
    // wrong kind fails the call.
    QCoro::Task<AdvancedInquiryResponse> runInquiries(QString contactNidHash, QList<AdvancedInquiryItem> inquiries);

    // The request body runInquiries sends.
    static QByteArray requestBody(const QString &contactNidHash, const QList<AdvancedInquiryItem> &inquiries);

private:
    std::shared_ptr<HttpClient> m_dio;
};
