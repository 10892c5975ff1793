#pragma once

#include "core/domain/ledger_models.h"
#include "core/domain/monthly_report.h"
#include "core/domain/report_snapshot.h"
#include "core/providers/provider.h"

#include <QDate>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

class BackupRun;
class ClockTimer;

// The summary tab's export as it runs: its bar (with a cancel) shows once the export has
// taken a second, with the share done in percent.
struct ReportsExportProgress {
    bool shown = false;
    int percent = 0;
    bool operator==(const ReportsExportProgress &) const = default;
};

// What the seller's reports page shows: its date range, the summary tab's export in
// progress, and the explorer's kind, search text, number of rows shown and PDF in progress.
struct ReportsPageState {
    static constexpr int kPageStep = 20;

    DateRange range;
    bool busy = false;
    ReportsExportProgress progress;
    ReportKind kind = ReportKind::summary;
    QString query;
    int visible = kPageStep;
    bool exporting = false;

    bool operator==(const ReportsPageState &) const = default;
};

// The page's state holder: one method per user action.
class ReportsPageNotifier : public Notifier<ReportsPageState> {
    Q_OBJECT
public:
    // Starts on the current Jalali year up to now.
    ReportsPageNotifier();
    ~ReportsPageNotifier() override;

    // The last `days` calendar days, today included, up to now.
    void preset(int days);
    // The current Jalali year up to now.
    void presetYear();
    // [first at 00:00, last at 00:00]; false (and the range unchanged) when the last date
    // lies before the first.
    bool pickRange(const QDate &first, const QDate &last);

    // How long an export runs before its progress bar and cancel show.
    static constexpr std::chrono::milliseconds kProgressDelay{1000};

    // Marks the summary tab's export as running and starts its run (see exportRun); false
    // when one already runs.
    bool beginExport();
    // The running export's run: its cancel, and where it reports the share done; empty while
    // none runs. Each run is bound to the account active when it began and stops once
    // another account is.
    std::shared_ptr<BackupRun> exportRun() const { return m_run; }
    // Asks the running export to stop at its next step; nothing when none runs.
    void cancelExport();
    void endExport();

    void chooseKind(ReportKind kind);
    void setQuery(const QString &query);
    void showMore();
    // The summary's "all users" link: the customers kind from its first cards.
    void showAllUsers();
    // Marks the explorer's PDF as running; false when one already runs.
    bool beginPdf();
    void endPdf();

private:
    std::shared_ptr<BackupRun> m_run;
    std::unique_ptr<ClockTimer> m_reveal;
};

// One per page: dropped when the page is gone.
extern NotifierProvider<ReportsPageNotifier> reportsPageProvider;

// 00:00 of the day `days - 1` calendar days before `now`'s day.
QDateTime presetStart(const QDateTime &now, int days);
// 00:00 of 1 Farvardin of `now`'s Jalali year.
QDateTime jalaliYearStart(const QDateTime &now);

// The transactions whose date lies in the range's whole days, in list order.
QList<Transaction> transactionsInRange(const QList<Transaction> &transactions, const DateRange &range);

// Lines grouped by party key (else party text), each group newest first, groups by the
// size of their net (credit lines minus the others), largest first.
QList<QList<ReportEntry>> groupByParty(const QList<ReportEntry> &lines);

// Transactions without a usable counterparty name take the name of the contact whose hash
// id or user hash is their counterparty hash (the first such contact wins).
QList<Transaction> withContactNames(const QList<Transaction> &transactions, const QList<domain::Contact> &contacts);

// The width of the explorer's monthly trend strip: 80 a month, kept within 300 and 20000.
int trendStripWidth(int months);
// The top of the summary chart's value axis: 1.2 × the largest monthly amount, or 100.
double barChartTop(const QList<MonthlyTotal> &months);
// The file name of an explorer PDF: "tessaro_<kind>_<start of the first day in ms>.pdf".
QString reportDetailFileName(ReportKind kind, const DateRange &range);
// The kind's name in file names.
QString reportKindName(ReportKind kind);
