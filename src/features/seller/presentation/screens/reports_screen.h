#pragma once

#include "core/domain/monthly_report.h"
#include "core/providers/async_value.h"
#include "core/providers/provider_container.h"
#include "features/seller/presentation/providers/reports_page_state.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QProgressBar;
class QStackedWidget;
class QVBoxLayout;
class ReportExplorer;
class SoftUnderlineTabs;

// The seller's reports page: one date range (presets or two picked dates) over two tabs,
// the period summary with its exports and the report explorer.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    enum class ExportTask { periodPdf, transactionsCsv, serverLedgerCsv, installmentsCsv, incomeExpenseCsv, invoices };

    // Follows `container`, or the application's registry when none is given.
    explicit ReportsScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~ReportsScreen() override;

    ReportsPageState state() const;
    void preset(int days);
    void presetYear();
    // Sets the range to the two dates; refuses (with a snack bar) a last date before the first.
    bool applyPickedRange(const QDate &first, const QDate &last);
    // Asks for the first and the last date.
    QCoro::Task<void> pickDateRange();
    // Runs one export of the summary tab (nothing while another runs); the subject names
    // the saved file's purpose.
    QCoro::Task<void> runExport(ExportTask task, QString subject = {});

    int currentTab() const;
    void setCurrentTab(int index);
    // The explorer once its tab has been shown.
    ReportExplorer *explorer() const { return m_explorer; }
    // The summary tab's current content (skeleton, message or report).
    QWidget *summaryContent() const { return m_summary; }
    // The running export's bar and cancel above the summary, shown once it took a second.
    QWidget *exportProgress() const { return m_progressRow; }

private:
    static QCoro::Task<void> pickFlow(QPointer<ReportsScreen> self);
    static QCoro::Task<void> exportFlow(QPointer<ReportsScreen> self, ExportTask task, QString subject);
    void followState(const ReportsPageState &state);
    void followReport(const AsyncValue<MonthlyReport> &value);
    void rebuildHeader();
    void rebuildSummary();
    void buildProgressRow();
    QWidget *reportBody(const MonthlyReport &report);

    ProviderContainer *m_container;
    std::shared_ptr<ReportsPageNotifier> m_page;
    ReportsPageState m_state;
    std::optional<DateRange> m_listenedRange;
    ListenerHandle m_reportListener;
    AsyncValue<MonthlyReport> m_report = AsyncValue<MonthlyReport>::loading();
    QVBoxLayout *m_headerSlot = nullptr;
    QVBoxLayout *m_summarySlot = nullptr;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_summary;
    QStackedWidget *m_pages = nullptr;
    SoftUnderlineTabs *m_tabs = nullptr;
    QWidget *m_progressRow = nullptr;
    QProgressBar *m_progressBar = nullptr;
    ReportExplorer *m_explorer = nullptr;
};
