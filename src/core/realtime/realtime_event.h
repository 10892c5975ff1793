#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One message of the realtime connection: its type and its payload. The getters read the
// payload's members; a member that is present (not null) with another JSON kind than the
// one expected throws TypeError.
class RealtimeEvent {
public:
    RealtimeEvent() = default;
    RealtimeEvent(QString type, QJsonObject payload) : m_type(std::move(type)), m_payload(std::move(payload)) {}

    // "type" must be text or absent (empty); "payload" counts only as a JSON object (any
    // other value gives an empty payload); "targets" is not read. Throws TypeError for a
    // "type" of another kind.
    static RealtimeEvent fromJson(const QJsonObject &json);

    const QString &type() const { return m_type; }
    const QJsonObject &payload() const { return m_payload; }

    QString ledgerAction() const;      // "ledger_action", empty when absent
    QString buyerHash() const;         // "buyer_hash", empty when absent
    QString sellerHash() const;        // "seller_hash", empty when absent
    qint64 localTransactionId() const; // "local_transaction_id" truncated, 0 when absent
    bool isLedgerEvent() const { return m_type == QLatin1String("ledger_updated"); }
    bool isInstallmentEvent() const { return m_type.startsWith(QLatin1String("installment_")); }

    bool operator==(const RealtimeEvent &) const = default;

private:
    QString m_type;
    QJsonObject m_payload;
};

Q_DECLARE_METATYPE(RealtimeEvent)
