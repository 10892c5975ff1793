/*
 * Turns a report period into files to save or share: CSV tables, a summary or detail PDF, and a
 * set of invoices. The exports follow one path: gather what the rows need, build the bytes, then
 * hand them to a share or save step whose bool is returned to the caller. Building the transaction
 * table and rewriting the server's ledger run on a worker, and a given BackupRun is checked after
 * each wait before sharing begins. Invoices instead look up their parties lazily through state
 * shared by the whole batch. A provider at the end loads the quick records for the reports.
 */
#include "features/seller/presentation/providers/report_exports.h"

#include "core/account/account_scope.h"
#include "core/async/on_worker.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/file_save_share.h"
#include "core/export/invoice_party_resolver.h"
#include "core/export/invoice_service.h"
#include "core/export/report_detail_pdf.h"
#include "core/export/report_pdf_export.h"
#include "core/export/transactions_csv_export.h"
#include "core/export_import/backup_run.h"
#include "core/sync/ledger_api.h"
#include "core/sync/page_sync.h"
#include "features/quick_transaction/data/quick_record_pages.h"
#include "features/quick_transaction/data/quick_transaction_api.h"
#include "features/quick_transaction/presentation/providers/quick_transaction_providers.h"
#include "features/seller/presentation/providers/reports_page_state.h"

#include <QSet>
#include <QThread>

#include <atomic>

