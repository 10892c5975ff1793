#include "features/seller/presentation/providers/reports_provider.h"

#include "core/account/account_work.h"
#include "core/async/on_worker.h"
#include "core/exceptions/app_exceptions.h"
#include "core/providers/core_providers.h"
#include "core/utils/jalali_date.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"

namespace {

QCoro::Task<std::optional<LedgerReportSummary>> summaryOrNone(std::shared_ptr<HttpClient> client, QDateTime from,
                                                              QDateTime to) {
    if (!client) co_return std::nullopt;
    try {
        LedgerApi api(client);
        co_return co_await api.fetchReportSummary(from, to);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<MonthlyReport> computeReport(std::shared_ptr<HttpClient> client,
                                         std::shared_ptr<TransactionRepository> repository, DateRange range) {
    const std::optional<LedgerReportSummary> summary =
        co_await summaryOrNone(client, range.startOfDay(), range.endOfDay());
    if (!repository) throw StateError(QStringLiteral("ledger_sync_unavailable"));
    // A whole ledger is read a slice at a time and summed on a worker: at 10,000 sales,
    // reading it with every installment in one go held the window for half a second.
    auto reading = repository->readAllForTotals();
    QList<Transaction> local = co_await std::move(reading);
    auto summing =
        onWorker([local = std::move(local), range, summary] { return buildMonthlyReport(local, range, summary); });
    co_return co_await std::move(summing);
}

} // namespace

MonthlyReport buildMonthlyReport(const QList<Transaction> &transactions, const DateRange &range,
                                 const std::optional<LedgerReportSummary> &summary) {
    MonthlyReport report;
    report.months = reportMonthsOf(range);
    const int firstYear = report.months.isEmpty() ? 0 : report.months.first().year;
    const int firstMonth = report.months.isEmpty() ? 0 : report.months.first().month;
    MonthlyTotal outside; // never used: every day of the range has its month in the list
    double credit = 0;
    double debit = 0;
    int confirmed = 0;
    for (const Transaction &tx : transactions) {
        if (!range.contains(tx.transactionDate)) continue;
        // The month of the local day, by year and month, as the explorer files it: the same
        // month of two years is two months.
        const JalaliDate day = JalaliDate::fromDate(tx.transactionDate.toLocalTime().date());
        const qsizetype index = qsizetype(day.year() - firstYear) * 12 + (day.month() - firstMonth);
        MonthlyTotal &slot = index >= 0 && index < report.months.size() ? report.months[index] : outside;
        if (tx.type == TransactionType::credit) {
            credit += tx.amount;
            slot.credit += tx.amount;
        } else {
            debit += tx.amount;
            slot.debit += tx.amount;
        }
        if (tx.status == TransactionStatus::confirmed) ++confirmed;
    }
    if (summary) {
        report.totalCredit = summary->overallCredit;
        report.totalDebit = summary->overallDebit;
        report.acceptedCredit = summary->acceptedCredit;
        report.acceptedDebit = summary->acceptedDebit;
        report.goodsProfit = summary->goodsProfit;
        report.netSettled = summary->netSettled;
    } else {
        report.totalCredit = credit;
        report.totalDebit = debit;
    }
    // The line reads "confirmed transactions": the range's confirmed transactions, the same count
    // the report explorer lists, whether or not the server's totals loaded (their settled figure
    // counts installments, not transactions).
    report.confirmedCount = confirmed;
    report.periodCredit = report.totalCredit;
    report.periodDebit = report.totalDebit;
    return report;
}

FutureProviderFamily<MonthlyReport, DateRange> reportsProvider(
    "reportsProvider", [](Ref &ref, const DateRange &range) -> QCoro::Task<MonthlyReport> {
        ref.watch(allTransactionsStreamProvider);
        std::shared_ptr<HttpClient> client = AccountWork::ofEntry(ref).client(ref);
        std::shared_ptr<TransactionRepository> repository = ref.read(transactionRepoProvider);
        return computeReport(client, repository, range);
    });
