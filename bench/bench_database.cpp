// Inserts 10,000 transactions with 5 installments each inside one transaction and reads
// them back, once through the access objects and once through a hand-written loop over
// the SQLite C API that builds the same row records; prints rows per second for both.
//
// Usage: bench_database [rounds]   (build it without sanitizers, in Release)

#include "bench_timing.h"
#include "core/database/app_database.h"
#include "raw_sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rawsqlite;
using bench::median;

namespace {

// Each round runs the same three timed phases on two databases: insert, bulk read, then one lookup
// per transaction. The lookups take their ids from the rows the bulk read returned, so the phases
// have to run in that order. Both paths fill the same record types and fold ids, installment
// numbers, dates and lookup counts into a checksum, which main compares before choosing the exit
// code. Rates use the median over the rounds.
constexpr int kTransactions = 10000;
constexpr int kInstallmentsEach = 5;
// A transaction counts as one row and each installment as another: 10,000 * (1 + 5) = 60,000.
constexpr int kRows = kTransactions * (1 + kInstallmentsEach);

const QDateTime kBase = QDateTime(QDate(2024, 3, 20), QTime(10, 0), Qt::LocalTime);

struct Timings {
    double insertSeconds = 0;
    double bulkReadSeconds = 0;
    double lookupSeconds = 0;
    qint64 checksum = 0; // keeps the reads from being optimised away and proves both paths agree
};

// ---- through the access objects -------------------------------------------------------

QCoro::Task<void> insertThroughDaos(AppDatabase *db) {
    // The insert has to finish before the inner loop starts, because every installment row carries
    // the id it returns.
    auto &transactions = db->transactionsDao();
    auto &installments = db->localInstallments();
    for (int i = 0; i < kTransactions; ++i) {
        const QDateTime when = kBase.addSecs(i);
        auto tx = LocalTransactionsCompanion::insert(QStringLiteral("credit"), 1000.0 + i,
                                                     QStringLiteral("counterparty-%1").arg(i % 97), when, when, when);
        tx.description = std::optional<QString>(QStringLiteral("sale"));
        const qint64 id = co_await transactions.insertTransaction(tx);
        for (int n = 1; n <= kInstallmentsEach; ++n)
            installments.insert(LocalInstallmentsCompanion::insert(id, n, 200.0 + i, when.addDays(30 * n)));
    }
}

// One lookup of each transaction and of its installments, as a caller's coroutine would.
QCoro::Task<qint64> lookUpThroughDaos(AppDatabase *db, QList<LocalTransaction> rows) {
    // Each transaction that is found adds 1 plus its number of installments, here 1 + 5 = 6, so a
    // complete run returns 60,000. rows is taken by value, so the coroutine frame holds its own
    // list across every co_await.
    qint64 found = 0;
    for (const auto &r : rows) {
        const auto tx = co_await db->transactionsDao().getById(r.id);
        const auto list = co_await db->installmentsDao().getByTransactionId(r.id);
        found += (tx ? 1 : 0) + list.size();
    }
    co_return found;
}

Timings runDaos() {
    AppDatabase db(AppDatabase::openConnection());
    db.connection(); // create the schema outside the timing
    Timings t;
    QElapsedTimer timer;
    timer.start();
    // waitFor blocks until the task has finished, so the reference to db stays valid throughout.
    // The lambda only passes the pointer on and is not a coroutine itself.
    QCoro::waitFor(db.transactionAsync([&db] { return insertThroughDaos(&db); }));
    t.insertSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    const auto rows = QCoro::waitFor(db.transactionsDao().getAll());
    const auto grouped = QCoro::waitFor(db.installmentsDao().getAllGroupedByTransaction());
    t.bulkReadSeconds = timer.nsecsElapsed() / 1e9;
    // Runs after the elapsed time was taken, so summing costs the read figure nothing. The
    // remainder applies to the seconds alone: each row adds its id plus a value from 0 to 6.
    // runRaw must use the same formula for the sums to match.
    for (const auto &r : rows) t.checksum += r.id + r.transactionDate.toSecsSinceEpoch() % 7;
    for (const auto &list : grouped)
        for (const auto &r : list) t.checksum += r.installmentNumber + r.dueDate.toSecsSinceEpoch() % 7;

    timer.restart();
    const qint64 found = QCoro::waitFor(lookUpThroughDaos(&db, rows));
    t.lookupSeconds = timer.nsecsElapsed() / 1e9;
    t.checksum += found;
    return t;
}

// ---- raw SQLite C API ------------------------------------------------------------------

QString text(sqlite3_stmt *s, int c) {
    // The text is fetched before its length because this call may convert the value to UTF-16, and
    // the byte count must describe the converted form. Halving the bytes gives UTF-16 code units.
    // QString copies them, which matters because SQLite's buffer is only good until the next step,
    // reset or finalize. A NULL column gives a null pointer and length 0, hence a null string.
    const void *p = sqlite3_column_text16(s, c);
    return QString(static_cast<const QChar *>(p), sqlite3_column_bytes16(s, c) / 2);
}

QDateTime dateTime(sqlite3_stmt *s, int c) {
    // A NULL column reads as 0 and would become the 1970 epoch, so a nullable date needs a type
    // check before this call.
    return QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(s, c), Qt::LocalTime);
}

