#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>

class StandInServer;
struct RecordedRequest;

// The demo server's credit service: each user's score with six months of history and a list
// of score changes (paged), the peer-assessment questions, the assessments given (one per
// local transaction of the user) and the credit report data of the user or of a counterparty.
class DemoCredit {
public:
    // The hash id and the display name of the request's signed-in user; an empty hash without one.
    using UserOf = std::function<QPair<QString, QString>(const RecordedRequest &)>;

    void install(StandInServer &server, UserOf userOf);

private:
    QHash<QString, QSet<qint64>> m_assessed; // by user hash: local transaction ids assessed
};
