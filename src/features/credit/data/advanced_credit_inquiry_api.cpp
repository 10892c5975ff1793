/*
 * Sends the paid inquiry as one POST and turns the answer into records. runInquiries checks that
 * it has a client, builds the body through requestBody, waits for the answer and lets
 * AdvancedInquiryResponse read it only when it is a JSON object. Nothing here catches an error, so
 * client and parse failures reach whoever awaits the task.
 */
#include "features/credit/data/advanced_credit_inquiry_api.h"

#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"

AdvancedCreditInquiryApi::AdvancedCreditInquiryApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

QByteArray AdvancedCreditInquiryApi::requestBody(const QString &contactNidHash,
                                                 const QList<AdvancedInquiryItem> &inquiries) {
    OrderedJson body = OrderedJson::object();
    const QString hash = contactNidHash.trimmed();
    if (!hash.isEmpty()) body.insert(QStringLiteral("contact_nid_hash"), hash);
    OrderedJson list = OrderedJson::array();
    for (const AdvancedInquiryItem &item : inquiries) list.append(item.toJson());
    body.insert(QStringLiteral("inquiries"), std::move(list));
    return body.toJson();
}

QCoro::Task<AdvancedInquiryResponse> AdvancedCreditInquiryApi::runInquiries(QString contactNidHash,
                                                                            QList<AdvancedInquiryItem> inquiries) {
    if (!m_dio) throw StateError(QStringLiteral("credit_client_unavailable"));
    // The local copy keeps the client alive while the coroutine is suspended, even if this object
    // is destroyed meanwhile; no member is used after the co_await.
    std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.method = QByteArrayLiteral("POST");
    request.path = kPath;
    request.body = requestBody(contactNidHash, inquiries);
    request.receiveTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(kReceiveTimeout);
    const HttpResponse response = co_await dio->fetch(std::move(request));
    if (response.data.isUndefined() || response.data.isNull())
        throw StateError(QStringLiteral("empty_inquiry_response"));
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the inquiry answer is not an object"));
    co_return AdvancedInquiryResponse::fromJson(response.data.toObject());
}
