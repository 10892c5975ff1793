#pragma once

#include "core/providers/notifier.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;
class ProviderContainer;

// A charge order as the server reports it.
struct ChargeOrder {
    std::optional<QString> status;
    QString orderId; // the order's id as text
    qint64 amountToman = 0;
    QString gateway; // "-" when the server names none
    QString refId;
    qint64 balanceRialsAfter = 0;
    std::optional<QDate> createdDay; // local calendar day of "created_at"

    bool operator==(const ChargeOrder &) const = default;
};

struct ChargeResultState {
    bool loading = false;
    std::optional<ChargeOrder> order;

    bool operator==(const ChargeResultState &) const = default;
};

enum class ChargeOutcome { success, pending, failure };

// What the payment's return link said and what the server says of its order. The link is
// only a trigger: success is shown only when the order read from the server says so. A link
// that claims success without an order that could be read shows the payment as pending and
// has the balance read again.
class ChargeResultNotifier : public Notifier<ChargeResultState> {
    Q_OBJECT
public:
    ChargeResultNotifier(ProviderContainer *container, QString status, std::optional<qint64> orderId,
                         std::optional<QString> refId, QObject *parent = nullptr);

    // Loads the order when the link names one; refreshes the wallet data after a load.
    void start();

    ChargeOutcome outcome() const;
    const QString &linkStatus() const { return m_status; }
    const std::optional<qint64> &orderId() const { return m_orderId; }
    const std::optional<QString> &refId() const { return m_refId; }

    // The lines of the card: label and value. While no order is loaded, what the link said;
    // once loaded, the order.
    QList<QPair<QString, QString>> lines() const;

    // GET /api/v1/wallet/charge/order/<id>; a body that is not an object throws.
    static QCoro::Task<ChargeOrder> fetchOrder(std::shared_ptr<HttpClient> client, qint64 orderId);
    static ChargeOrder parseOrder(const QJsonObject &body);
    static ChargeOutcome outcomeOfStatus(const QString &status);

private:
    static QCoro::Task<void> loadFlow(QPointer<ChargeResultNotifier> self, std::shared_ptr<HttpClient> client);
    void refreshWallet();

    QPointer<ProviderContainer> m_container;
    QString m_status;
    std::optional<qint64> m_orderId;
    std::optional<QString> m_refId;
    bool m_started = false;
};
