#pragma once

#include "core/domain/ledger_models.h"
#include "core/domain/monthly_report.h"
#include "core/domain/report_snapshot.h"
#include "core/providers/provider.h"
#include "features/quick_transaction/data/quick_record_pages.h"
#include "features/quick_transaction/domain/quick_transaction_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class BackupRun;
class HttpClient;
class QThread;
class InvoicePartyResolver;

// The exports of the seller's reports page. Each yields true when a file was written and
// false when the save dialog was cancelled or there was nothing to save; every other
// failure reaches the caller. Those given a run check it between their steps (a cancel
// throws BackupCancelled) and the long work runs off the event loop: the CSV files are
// written and read on a worker, the invoices drawn on the document thread.
namespace report_exports {

// The CSV of the transactions, or of their installments only (no row for a transaction
// without installments), with the counterparties' national ids and phones.
enum class CsvRows { transactions, installments };
QCoro::Task<bool> transactionsCsv(std::shared_ptr<InvoicePartyResolver> resolver, QList<Transaction> inRange,
                                  DateRange range, CsvRows rows, QString subject, std::shared_ptr<BackupRun> run = {});
// One line of the range's totals.
QCoro::Task<bool> incomeExpenseCsv(DateRange range, MonthlyReport report, QString subject);
// The server's own ledger export for the range's whole days, made readable.
QCoro::Task<bool> serverLedgerCsv(std::shared_ptr<HttpClient> client, DateRange range, QString subject,
                                  std::shared_ptr<BackupRun> run = {});
// The period report PDF.
QCoro::Task<bool> periodPdf(DateRange range, MonthlyReport report);
// One invoice per transaction, with the seller's name and each buyer's ids. For several, the
// folder is asked for before anything is looked up or built; the run is told the share of
// invoices written (see InvoiceService::shareAllInvoices).
QCoro::Task<bool> periodInvoices(std::shared_ptr<InvoicePartyResolver> resolver, QList<Transaction> inRange,
                                 QString sellerName, std::shared_ptr<BackupRun> run = {});
// The thread that last made a server ledger export readable; none before the first (tests).
QThread *serverCsvReadOn();
// The explorer's report as a detail PDF, named after its kind and the range's first day.
QCoro::Task<bool> reportDetailPdf(ReportSnapshot report, DateRange range);

} // namespace report_exports

// Every quick record of the user, read page by page (100 a page, at most 40 pages); read
// again on each sync generation and dropped when nothing watches it.
extern FutureProvider<QList<QuickTransaction>> reportQuickRecordsProvider;
