#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

class StandInServer;
struct DemoUser;
struct RecordedRequest;

// The demo server's wallet: each user's history (seeded with a welcome credit and a few
// charged services), its CSV export, and charge orders paid on a page of the demo server's
// own that plays the bank and ends in the application's return link.
class DemoWallet {
public:
    using UserOf = std::function<DemoUser *(const RecordedRequest &)>;
    using UserByHash = std::function<DemoUser *(const QString &)>;

    // Seeds the history of one user, ending at the user's balance.
    void seed(const DemoUser &user);
    void install(StandInServer &server, UserOf userOf, UserByHash userByHash);
    // Takes a service's price from the user's balance and records it as the newest row.
    void deduct(DemoUser &user, qint64 toman, const QString &description);

private:
    struct Order {
        qint64 id = 0;
        QString userHash;
        qint64 amountRials = 0;
        QString productId;
        QString status = QStringLiteral("pending");
        QString refId;
        QString createdAt;
        qint64 balanceRialsAfter = 0;
    };
    void addRow(const QString &userHash, QJsonObject row);
    QJsonObject orderJson(const Order &order) const;

    QHash<QString, QList<QJsonObject>> m_history; // by user hash, newest first
    QHash<qint64, Order> m_orders;
    qint64 m_nextOrder = 1001;
    qint64 m_nextRow = 1;
};
