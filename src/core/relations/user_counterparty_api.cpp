/*
 * Looks up or links a counterparty on the server and reads both answers into the same
 * CounterpartyResolve. The two requests build their own bodies and share postForResolve, whose
 * errors go to the caller unchanged. The answer is read leniently: a field of an unexpected JSON
 * type is converted where possible and does not fail the call. Callers can hand a caught error to
 * requiresBuyerAccount to recognise one particular refusal.
 */
#include "core/relations/user_counterparty_api.h"

#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/utils/ordered_json.h"
#include "core/validation/app_text_limits.h"

#include <QJsonObject>

namespace {

// Accepts true, a number other than 0, and the strings "true" and "1" in any case and with spaces
// around them. Anything else, such as "yes", null or a missing key, is false.
bool readBool(const QJsonValue &value) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("1");
    }
    return false;
}

QString readString(const QJsonValue &value) {
    if (value.isNull() || value.isUndefined()) return {};
    if (value.isString()) return value.toString().trimmed();
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers are written without a fraction or exponent, so 42.0 gives "42". Others get
        // up to 17 significant digits, enough to read the same double back.
        if (number == double(qint64(number))) return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    // What remains is an array or an object, which is returned as its JSON text.
    return QString::fromUtf8(OrderedJson::fromJsonValue(value).toJson()).trimmed();
}

// Null, a missing key and a blank string all come out as no value.
std::optional<QString> readOptionalString(const QJsonValue &value) {
    QString text = readString(value);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QCoro::Task<CounterpartyResolve> postForResolve(std::shared_ptr<HttpClient> dio, QString path, OrderedJson body) {
    QCoro::Task<HttpResponse> call = dio->send(QByteArrayLiteral("POST"), path, QUrlQuery(), body.toJson());
    const HttpResponse response = co_await std::move(call);
    co_return CounterpartyResolve::fromResponse(response.data);
}

} // namespace

CounterpartyResolve CounterpartyResolve::fromResponse(const QJsonValue &data) {
    CounterpartyResolve result;
    // An answer that is not an object, an empty one included, counts as found, with every other
    // field left at its default.
    if (!data.isObject()) {
        result.found = true;
        return result;
    }
    const QJsonObject json = data.toObject();
    result.found = readBool(json.value(QStringLiteral("found")));
    result.nationalIdHash = readString(json.value(QStringLiteral("national_id_hash")));
    result.userHash = readOptionalString(json.value(QStringLiteral("user_hash")));
    result.isVerified = readBool(json.value(QStringLiteral("is_verified")));
    result.isRegistered = readBool(json.value(QStringLiteral("is_registered")));
    result.canMessage = readBool(json.value(QStringLiteral("can_message")));
    result.canQueryCredit = readBool(json.value(QStringLiteral("can_query_credit")));
    // Assigned only when the key is present, so an answer without it leaves the default in place.
    if (json.contains(QStringLiteral("notification_queued")))
        result.notificationQueued = readBool(json.value(QStringLiteral("notification_queued")));
    return result;
}

QCoro::Task<CounterpartyResolve> UserCounterpartyApi::resolve(QString nationalId, QString phone) {
    OrderedJson body = OrderedJson::object();
    // Empty values are left out of the body and not sent as empty strings.
    if (!nationalId.isEmpty()) body.insert(QStringLiteral("national_id"), nationalId);
    if (!phone.isEmpty()) body.insert(QStringLiteral("phone"), phone);
    return postForResolve(m_dio, QStringLiteral("/api/v1/users/counterparty/resolve"), std::move(body));
}

QCoro::Task<CounterpartyResolve> UserCounterpartyApi::linkContact(bool allowPendingBuyer, QString displayName,
                                                                  bool identityVerified, QString nationalId,
                                                                  std::optional<QString> phone) {
    OrderedJson body = OrderedJson::object();
    if (!nationalId.isEmpty()) body.insert(QStringLiteral("national_id"), nationalId);
    if (phone && !phone->isEmpty()) body.insert(QStringLiteral("phone"), *phone);
    // The name is always sent, after AppTextLimits has clamped it.
    body.insert(QStringLiteral("display_name"), AppTextLimits::clampNameOptional(displayName));
    body.insert(QStringLiteral("share_enabled"), false);
    // Sent only when true, unlike identity_verified below, which is sent either way.
    if (allowPendingBuyer) body.insert(QStringLiteral("allow_pending_buyer"), true);
    body.insert(QStringLiteral("identity_verified"), identityVerified);
    return postForResolve(m_dio, QStringLiteral("/api/v1/users/contacts/link"), std::move(body));
}

// True only for a NetworkError with status 422 whose body is an object with the code
// "buyer_account_required". The pointer form of dynamic_cast gives null for other exception types
// and does not throw, so any std::exception may be passed in.
bool UserCounterpartyApi::requiresBuyerAccount(const std::exception &error) {
    const auto *http = dynamic_cast<const NetworkError *>(&error);
    if (!http || http->statusCode() != 422 || !http->responseData().isObject()) return false;
    return http->responseData().toObject().value(QStringLiteral("code")).toString() ==
           QLatin1String("buyer_account_required");
}
