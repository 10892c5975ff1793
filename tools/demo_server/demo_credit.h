#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class StandInServer;
struct RecordedRequest;

// The demo server's credit service: each user's score with six months of history and a list
// of score changes (paged), the peer-assessment questions, the assessments given (one per
// local transaction of the user) and the credit report data of the user or of a counterparty.
class DemoCredit {
public:
    // The hash id and the display name of the request's signed-in user; an empty hash without one.
    using UserOf = std::function<QPair<QString, QString>(const RecordedRequest &)>;
    // Whom a credit report is about, as the service knows them.
    struct Subject {
        QString hash;
        QString name;
        QString nationalId;
        QString phone;
        int score = 0; // as the user's screens show it; 0: the service's own score of the hash
        QString grade;
    };
    // The subject of a report the request's signed-in user asks for: himself for an empty
    // hash, else the counterparty of his known by that hash (any of its hashes); none when
    // there is no such one.
    using SubjectOf = std::function<std::optional<Subject>(const RecordedRequest &, const QString &hash)>;

    void install(StandInServer &server, UserOf userOf, SubjectOf subjectOf);

private:
    QHash<QString, QSet<qint64>> m_assessed; // by user hash: local transaction ids assessed
};
