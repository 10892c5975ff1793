#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

class AppDatabase;

// A record of a dossier that the import left out, and why.
struct UserDossierSkip {
    enum class Reason {
        notAnObject,            // the entry is not a JSON object
        noLocalId,              // the transaction has no local id of 1 or more
        noCounterparty,         // the transaction names no counterparty
        installmentNotAnObject, // an installment entry is not a JSON object
        installmentNoNumber,    // an installment has no number of 1 or more
    };
    Reason reason = Reason::notAnObject;
    int position = 0;            // the transaction's place in the dossier's list, from 1
    qint64 localId = 0;          // the transaction's local id, 0 when it has none
    int installmentPosition = 0; // for an installment: its place in the transaction's list, from 1

    bool operator==(const UserDossierSkip &) const = default;
};

// What one dossier import wrote, and every record it left out.
struct UserDossierImportResult {
    int transactions = 0;
    int installments = 0;
    QList<UserDossierSkip> skipped;
    bool operator==(const UserDossierImportResult &) const = default;
};
Q_DECLARE_METATYPE(UserDossierImportResult)

// Writes a user dossier, a signed JSON file the server prepares with one user's ledger
// transactions and their installments, into that user's local database.
//
// A dossier is accepted only when it names the active account, has schema version 1 (or
// none), carries a valid Ed25519 signature of the signing key in "signature" and holds only
// sound values: every check runs before the database is touched, and the rows are written
// in one transaction, so a refused or failed import leaves the database as it was. Refusals
// throw an AppException with the user's text.
//
// Each record lands on the row that holds its ledger record (local id and counterparty, as
// the ledger's record identity places it): a record whose id already holds another
// counterparty's row gets a row of its own. Entries that cannot be read as a record are left
// out and listed in the result with their reason.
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
