/*
 * Builds the JSON body of a party search, posts it and turns the answer into result items.
 * PartySearchApi::search drives the whole path: PartySearchQuery::body, the HTTP client, then the
 * two fromJson readers. HTTP failures are turned into PartySearchException, while a malformed
 * answer fails with its own error.
 */
#include "core/relations/party_search_api.h"

#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/utils/json_fields.h"
#include "core/utils/ordered_json.h"

#include <QUrlQuery>

using json_fields::objectList;
using json_fields::optionalString;
using json_fields::optionalTruncatedInt;

// A key without a value gives an empty string or 0, so a sparse item is kept rather than refused.
PartySearchItem PartySearchItem::fromJson(const QJsonObject &json) {
    PartySearchItem out;
    out.hashId = optionalString(json, QStringLiteral("hash_id")).value_or(QString());
    out.displayName = optionalString(json, QStringLiteral("display_name")).value_or(QString());
    out.grade = optionalString(json, QStringLiteral("grade")).value_or(QString());
    out.activeCount = int(optionalTruncatedInt(json, QStringLiteral("active_count")).value_or(0));
    // Read for their types only.
    optionalTruncatedInt(json, QStringLiteral("score"));
    optionalTruncatedInt(json, QStringLiteral("opposite_count"));
    return out;
}

PartySearchResponse PartySearchResponse::fromJson(const QJsonObject &json) {
    PartySearchResponse out;
    for (const QJsonObject &item : objectList(json, QStringLiteral("items")))
        out.items.append(PartySearchItem::fromJson(item));
    // These values are read and discarded: the reads refuse an answer with a wrongly typed field
    // even though the field is not kept.
    optionalString(json, QStringLiteral("target_role"));
    for (const char *key : {"total", "page", "page_size", "total_pages"})
        optionalTruncatedInt(json, QLatin1String(key));
    return out;
}

QByteArray PartySearchQuery::body() const {
    // Keys are written in the order of insertion, so moving a line changes the body. QJsonObject
    // would sort them by name.
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("min_opposite_count"), minCount);
    json.insert(QStringLiteral("max_opposite_count"), maxCount);
    // With no grade selected the key is still sent, with an empty array.
    OrderedJson gradeList = OrderedJson::array();
    for (const QString &g : grades) gradeList.append(g);
    json.insert(QStringLiteral("credit_grade"), gradeList);
    json.insert(QStringLiteral("status"), QStringLiteral("active"));
    json.insert(QStringLiteral("sort_by"), sortBy);
    json.insert(QStringLiteral("sort_dir"), sortDir);
    json.insert(QStringLiteral("page"), 1);
    json.insert(QStringLiteral("page_size"), 20);
    const QString trimmed = query.trimmed();
    if (!trimmed.isEmpty()) json.insert(QStringLiteral("query"), trimmed);
    return json.toJson();
}

QCoro::Task<PartySearchResponse> PartySearchApi::search(PartySearchQuery query) {
    // A copy of its own keeps the HTTP client alive during the request, even if this object is
    // destroyed meanwhile.
    std::shared_ptr<HttpClient> dio = m_dio;
    const QByteArray body = query.body();
    HttpResponse response;
    try {
        response =
            co_await dio->send(QByteArrayLiteral("POST"), QStringLiteral("/api/v1/search/parties"), QUrlQuery(), body);
    } catch (const NetworkError &error) {
        // The fallback text stands unless the body is an object whose "error" is a string with
        // more than spaces. " Too many requests " is passed on trimmed, while a number or a blank
        // string leaves "network".
        QString message = kPartySearchNetwork;
        const QJsonValue data = error.responseData();
        if (data.isObject()) {
            const QJsonValue text = data.toObject().value(QStringLiteral("error"));
            if (text.isString() && !text.toString().trimmed().isEmpty()) message = text.toString().trimmed();
        }
        throw PartySearchException(message);
    }
    if (!response.data.isObject()) throw FormatError(QStringLiteral("party search answer is not an object"));
    co_return PartySearchResponse::fromJson(response.data.toObject());
}