namespace report_exports {

namespace {

// Lists each counterparty once, in order of first appearance: transactions for A, B, A give A, B.
// This keeps the lookup from asking for the same party twice.
QList<QString> hashesOf(const QList<Transaction> &transactions) {
    QList<QString> hashes;
    QSet<QString> seen;
    for (const Transaction &t : transactions)
        if (!seen.contains(t.counterpartyHash)) {
            seen.insert(t.counterpartyHash);
            hashes.append(t.counterpartyHash);
        }
    return hashes;
}

// Without a resolver the maps come back empty, so an export can still be built, just without
// looked-up phones and national ids.
QCoro::Task<InvoicePartyMaps> partiesOf(std::shared_ptr<InvoicePartyResolver> resolver,
                                        QList<Transaction> transactions) {
    if (!resolver) co_return InvoicePartyMaps{};
    co_return co_await resolver->resolveMany(hashesOf(transactions));
}

// Converts to UTC before formatting, so the day can shift: midnight on 1 January at +03:30 becomes
// 20:30 on 31 December, with a trailing Z.
QString isoUtc(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// The parties of the period's invoices, looked up once, when the first invoice is about to be
// built: after the user chose where the invoices go, while the progress shows.
struct InvoiceParties {
    std::shared_ptr<InvoicePartyResolver> resolver;
    QList<Transaction> transactions;
    // Set after both lookups have succeeded; if one throws, the next invoice tries again.
    bool resolved = false;
    std::optional<QString> sellerPhone;
    InvoicePartyMaps maps;
};

// The first call fills the shared state and later calls read from it. The transaction list must
// not be empty at that point, which periodInvoices ensures, and calls have to run one after
// another because the flag is set only after both waits.
QCoro::Task<InvoicePartyDetails> detailsFor(std::shared_ptr<InvoiceParties> parties, Transaction transaction) {
    if (!parties->resolved) {
        parties->maps = co_await partiesOf(parties->resolver, parties->transactions);
        if (parties->resolver) {
            // The seller's phone is taken from the details of one counterparty, the first, and
            // then used on all the invoices.
            const QString first = parties->transactions.first().counterpartyHash;
            const InvoicePartyDetails details = co_await parties->resolver->resolve(first);
            parties->sellerPhone = details.sellerPhone;
        }
        parties->resolved = true;
        // The list served only the lookup, so its memory is released before the invoices are
        // built.
        parties->transactions.clear();
    }
    co_return InvoicePartyDetails{parties->sellerPhone, parties->maps.phones.value(transaction.counterpartyHash),
                                  parties->maps.nids.value(transaction.counterpartyHash)};
}

// Atomic because a worker thread stores the pointer while another thread may read it.
std::atomic<QThread *> &serverCsvThread() {
    static std::atomic<QThread *> thread{nullptr};
    return thread;
}

} // namespace

// Null until a server ledger export has reached its worker; each later export overwrites it.
QThread *serverCsvReadOn() { return serverCsvThread().load(); }

// The parties are resolved before the worker starts, so the worker handles plain data and makes no
// lookups of its own.
QCoro::Task<bool> transactionsCsv(std::shared_ptr<InvoicePartyResolver> resolver, QList<Transaction> inRange,
                                  DateRange range, CsvRows rows, QString subject, std::shared_ptr<BackupRun> run) {
    InvoicePartyMaps parties = co_await partiesOf(resolver, inRange);
    if (run) run->check();
    const bool installments = rows == CsvRows::installments;
    // Tens of thousands of rows are written on a worker while the window goes on.
    auto building = onWorker([installments, inRange = std::move(inRange), parties = std::move(parties)] {
        return installments ? buildInstallmentsReportCsvBytes(inRange, parties.nids, parties.phones)
                            : buildTransactionsCsvBytes(inRange, parties.nids, parties.phones);
    });
    QByteArray bytes = co_await std::move(building);
    if (run) run->check();
    // exportFilename takes the end of the range before its start.
    const QString name = exportFilename(installments ? QStringLiteral("installments") : QStringLiteral("transactions"),
                                        range.end, range.start);
    co_return co_await shareTransactionsCsv(std::move(bytes), name, subject);
}

// Writes just the period's two totals, so it is built directly without a worker.
QCoro::Task<bool> incomeExpenseCsv(DateRange range, MonthlyReport report, QString subject) {
    QByteArray bytes = buildIncomeExpenseCsvBytes(range.start, range.end, report.totalCredit, report.totalDebit);
    co_return co_await shareTransactionsCsv(
        std::move(bytes), exportFilename(QStringLiteral("income_expense"), range.end, range.start), subject);
}

QCoro::Task<bool> serverLedgerCsv(std::shared_ptr<HttpClient> client, DateRange range, QString subject,
                                  std::shared_ptr<BackupRun> run) {
    // Stops before any request when there is no client.
    if (!client) throw StateError(QStringLiteral("ledger_sync_unavailable"));
    LedgerApi api(client);
    // The range is widened to whole days, so entries from the first and last day are both asked
    // for.
    QByteArray raw = co_await api.downloadLedgerExportCsv(isoUtc(range.startOfDay()), isoUtc(range.endOfDay()));
    if (run) run->check();
    // Reading and rewriting a whole ledger's lines takes most of a second: a worker does it
    // while the window goes on.
    auto readable = onWorker([raw = std::move(raw)] {
        // Recorded inside the job, since the worker's thread is known only once the job runs
        // there.
        serverCsvThread().store(QThread::currentThread());
        return normalizeServerLedgerCsvBytes(raw);
    });
    QByteArray bytes = co_await std::move(readable);
    if (run) run->check();
    const QString name = exportFilename(QStringLiteral("ledger_synced"), range.end, range.start);
    co_return co_await shareTransactionsCsv(std::move(bytes), name, subject);
}

// The exporter is a local of the coroutine, so it stays alive until sharing has finished.
QCoro::Task<bool> periodPdf(DateRange range, MonthlyReport report) {
    ReportPdfExport exporter;
    co_return co_await exporter.sharePeriodSummaryPdf(range, report);
}

QCoro::Task<bool> periodInvoices(std::shared_ptr<InvoicePartyResolver> resolver, QList<Transaction> inRange,
                                 QString sellerName, std::shared_ptr<BackupRun> run) {
    // An empty period ends here with false, which also protects the first() call in detailsFor.
    if (inRange.isEmpty()) co_return false;
    auto parties = std::make_shared<InvoiceParties>();
    parties->resolver = std::move(resolver);
    // Copied rather than moved, because the service is given the same list below.
    parties->transactions = inRange;
    InvoiceService service;
    const InvoiceService::Progress progress = [](const Transaction &) {};
    // A plain lambda that passes the shared state on by value, so a lookup still waiting does not
    // depend on the lambda staying alive.
    const InvoiceService::PartyFor partyFor = [parties](Transaction transaction) {
        return detailsFor(parties, std::move(transaction));
    };
    co_return co_await service.shareAllInvoices(std::move(inRange), progress, partyFor, std::move(sellerName),
                                                std::move(run));
}

QCoro::Task<bool> reportDetailPdf(ReportSnapshot report, DateRange range) {
    // The title and file name are read first because the report is moved into the PDF builder
    // below.
    const QString title = reportKindTitle(report.kind());
    const QString name = reportDetailFileName(report.kind(), range);
    QByteArray bytes = co_await buildReportDetailPdf(std::move(report));
    co_return co_await saveOrSharePdfBytes(std::move(bytes), name, title);
}

} // namespace report_exports

FutureProvider<QList<QuickTransaction>> reportQuickRecordsProvider(
    "reportQuickRecordsProvider",
    [](Ref &ref) {
        // Watched for its changes alone: a new sync generation makes the records load again.
        ref.watch(syncGenerationProvider);
        return fetchAllQuickRecords(ref.watch(quickTransactionApiProvider));
    },
    ProviderLifetime::AutoDispose);

// The quick records of the reports belong to the account that asked for them.
[[maybe_unused]] static const bool reportQuickRecordsScoped =
    AccountScope::registerPerAccount(reportQuickRecordsProvider);
