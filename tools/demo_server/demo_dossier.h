#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The user dossiers the demo server prepares: one user's ledger transactions with their
// installments under the dossier's field names, signed with the demo server's Ed25519 key
// (whose public half the application trusts by default).
namespace DemoDossier {
// The demo key's 32-byte seed. A demo key only: real servers sign with a key of their own.
QByteArray signingSeed();
// The signed dossier of `userHash` from the demo ledger's records.
QJsonObject signedDossier(const QString &userHash, const QJsonArray &records);
} // namespace DemoDossier
