#pragma once

#include "core/database/app_database_tables.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class AppDatabase;
class BackupRun;

// One local transaction with its installments (number ascending) and, when asked for,
// its payments (payment time descending).
struct LedgerRowSet {
    LocalTransaction transaction;
    QList<LocalInstallment> installments;
    QList<LocalInstallmentPayment> payments;
};

namespace backup_slices {

// Runs `work` over the items [0, count) a slice at a time, each slice a range of items in
// a database transaction of its own, sized to take about kSliceMs; the event loop runs
// between slices. Before each slice the run is checked (its cancel too when `cancellable`),
// and after each the share `from` + (`to` - `from`) * done / count is reported. A database
// that went away stops the work with BackupCancelled.
QCoro::Task<void> inSlices(QPointer<AppDatabase> database, qsizetype count,
                           std::function<void(qsizetype begin, qsizetype end)> work, std::shared_ptr<BackupRun> run,
                           bool cancellable, double from, double to);

// Lets the event loop run once.
QCoro::Task<void> yieldToEventLoop();

} // namespace backup_slices

// Every local transaction, newest creation first, read a slice at a time (see
// backup_slices::inSlices); the progress goes from `from` to `to`.
QCoro::Task<QList<LedgerRowSet>> readLedgerInSlices(QPointer<AppDatabase> database, bool withPayments,
                                                    std::shared_ptr<BackupRun> run, double from, double to);
