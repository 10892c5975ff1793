#include "core/export_import/ledger_reading.h"

#include "core/async/on_worker.h"
#include "core/database/app_database.h"
#include "core/export_import/backup_run.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

std::function<qint64()> &backupSliceClockSlot() {
    static std::function<qint64()> clock;
    return clock;
}

struct SliceWork {
    std::function<void(qsizetype, qsizetype)> work;
    qsizetype begin = 0;
    qsizetype end = 0;
};

QCoro::Task<void> runSliceWork(std::shared_ptr<SliceWork> slice) {
    slice->work(slice->begin, slice->end);
    co_return;
}

// A transaction's id and creation time (seconds), by which the ledger is ordered.
struct TransactionStamp {
    qint64 id = 0;
    qint64 createdAt = 0;
};

QCoro::Task<void> countTransactions(AppDatabase *database, std::shared_ptr<qsizetype> count) {
    database->customSelect(QStringLiteral("SELECT COUNT(*) FROM local_transactions"), {},
                           [&count](const Statement &row) { *count = qsizetype(row.int64At(0)); });
    co_return;
}

// The next `count` transactions by id after those already read: a slice of the table read in
// the order of its key, which needs no sorting of the whole table while the loop waits.
void readTransactionStamps(AppDatabase *database, qsizetype count, QList<TransactionStamp> *out) {
    const qint64 after = out->isEmpty() ? std::numeric_limits<qint64>::min() : out->last().id;
    database->customSelect(
        QStringLiteral("SELECT id, created_at FROM local_transactions WHERE id > ? ORDER BY id LIMIT ?"),
        {after, qint64(count)}, [out](const Statement &row) {
            out->append({row.int64At(0), row.int64At(1)});
        });
}

// The ids newest creation first; transactions created at the same second keep the order of
// their ids, as SQLite's sort of the table gives them.
QList<qint64> newestFirst(QList<TransactionStamp> stamps) {
    std::stable_sort(stamps.begin(), stamps.end(),
                     [](const TransactionStamp &a, const TransactionStamp &b) { return a.createdAt > b.createdAt; });
    QList<qint64> ids;
    ids.reserve(stamps.size());
    for (const TransactionStamp &stamp : std::as_const(stamps)) ids.append(stamp.id);
    return ids;
}

// The rows of the transactions [begin, end) of `ids`, in that order.
void readLedgerRows(AppDatabase *database, const QList<qint64> &ids, qsizetype begin, qsizetype end, bool withPayments,
                    QList<LedgerRowSet> *out) {
    const QList<qint64> chunk = ids.mid(begin, end - begin);
    // Asked for in lists of a power of two (the last id repeated), so that a handful of
    // statements serve every slice size: the connection keeps each statement it prepared.
    QList<qint64> asked = chunk;
    qsizetype padded = 1;
    while (padded < asked.size()) padded *= 2;
    while (!asked.isEmpty() && asked.size() < padded) asked.append(asked.last());
    auto &transactions = database->localTransactions();
    QHash<qint64, LedgerRowSet> byId;
    byId.reserve(chunk.size());
    transactions.selectEach(transactions.id.isIn(asked), {},
                            [&byId](LocalTransaction &&row) { byId[row.id].transaction = std::move(row); });
    auto &installments = database->localInstallments();
    installments.selectEach(installments.transactionId.isIn(asked), {installments.installmentNumber.asc()},
                            [&byId](LocalInstallment &&row) {
                                const auto found = byId.find(row.transactionId);
                                if (found != byId.end()) found->installments.append(std::move(row));
                            });
    if (withPayments) {
        auto &payments = database->localInstallmentPayments();
        payments.selectEach(payments.transactionId.isIn(asked), {payments.paidAt.desc()},
                            [&byId](LocalInstallmentPayment &&row) {
                                const auto found = byId.find(row.transactionId);
                                if (found != byId.end()) found->payments.append(std::move(row));
                            });
    }
    for (const qint64 id : chunk) {
        const auto found = byId.constFind(id);
        // A row removed since the ids were read is left out.
        if (found != byId.constEnd()) out->append(*found);
    }
}

} // namespace

