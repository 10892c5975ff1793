#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class StandInServer;
struct RecordedRequest;

// The demo server's quick records: per user, records in a tree of folders, their hand-made
// order, reminders and direct SMS, under /api/v1/sync/manual/. The seed users start with a
// few records in folders.
class DemoQuickRecords {
public:
    // `userOf` gives the hash id of the request's signed-in user, or an empty text.
    using UserOf = std::function<QString(const RecordedRequest &)>;

    // Seeds the records of one user.
    void seed(const QString &userHash);
    void install(StandInServer &server, UserOf userOf);

private:
    struct Store {
        QList<QJsonObject> records;
        QList<QJsonObject> folders;
        QList<QJsonObject> reminders;
    };
    QHash<QString, Store> m_byUser;
    qint64 m_nextFolderId = 1;
    qint64 m_nextReminderId = 1;
};