LocalTransaction readTransaction(sqlite3_stmt *s) {
    // The indexes follow the column order of txColumns in runRaw; reordering one without the other
    // puts values in the wrong fields.
    LocalTransaction r;
    r.id = sqlite3_column_int64(s, 0);
    r.type = text(s, 1);
    r.amount = sqlite3_column_double(s, 2);
    r.counterpartyHash = text(s, 3);
    if (sqlite3_column_type(s, 4) != SQLITE_NULL) r.description = text(s, 4);
    r.transactionDate = dateTime(s, 5);
    r.status = text(s, 6);
    r.businessType = text(s, 7);
    r.lineItemsJson = text(s, 8);
    r.createdByHash = text(s, 9);
    r.createdAt = dateTime(s, 10);
    r.updatedAt = dateTime(s, 11);
    return r;
}

LocalInstallment readInstallment(sqlite3_stmt *s) {
    // Indexes follow instColumns in runRaw. paidAt stays unset for a NULL column, which keeps an
    // unpaid installment distinct from one dated 1970.
    LocalInstallment r;
    r.id = sqlite3_column_int64(s, 0);
    r.transactionId = sqlite3_column_int64(s, 1);
    r.installmentNumber = sqlite3_column_int64(s, 2);
    r.amount = sqlite3_column_double(s, 3);
    r.dueDate = dateTime(s, 4);
    r.status = text(s, 5);
    if (sqlite3_column_type(s, 6) != SQLITE_NULL) r.paidAt = dateTime(s, 6);
    return r;
}

