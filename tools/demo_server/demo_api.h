#pragma once

#include "demo_advanced_inquiry.h"
#include "demo_buyer_services.h"
#include "demo_chat.h"
#include "demo_credit.h"
#include "demo_notifications.h"
#include "demo_quick_records.h"
#include "demo_seller_services.h"
#include "demo_wallet.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QWebSocket;
class StandInServer;
struct RecordedRequest;

// One seeded or registered user of the demo server.
struct DemoUser {
    QString hashId;
    QString phone; // "+989…"
    QString role;  // "seller" or "buyer"
    QString displayName;
    QString nationalId;
    qint64 walletBalanceToman = 0;
};

// The demo server's data and its answers: a seller and a buyer who are related (the seller
// with two dozen customers more), their ledger of transactions with installments in several
// states, and a wallet. One-time codes are made up on the spot and handed to `onCodeSent`
// instead of a text message. The realtime socket ("/ws/events") takes signed-in users (their
// token as the sub-protocol after "tessaro.jwt"), answers pings and tells the other party of
// each pushed transaction.
class DemoApi : public QObject {
    Q_OBJECT
public:
    explicit DemoApi(QObject *parent = nullptr);

    // Answers the API's routes on `server` from this data.
    void install(StandInServer &server);

    // Called with the phone and the code each time a code is "sent".
    std::function<void(const QString &phone, const QString &code)> onCodeSent;
    // Called with the size of each crash report received.
    std::function<void(qsizetype bytes)> onCrashReport;

    const QList<DemoUser> &users() const { return m_users; }
    // Writes each user's signed dossier as "<hash>.tessaro.json" into `folder`; the paths.
    QStringList writeDossiers(const QString &folder) const;
    static const DemoUser &seedSeller();
    static const DemoUser &seedBuyer();
    // Adds `count` sales on credit of the seed seller to its other customers, five
    // installments each, so the application can be walked with a large ledger. The same
    // count gives the same records (amounts, customers, statuses) on every start; dates
    // run back from today.
    void seedLargeLedger(int count);
    // Adds `count` sales on credit of the seed seller to the seed buyer, alike, so the
    // buyer's home can be walked with a large ledger.
    void seedLargeBuyerLedger(int count);

private:
    // Appends `count` sales of the seed seller to buyers picked from `buyers`, drawn from a
    // generator started at `seed`.
    void appendSales(int count, const QStringList &buyers, unsigned seed);

    struct Tokens {
        QString hashId;
    };

    DemoUser *userByPhone(const QString &phone);
    DemoUser *userByHash(const QString &hashId);
    DemoUser *bearer(const RecordedRequest &request); // the signed-in user, or none
    QJsonObject tokenPair(const DemoUser &user);
    QJsonObject profileOf(const DemoUser &user) const;
    QJsonArray transactionsOf(const DemoUser &user) const;
    QJsonObject relationOf(const DemoUser &counterparty) const;
    const DemoUser *counterpartyOf(const DemoUser &user) const;
    void acceptEventsSocket(QWebSocket *socket, const RecordedRequest &handshake);
    void sendEvent(const QString &hashId, const QJsonObject &event);
    // Every active relation of the user: the other seed user, and for the seed seller the
    // seeded customers.
    QJsonArray relationsOf(const DemoUser &user) const;
    // The user's relation known by `hash` (its hash id, user hash or national-id hash); empty
    // when there is none.
    QJsonObject relationNamed(const DemoUser &user, const QString &hash) const;
    void seedSellerCustomers();

    QList<DemoUser> m_users;
    QJsonArray m_transactions; // between the seed seller and the seed buyer
    // The index in m_transactions of the user's record with that local id and counterparty
    // (the record's other party), or -1.
    qsizetype recordIndex(const DemoUser &user, qint64 localId, const QString &counterpartyHash) const;

    QJsonArray m_sellerCustomers;                      // relations of the seed seller besides the seed buyer
    QHash<QString, QSet<QString>> m_relationDeletions; // requested by user hash: counterparty hashes
    DemoBuyerServices m_buyerServices;
    DemoQuickRecords m_quickRecords;
    DemoSellerServices m_sellerServices;
    DemoNotifications m_notifications;
    DemoWallet m_wallet;
    DemoCredit m_credit;
    DemoAdvancedInquiry m_advancedInquiry;
    DemoChat m_chat;
    QHash<QString, QString> m_codes;                            // phone → code sent
    QHash<QString, QString> m_registrations;                    // registration token → phone
    QHash<QString, QString> m_accessTokens;                     // token → hash id
    QHash<QString, QString> m_refreshTokens;                    // token → hash id
    QList<QPair<QPointer<QWebSocket>, QString>> m_eventSockets; // realtime socket → hash id
    int m_nextUser = 1;
    qint64 m_nextPayment = 1;
};
