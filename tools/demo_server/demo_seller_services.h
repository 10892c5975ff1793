#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

class StandInServer;
struct ScriptedResponse;
struct DemoUser;
struct RecordedRequest;

// The demo server's seller services beside the ledger: the wallet's installment schedules
// (created with a sale, declared by the buyer, confirmed or rejected by the seller), the
// server's product catalogue, the paid credit lookup, the paid SMS reminder, and the SMS a
// member texts from a chat room with the SMS log that lists them. Paid calls take the
// price list's price (demo_prices) from the caller's wallet, with a row in its history, and
// answer 402 when it does not reach.
class DemoSellerServices {
public:
    // The request's signed-in user, or none.
    using UserOf = std::function<DemoUser *(const RecordedRequest &)>;
    // The user with that hash id, or none.
    using UserByHash = std::function<DemoUser *(const QString &)>;
    // Takes Toman from the user's wallet and records the row of its history.
    using Deduct = std::function<void(DemoUser &user, qint64 toman, const QString &description)>;

    // Schedules for the installments of the seeded ledger records; products for the seller;
    // the SMS exchanged between the seller and the buyer, enough for a few log pages.
    void seed(const QJsonArray &ledger, const QString &sellerHash, const QString &buyerHash);
    // Schedules for the installments of more ledger records, in their states.
    void addSchedules(const QJsonArray &ledger);
    // Customers without an account of their own (relations with a hash id, a grade and a
    // score): the credit lookup answers for them too.
    void seedCustomers(const QJsonArray &relations);
    void install(StandInServer &server, UserOf userOf, UserByHash userByHash, Deduct deduct);
    // The SMS a room's member texts to the room's other member: charged and logged.
    ScriptedResponse roomSms(DemoUser &sender, const QString &peerHash, const RecordedRequest &request,
                             const UserByHash &userByHash);

private:
    // Takes the price of `key` when the wallet holds it; false (nothing taken) otherwise.
    bool charge(DemoUser &user, const QString &key);

    Deduct m_deduct;
    QList<QJsonObject> m_schedules;
    QHash<QString, QList<QJsonObject>> m_products; // by seller hash
    QHash<QString, QJsonObject> m_customerCredit;  // a seeded customer's lookup answer, by hash
    qint64 m_nextScheduleId = 1;
    qint64 m_nextProductId = 1;
    QList<QJsonObject> m_smsLogs; // newest first
    qint64 m_nextSmsId = 1;
};