Timings runRaw() {
    sqlite3 *db = rawsqlite::openLedgerDatabase();
    Timings t;
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Both inserts are prepared once, inside the timed span, and reused for every row. Columns not
    // named here are filled by the schema.
    sqlite3_stmt *insTx = prepare(db, "INSERT INTO local_transactions (type, amount, counterparty_hash, description, "
                                      "transaction_date, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *insInst =
        prepare(db, "INSERT INTO local_installments (transaction_id, installment_number, amount, due_date) "
                    "VALUES (?, ?, ?, ?)");
    for (int i = 0; i < kTransactions; ++i) {
        const QDateTime when = kBase.addSecs(i);
        const qint64 secs = when.toSecsSinceEpoch();
        bindText(insTx, 1, QStringLiteral("credit"));
        sqlite3_bind_double(insTx, 2, 1000.0 + i);
        bindText(insTx, 3, QStringLiteral("counterparty-%1").arg(i % 97));
        bindText(insTx, 4, QStringLiteral("sale"));
        sqlite3_bind_int64(insTx, 5, secs);
        sqlite3_bind_int64(insTx, 6, secs);
        sqlite3_bind_int64(insTx, 7, secs);
        sqlite3_step(insTx);
        // A statement that has been stepped must be reset before new values can be bound to it.
        // Reset keeps the old bindings, so every parameter is bound again on each pass.
        sqlite3_reset(insTx);
        // Must be read before the installments go in, since each of those inserts replaces the
        // connection's last row id.
        const qint64 id = sqlite3_last_insert_rowid(db);
        for (int n = 1; n <= kInstallmentsEach; ++n) {
            sqlite3_bind_int64(insInst, 1, id);
            sqlite3_bind_int64(insInst, 2, n);
            sqlite3_bind_double(insInst, 3, 200.0 + i);
            // addDays works in local time and keeps the clock reading: for i = 0 and n = 2,
            // 2024-03-20 10:00 plus 60 days is 2024-05-19 10:00, even if the clocks change in
            // between.
            sqlite3_bind_int64(insInst, 4, when.addDays(30 * n).toSecsSinceEpoch());
            sqlite3_step(insInst);
            sqlite3_reset(insInst);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    t.insertSeconds = timer.nsecsElapsed() / 1e9;

    const char *txColumns =
        "SELECT id, type, amount, counterparty_hash, description, transaction_date, status, business_type, "
        "line_items_json, created_by_hash, created_at, updated_at FROM local_transactions";
    const char *instColumns =
        "SELECT id, transaction_id, installment_number, amount, due_date, status, paid_at FROM local_installments";
    timer.restart();
    QList<LocalTransaction> rows;
    sqlite3_stmt *all = prepare(db, txColumns);
    while (sqlite3_step(all) == SQLITE_ROW) rows.append(readTransaction(all));
    sqlite3_reset(all);
    QMap<qint64, QList<LocalInstallment>> grouped;
    // One ordered pass over the table fills the groups, so each list comes out sorted by
    // installment number. The temporary QByteArray lives until prepare returns, which keeps the
    // pointer valid.
    sqlite3_stmt *allInst =
        prepare(db, (QByteArray(instColumns) + " ORDER BY transaction_id ASC, installment_number ASC").constData());
    while (sqlite3_step(allInst) == SQLITE_ROW) {
        LocalInstallment r = readInstallment(allInst);
        grouped[r.transactionId].append(std::move(r));
    }
    sqlite3_reset(allInst);
    t.bulkReadSeconds = timer.nsecsElapsed() / 1e9;
    for (const auto &r : rows) t.checksum += r.id + r.transactionDate.toSecsSinceEpoch() % 7;
    for (const auto &list : grouped)
        for (const auto &r : list) t.checksum += r.installmentNumber + r.dueDate.toSecsSinceEpoch() % 7;

    timer.restart();
    // Preparing the two lookups is part of the measured time, but happens once for all 10,000 ids.
    sqlite3_stmt *byId = prepare(db, (QByteArray(txColumns) + " WHERE id = ?").constData());
    sqlite3_stmt *byTx = prepare(
        db, (QByteArray(instColumns) + " WHERE transaction_id = ? ORDER BY installment_number ASC").constData());
    qint64 found = 0;
    for (const auto &r : rows) {
        sqlite3_bind_int64(byId, 1, r.id);
        std::optional<LocalTransaction> tx;
        if (sqlite3_step(byId) == SQLITE_ROW) tx = readTransaction(byId);
        // Only one step was made, so the statement may still be on its row; the reset ends that
        // read before the next id is bound.
        sqlite3_reset(byId);
        sqlite3_bind_int64(byTx, 1, r.id);
        QList<LocalInstallment> list;
        while (sqlite3_step(byTx) == SQLITE_ROW) list.append(readInstallment(byTx));
        sqlite3_reset(byTx);
        found += (tx ? 1 : 0) + list.size();
    }
    t.lookupSeconds = timer.nsecsElapsed() / 1e9;
    t.checksum += found;

    // Statements go before the connection: sqlite3_close refuses with SQLITE_BUSY while any
    // remain. Both calls fall outside the timings.
    for (sqlite3_stmt *s : {insTx, insInst, all, allInst, byId, byTx}) sqlite3_finalize(s);
    sqlite3_close(db);
    return t;
}

void report(const char *what, const std::vector<double> &daoSeconds, const std::vector<double> &rawSeconds) {
    // The ratio divides seconds, so above 1 means the access objects were slower. With medians of
    // 0.30 s and 0.20 s, the line shows 200,000 and 300,000 rows/s and 1.50x. kRows fits the
    // lookups too, as they return every row once.
    const double dao = median(daoSeconds);
    const double raw = median(rawSeconds);
    std::printf("%-34s access objects %10.0f rows/s   raw C API %10.0f rows/s   ratio %.2fx\n", what, kRows / dao,
                kRows / raw, dao / raw);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number parses as 0 and is raised to 1, so the medians always have at
    // least one sample.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> daoInsert, rawInsert, daoBulk, rawBulk, daoLookup, rawLookup;
    qint64 daoSum = 0, rawSum = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternate the order so neither side always runs on a warmer heap.
        const bool rawFirst = round % 2 == 1;
        Timings raw, dao;
        if (rawFirst) raw = runRaw();
        dao = runDaos();
        if (!rawFirst) raw = runRaw();
        daoInsert.push_back(dao.insertSeconds);
        rawInsert.push_back(raw.insertSeconds);
        daoBulk.push_back(dao.bulkReadSeconds);
        rawBulk.push_back(raw.bulkReadSeconds);
        daoLookup.push_back(dao.lookupSeconds);
        rawLookup.push_back(raw.lookupSeconds);
        // Overwritten every round, so the comparison after the loop uses the last round's sums.
        daoSum = dao.checksum;
        rawSum = raw.checksum;
    }
    std::printf("%d transactions x %d installments = %d rows, median of %d rounds\n", kTransactions, kInstallmentsEach,
                kRows, rounds);
    report("insert (one transaction)", daoInsert, rawInsert);
    report("read all + grouped installments", daoBulk, rawBulk);
    report("read by id (10,000 x 2 queries)", daoLookup, rawLookup);
    if (daoSum != rawSum) {
        std::printf("checksums differ: %lld vs %lld\n", static_cast<long long>(daoSum), static_cast<long long>(rawSum));
        return 1;
    }
    return 0;
}
