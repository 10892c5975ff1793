/*
 * Builds an event from a decoded JSON message and reads payload members on demand, with a default
 * for each absent one.
 */
#include "core/realtime/realtime_event.h"

#include "core/utils/json_fields.h"

RealtimeEvent RealtimeEvent::fromJson(const QJsonObject &json) {
    // With "payload":[1] the event still exists, but its getters find nothing and return empty
    // texts and 0.
    const QJsonValue payload = json.value(QStringLiteral("payload"));
    return RealtimeEvent(json_fields::optionalString(json, QStringLiteral("type")).value_or(QString()),
                         payload.isObject() ? payload.toObject() : QJsonObject());
}

QString RealtimeEvent::ledgerAction() const {
    return json_fields::optionalString(m_payload, QStringLiteral("ledger_action")).value_or(QString());
}

QString RealtimeEvent::buyerHash() const {
    return json_fields::optionalString(m_payload, QStringLiteral("buyer_hash")).value_or(QString());
}

QString RealtimeEvent::sellerHash() const {
    return json_fields::optionalString(m_payload, QStringLiteral("seller_hash")).value_or(QString());
}

qint64 RealtimeEvent::localTransactionId() const {
    // A caller cannot tell an absent id from a real 0.
    return json_fields::optionalTruncatedInt(m_payload, QStringLiteral("local_transaction_id")).value_or(0);
}
