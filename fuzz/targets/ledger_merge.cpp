// The server's ledger list, decoded and merged into an account database held in memory.

#include "../support/fixed_clock.h"
#include "../support/fuzz_target.h"

#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/sync/ledger_api.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_internal.h"

#include <QSet>

namespace {

const QDateTime kLedgerMergeNow(QDate(2024, 3, 20), QTime(10, 0)); // local time, as the application's clock gives it

QCoro::Task<std::optional<QString>> fixedValue(QString value) { co_return std::optional<QString>(value); }

QCoro::Task<std::optional<QString>> signedInHash() { return fixedValue(QStringLiteral("S")); }
QCoro::Task<std::optional<QString>> sellerRole() { return fixedValue(QStringLiteral("seller")); }
QCoro::Task<std::optional<QString>> buyerRole() { return fixedValue(QStringLiteral("buyer")); }

// Every row of the three ledger tables as text. A payment's own row id is left out: the
// server's payments replace the local ones at every merge, so their rows are new each time.
QString tables(AppDatabase &db) {
    QString out;
    for (const auto &r : db.localTransactions().select()) out += r.toString() + QLatin1Char('\n');
    for (const auto &r : db.localInstallments().select()) out += r.toString() + QLatin1Char('\n');
    for (auto r : db.localInstallmentPayments().select()) {
        r.id = 0;
        out += r.toString() + QLatin1Char('\n');
    }
    return out;
}

int merge(AppDatabase &db, const QList<LedgerTransactionDto> &records, bool seller) {
    auto shared = std::make_shared<LedgerSyncService::Shared>(AccountWork(QString()), nullptr, &db, nullptr, nullptr,
                                                              signedInHash, seller ? sellerRole : buyerRole);
    auto fetched = std::make_shared<FetchedLedgerList>();
    fetched->append(records);
    fetched->writeMark = LedgerRecordIdentity::of(&db).writeMark();
    shared->remoteList = fetched;
    shared->remoteListAt = Clock::instance().now();
    return runToEnd(ledger_sync::pullAndMerge(shared));
}

// Whether no two records share a local id and counterparty (a list the server would send).
bool keysUnique(const QList<LedgerTransactionDto> &records, bool seller) {
    QSet<QPair<qint64, QString>> seen;
    for (const auto &record : records) {
        const QPair<qint64, QString> key(record.localId, record.counterpartyFor(seller));
        if (seen.contains(key)) return false;
        seen.insert(key);
    }
    return true;
}

// Installs a clock for the length of one input.
struct LedgerMergeClockScope {
    explicit LedgerMergeClockScope(Clock *clock) { Clock::setInstance(clock); }
    ~LedgerMergeClockScope() { Clock::setInstance(nullptr); }
};

} // namespace

// The first byte chooses the side (seller or buyer); the rest is one list body, or two
// separated by a line "----": the first merged, then the second over it.
TESSARO_FUZZ_TARGET(ledger_merge) {
    static FixedClock clock(kLedgerMergeNow);
    const LedgerMergeClockScope scope(&clock);
    if (data.isEmpty()) return;
    const bool seller = (quint8(data.at(0)) & 1) == 0;
    const QByteArray rest = data.mid(1);
    const qsizetype split = rest.indexOf("\n----\n");
    const QByteArray first = split < 0 ? rest : rest.left(split);
    const QByteArray second = split < 0 ? rest : rest.mid(split + 6);

    QList<LedgerTransactionDto> firstList;
    QList<LedgerTransactionDto> secondList;
    try {
        firstList = parseLedgerTransactionsBytes(first, kLedgerMergeNow);
        secondList = parseLedgerTransactionsBytes(second, kLedgerMergeNow);
    } catch (const TessaroException &) {
        return;
    }

    AppDatabase db(AppDatabase::openConnection());
    merge(db, firstList, seller);
    const int changes = merge(db, secondList, seller);
    FUZZ_ASSERT(changes >= 0);

    // The same list once more leaves every row as it was: none is added twice, none flips
    // back. (Its count of changes may not be 0: a date sent in UTC always counts as changed.)
    if (keysUnique(secondList, seller)) {
        const QString after = tables(db);
        FUZZ_ASSERT(merge(db, secondList, seller) >= 0);
        FUZZ_ASSERT(tables(db) == after);
    }
}
