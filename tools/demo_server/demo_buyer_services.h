#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class StandInServer;
struct RecordedRequest;

// What the demo server keeps for the seed buyer beside his seed seller: more sellers, some
// of which ask him to end their relation, his payment declarations and the payment proofs he
// uploads.
class DemoBuyerServices {
public:
    using UserOf = std::function<QString(const RecordedRequest &)>;

    void seed(const QString &buyerHash);
    // The relations of the buyer's other sellers with the given status.
    QJsonArray sellersOf(const QString &userHash, const QString &status) const;
    void install(StandInServer &server, UserOf userOf);

    // Whether a user may see another's uploaded file (a picture sent to him in a chat).
    std::function<bool(const QString &userHash, qint64 fileId)> sharedFile;

private:
    QString m_buyer;
    QList<QJsonObject> m_sellers; // relations of the seed buyer's other sellers
    QList<QJsonObject> m_declarations;
    QHash<qint64, QPair<QString, QByteArray>> m_files; // uploaded proofs: owner and image
    qint64 m_nextFile = 1;
};