void BackupRun::check() const {
    if (cancelled() || !mayGoOn()) throw BackupCancelled();
}

void BackupRun::checkAccount() const {
    if (!mayGoOn()) throw BackupCancelled();
}

void backup_slices::setSliceClock(std::function<qint64()> clock) { backupSliceClockSlot() = std::move(clock); }

qint64 backup_slices::now() {
    if (const auto &clock = backupSliceClockSlot()) return clock();
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

void backup_slices::SliceSize::adapt(qint64 tookMs) {
    if (tookMs > kSliceMs)
        items = std::max<qsizetype>(8, items * kSliceMs / tookMs);
    else if (tookMs < kSliceMs / 2)
        items = std::min<qsizetype>(4000, items * 2);
}

QCoro::Task<void> backup_slices::yieldToEventLoop() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

QCoro::Task<void> backup_slices::inSlices(QPointer<AppDatabase> database, qsizetype count,
                                          std::function<void(qsizetype, qsizetype)> work,
                                          std::shared_ptr<BackupRun> run, bool cancellable, double from, double to) {
    SliceSize size;
    qsizetype next = 0;
    while (next < count) {
        if (cancellable)
            run->check();
        else
            run->checkAccount();
        if (!database) throw BackupCancelled();
        auto slice = std::make_shared<SliceWork>();
        slice->work = work;
        slice->begin = next;
        slice->end = std::min(count, next + size.items);
        const qint64 started = now();
        std::function<QCoro::Task<void>()> body = [slice] { return runSliceWork(slice); };
        auto writing = database->transactionAsync(std::move(body));
        co_await std::move(writing);
        size.adapt(now() - started);
        next = slice->end;
        run->report(from + (to - from) * double(next) / double(count));
        co_await yieldToEventLoop();
    }
}

QCoro::Task<QList<LedgerRowSet>> readLedgerInSlices(QPointer<AppDatabase> database, bool withPayments,
                                                    std::shared_ptr<BackupRun> run, double from, double to) {
    if (!database) throw BackupCancelled();
    AppDatabase *raw = database;
    // The ids are read a slice at a time in the table's own order and sorted on a worker:
    // one query sorting 10,000 rows held the loop for tens of milliseconds.
    auto count = std::make_shared<qsizetype>(0);
    std::function<QCoro::Task<void>()> counting = [raw, count] { return countTransactions(raw, count); };
    auto countingAll = database->transactionAsync(std::move(counting));
    co_await std::move(countingAll);
    auto stamps = std::make_shared<QList<TransactionStamp>>();
    stamps->reserve(*count);
    std::function<void(qsizetype, qsizetype)> listing = [raw, stamps](qsizetype begin, qsizetype end) {
        readTransactionStamps(raw, end - begin, stamps.get());
    };
    auto listingAll = backup_slices::inSlices(database, *count, std::move(listing), run, true, from, from);
    co_await std::move(listingAll);
    auto sorting = onWorker([read = std::move(*stamps)]() mutable { return newestFirst(std::move(read)); });
    QList<qint64> sorted = co_await std::move(sorting);
    const auto ids = std::make_shared<QList<qint64>>(std::move(sorted));
    if (!database) throw BackupCancelled();
    auto rows = std::make_shared<QList<LedgerRowSet>>();
    rows->reserve(ids->size());
    std::function<void(qsizetype, qsizetype)> work = [raw, ids, rows, withPayments](qsizetype begin, qsizetype end) {
        readLedgerRows(raw, *ids, begin, end, withPayments, rows.get());
    };
    auto slices = backup_slices::inSlices(database, ids->size(), std::move(work), run, true, from, to);
    co_await std::move(slices);
    co_return QList<LedgerRowSet>(std::move(*rows));
}
