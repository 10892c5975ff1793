// A user dossier file. Its JSON, signed here with the trusted key so the checks behind the
// signature are reached, is imported into an account database held in memory: either every
// listed row is written with sound values, or nothing is.

#include "../support/fixed_clock.h"
#include "../support/fuzz_target.h"

#include "core/crypto/ed25519.h"
#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/import/user_dossier_importer.h"
#include "core/settings/runtime_settings.h"

#include <QJsonDocument>

#include <cmath>

namespace {

const QDateTime kUserDossierNow(QDate(2024, 3, 20), QTime(10, 0));
const QString kSelf = QStringLiteral("me");

struct UserDossierClockScope {
    explicit UserDossierClockScope(Clock *clock) { Clock::setInstance(clock); }
    ~UserDossierClockScope() { Clock::setInstance(nullptr); }
};

// Whether the import went through, leaving `db` as it says.
bool importInto(AppDatabase &db, const QString &text) {
    try {
        UserDossierImporter importer(&db);
        const UserDossierImportResult result = runToEnd(importer.importJson(text, kSelf));
        FUZZ_ASSERT(db.localTransactions().count() <= result.transactions);
        FUZZ_ASSERT(db.localInstallments().count() <= result.installments);
        return true;
    } catch (const AppException &) {
    } catch (const FormatError &) {
    }
    FUZZ_ASSERT(db.localTransactions().count() == 0);
    FUZZ_ASSERT(db.localInstallments().count() == 0);
    return false;
}

} // namespace

TESSARO_FUZZ_TARGET(user_dossier) {
    FixedClock clock(kUserDossierNow);
    UserDossierClockScope scope(&clock);
    static const QByteArray seed(32, '\x11');
    runtime_settings::setDossierSigningPublicKey(ed25519::publicKeyOf(seed));

    // As it comes: a file nobody signed with the trusted key never writes a row.
    {
        AppDatabase db(AppDatabase::openConnection());
        const QJsonDocument document = QJsonDocument::fromJson(data);
        const bool signedHere = document.isObject() && document.object().contains(QStringLiteral("signature"));
        const bool imported = importInto(db, QString::fromUtf8(data));
        FUZZ_ASSERT(!imported || signedHere);
    }

    // Signed: the value checks decide.
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return;
    AppDatabase db(AppDatabase::openConnection());
    const QJsonObject dossier = UserDossierImporter::sign(document.object(), seed);
    if (!importInto(db, QString::fromUtf8(QJsonDocument(dossier).toJson()))) return;
    for (const auto &row : db.localTransactions().select()) {
        FUZZ_ASSERT(row.id >= 1);
        FUZZ_ASSERT(std::isfinite(row.amount) && row.amount >= 0);
        FUZZ_ASSERT(row.type == QLatin1String("credit") || row.type == QLatin1String("debit"));
        FUZZ_ASSERT(!row.counterpartyHash.isEmpty());
    }
    for (const auto &row : db.localInstallments().select())
        FUZZ_ASSERT(std::isfinite(row.amount) && row.amount >= 0 && row.installmentNumber >= 1);
    runtime_settings::setDossierSigningPublicKey({});
}
