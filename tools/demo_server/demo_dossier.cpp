/*
 * Turns demo ledger records into signed per-user dossiers and writes them to disk. writeDossiers
 * walks the demo's users, hands each one's transactions to signedDossier and saves the result as
 * one JSON file per user. signedDossier picks the records the user takes part in, renames their
 * fields, maps the installment states and signs the finished object with the seed derived here.
 */
#include "demo_dossier.h"

#include "demo_api.h"

#include "core/import/user_dossier_importer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <QCryptographicHash>

namespace {

// The demo ledger's installment states in the dossier's words.
QString installmentStatus(const QString &status) {
    // Several ledger states fold into one dossier state. Whatever is not listed, an empty state
    // included, ends as pending.
    if (status == QLatin1String("confirmed") || status == QLatin1String("paid")) return QStringLiteral("paid");
    if (status == QLatin1String("declared") || status == QLatin1String("awaiting_approval"))
        return QStringLiteral("awaiting_approval");
    if (status == QLatin1String("overdue")) return QStringLiteral("overdue");
    return QStringLiteral("pending");
}

} // namespace

namespace DemoDossier {

QByteArray signingSeed() {
    // SHA-256 yields exactly the 32 bytes an Ed25519 seed needs, and the same ones on every run.
    // Another text here means another key pair, whose signatures the application's default public
    // key would not match.
    return QCryptographicHash::hash(QByteArrayLiteral("tessaro demo dossier signing key"), QCryptographicHash::Sha256);
}

QJsonObject signedDossier(const QString &userHash, const QJsonArray &records) {
    QJsonArray transactions;
    for (const QJsonValue &v : records) {
        const QJsonObject r = v.toObject();
        // The user may stand on either side; a record where he is neither seller nor buyer is left
        // out.
        if (r.value(QStringLiteral("seller_hash")).toString() != userHash &&
            r.value(QStringLiteral("buyer_hash")).toString() != userHash)
            continue;
        QJsonArray installments;
        for (const QJsonValue &iv : r.value(QStringLiteral("installments")).toArray()) {
            const QJsonObject i = iv.toObject();
            installments.append(QJsonObject{
                {QStringLiteral("installment_number"), i.value(QStringLiteral("number"))},
                {QStringLiteral("amount_rials"), i.value(QStringLiteral("amount_rials"))},
                {QStringLiteral("due_date"), i.value(QStringLiteral("due_date"))},
                {QStringLiteral("status"), installmentStatus(i.value(QStringLiteral("status")).toString())}});
        }
        transactions.append(
            QJsonObject{{QStringLiteral("local_id"), r.value(QStringLiteral("local_id"))},
                        {QStringLiteral("seller_hash"), r.value(QStringLiteral("seller_hash"))},
                        {QStringLiteral("buyer_hash"), r.value(QStringLiteral("buyer_hash"))},
                        {QStringLiteral("amount_rials"), r.value(QStringLiteral("amount_rials"))},
                        {QStringLiteral("tx_type"), r.value(QStringLiteral("type"))},
                        {QStringLiteral("status"), r.value(QStringLiteral("status"))},
                        {QStringLiteral("description"), r.value(QStringLiteral("description"))},
                        {QStringLiteral("created_by_hash"), r.value(QStringLiteral("created_by_hash"))},
                        {QStringLiteral("transaction_date"), r.value(QStringLiteral("transaction_date"))},
                        {QStringLiteral("installments"), installments}});
    }
    const QJsonObject dossier{{QStringLiteral("user_hash"), userHash},
                              {QStringLiteral("schema_version"), 1},
                              {QStringLiteral("transactions"), transactions}};
    // Signing comes last: a field added to the dossier after this call would not be covered by the
    // signature.
    return UserDossierImporter::sign(dossier, signingSeed());
}

} // namespace DemoDossier

QStringList DemoApi::writeDossiers(const QString &folder) const {
    QStringList written;
    QDir().mkpath(folder);
    for (const DemoUser &u : m_users) {
        QFile file(QDir(folder).filePath(u.hashId + QStringLiteral(".tessaro.json")));
        // A user whose file cannot be opened is skipped and missing from the returned list, while
        // the others are still handled. Truncate replaces the content of an earlier run.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) continue;
        file.write(QJsonDocument(DemoDossier::signedDossier(u.hashId, transactionsOf(u))).toJson());
        written << file.fileName();
    }
    return written;
}
