/*
 * Reads and changes the switches that decide which SMS kinds are copied to the seller. The
 * category list is the shared base: its keys are the names looked up in the server's answer, and
 * its Persian texts are for display. getCopies() passes the response through fromBody(), while
 * setCopy() sends one category at a time and returns nothing of the answer.
 */
#include "features/notifications/data/seller_sms_copy_api.h"

#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/utils/ordered_json.h"

#include <QJsonObject>
#include <QUrlQuery>

namespace {

const QString kPath = QStringLiteral("/api/v1/notifications/seller-sms-copies");

} // namespace

const QList<SellerSmsCopyCategory> &seller_sms_copies::categories() {
    // Built once on the first call and returned by reference; fromBody() walks the same list, so
    // an entry added here is also read from the answer.
    static const QList<SellerSmsCopyCategory> list{
        {QStringLiteral("transactions"), QStringLiteral("تراکنش جدید"),
         QStringLiteral("ثبت تراکنش — روشن: شما و مشتری؛ خاموش: فقط مشتری")},
        {QStringLiteral("transaction_actions"), QStringLiteral("اقدام روی تراکنش"),
         QStringLiteral("ویرایش، درخواست حذف، تأیید یا رد حذف")},
        {QStringLiteral("installments"), QStringLiteral("اقساط"),
         QStringLiteral("ثبت برنامه، اعلام پرداخت، تأیید یا رد قسط")},
        {QStringLiteral("reminders"), QStringLiteral("یادآوری سررسید"),
         QStringLiteral("یادآوری قسط امروز — روشن: شما و مشتری")},
        {QStringLiteral("other"), QStringLiteral("سایر پیامک‌ها"), QStringLiteral("مثل نتیجه حذف ارتباط")},
    };
    return list;
}

QMap<QString, bool> seller_sms_copies::fromBody(const QJsonValue &body) {
    QMap<QString, bool> copies;
    for (const SellerSmsCopyCategory &c : categories()) copies.insert(c.key, true);
    // A body that isn't an object converts to an empty one, so it too ends with the defaults.
    const QJsonValue given = body.toObject().value(QStringLiteral("copies"));
    if (!given.isObject()) return copies;
    const QJsonObject map = given.toObject();
    for (const SellerSmsCopyCategory &c : categories()) {
        const QJsonValue v = map.value(c.key);
        // With {"reminders": false, "other": "no"} only reminders turns off; the text under
        // "other" is no boolean, so that category stays on.
        if (v.isBool()) copies.insert(c.key, v.toBool());
    }
    return copies;
}

QCoro::Task<QMap<QString, bool>> SellerSmsCopyApi::getCopies() {
    // The local copy keeps the client alive while the request is suspended, even if this object is
    // destroyed first.
    std::shared_ptr<HttpClient> dio = m_dio;
    if (!dio) throw StateError(QStringLiteral("copies_client_unavailable"));
    QString path = kPath;
    const HttpResponse response = co_await dio->get(path);
    co_return seller_sms_copies::fromBody(response.data);
}

QCoro::Task<void> SellerSmsCopyApi::setCopy(QString category, bool enabled) {
    std::shared_ptr<HttpClient> dio = m_dio;
    if (!dio) throw StateError(QStringLiteral("copies_client_unavailable"));
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("category"), category);
    json.insert(QStringLiteral("enabled"), enabled);
    QByteArray method = QByteArrayLiteral("PUT");
    QString path = kPath;
    QUrlQuery query;
    // Body, path, query and method are named locals so that they live in the coroutine until
    // send() has finished.
    QByteArray body = json.toJson();
    co_await dio->send(method, path, query, body);
}
