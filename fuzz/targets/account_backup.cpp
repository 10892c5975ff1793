// An account backup's JSON envelope, as a ".json" backup brings it: read, then restored into
// an account database held in memory. Either the restore writes the envelope's rows or it
// writes nothing at all; a second restore of the same envelope never adds a transaction.

#include "../support/fixed_clock.h"
#include "../support/fuzz_target.h"

#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export_import/account_exporter.h"

namespace {

const QDateTime kNow(QDate(2024, 3, 20), QTime(10, 0));

struct ClockScope {
    explicit ClockScope(Clock *clock) { Clock::setInstance(clock); }
    ~ClockScope() { Clock::setInstance(nullptr); }
};

qint64 rowsOf(AppDatabase &db) {
    return db.localTransactions().count() + db.localInstallments().count() + db.localInstallmentPayments().count() +
           db.localBankSmsReceipts().count() + db.contacts().count() + db.userSettings().count();
}

} // namespace

TESSARO_FUZZ_TARGET(account_backup) {
    FixedClock clock(kNow);
    ClockScope scope(&clock);
    QJsonObject envelope;
    try {
        envelope = AccountExporter::envelopeFromJson(data);
    } catch (const FormatError &) {
        return;
    } catch (const TypeError &) {
        return;
    } catch (const NewerBackupSchemaError &) {
        return;
    }
    (void)AccountExporter::importedBuyers(envelope);
    (void)AccountExporter::isCrossAccountImport(envelope, QStringLiteral("me"));

    AppDatabase db(AppDatabase::openConnection());
    AccountExporter exporter(&db);
    RestoreResult first;
    try {
        first = runToEnd(exporter.restoreFromEnvelope(envelope));
    } catch (const TypeError &) {
        FUZZ_ASSERT(rowsOf(db) == 0);
        return;
    }
    FUZZ_ASSERT(db.localTransactions().count() == first.transactionIds.size());
    const qint64 transactions = db.localTransactions().count();
    const RestoreResult second = runToEnd(exporter.restoreFromEnvelope(envelope));
    FUZZ_ASSERT(db.localTransactions().count() == transactions + second.transactionIds.size());
    for (const auto &row : db.localInstallmentPayments().select())
        FUZZ_ASSERT(db.localTransactions().count(db.localTransactions().id.equals(row.transactionId)) == 1);
}
