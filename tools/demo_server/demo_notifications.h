#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

class StandInServer;
struct DemoUser;
struct RecordedRequest;

// The demo server's notification settings: the notice SMS price, a seller's SMS copy
// switches, and the messenger bots (a directory of six messengers, two announced for later;
// each user's linked accounts; link codes that the demo confirms by itself a few seconds
// after they are issued, as if the user had sent them to the bot).
class DemoNotifications {
public:
    using UserOf = std::function<DemoUser *(const RecordedRequest &)>;

    static constexpr int kCodeLifetimeSeconds = 120;
    static constexpr int kConfirmAfterSeconds = 6;

    // The seller starts with Bale linked.
    void seed(const QString &sellerHash);
    void install(StandInServer &server, UserOf userOf);

private:
    struct PendingCode {
        QString messenger;
        QDateTime issuedAt;
    };
    QJsonObject accountsOf(const QString &userHash);

    QHash<QString, QMap<QString, bool>> m_accounts; // by user hash: messenger → verified
    QHash<QString, QMap<QString, bool>> m_copies;   // by user hash: category → on
    QHash<QString, QList<PendingCode>> m_pending;   // by user hash
};
