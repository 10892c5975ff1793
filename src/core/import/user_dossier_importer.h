#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class AppDatabase;

// What one dossier import wrote.
struct UserDossierImportResult {
    int transactions = 0;
    int installments = 0;
    bool operator==(const UserDossierImportResult &) const = default;
};

// Writes a user dossier, a signed JSON file the server prepares with one user's ledger
// transactions and their installments, into that user's local database.
//
// A dossier is accepted only when it names the active account, has schema version 1 (or
// none), carries a valid Ed25519 signature of the signing key in "signature" and holds only
// sound values: every check runs before the database is touched, and the rows are written
// in one transaction, so a refused or failed import leaves the database as it was. Refusals
// throw an AppException with the user's text.
class UserDossierImporter {
public:
    // The largest dossier read (16 MiB).
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    explicit UserDossierImporter(AppDatabase *database) : db(database) {}

    QCoro::Task<UserDossierImportResult> importJson(QString text, QString activeAccountHash);

    // The bytes a dossier's signature covers: the object without "signature" as compact JSON,
    // every object's keys in sorted order.
    static QByteArray signedBytes(QJsonObject dossier);
    // The dossier with "signature" set to the lower-case hex signature of its signed bytes
    // under `seed` (the server's side; the demo server and the tests sign with it).
    static QJsonObject sign(QJsonObject dossier, const QByteArray &seed);

    AppDatabase *db;
};
