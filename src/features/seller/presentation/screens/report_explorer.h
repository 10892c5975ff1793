#pragma once

#include "core/domain/ledger_models.h"
#include "core/domain/report_snapshot.h"
#include "core/providers/async_value.h"
#include "core/providers/provider_container.h"
#include "features/quick_transaction/domain/quick_transaction_models.h"
#include "features/seller/presentation/providers/reports_page_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppTextField;
class QVBoxLayout;

// The "full details" tab of the reports page: six report kinds over the page's range, each
// card counting its own report; for the chosen kind its figures, the users' summary, the
// monthly trend, the status counts and its rows, with a search and a PDF of the report.
class ReportExplorer : public QWidget {
    Q_OBJECT
public:
    explicit ReportExplorer(ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~ReportExplorer() override;

    // The report the content shows now (none while its data load or failed).
    const std::optional<ReportSnapshot> &shownReport() const { return m_shown; }
    // The kind cards' reports, in grid order.
    const QList<ReportSnapshot> &cardReports() const { return m_cards; }
    // Runs the PDF of the shown report (nothing while one is being made).
    QCoro::Task<void> exportPdf();
    AppTextField *searchField() const { return m_search; }
    QWidget *content() const { return m_content; }

private:
    static QCoro::Task<void> exportFlow(QPointer<ReportExplorer> self);
    void followState(const ReportsPageState &state);
    void followContacts(bool needed);
    void rebuild();
    // The reports of the current ledger, quick records, contacts' names and range, made when
    // one of them changes and shared by the cards, the chosen report and every search.
    const ReportSnapshotSet &reports();
    void dropReports() {
        m_reports.reset();
        m_gridStale = true;
    }
    QWidget *buildGrid();
    QWidget *buildContent();
    QWidget *reportContent(const ReportSnapshot &report);
    QWidget *failure(std::exception_ptr error, bool quick);

    ProviderContainer *m_container;
    std::shared_ptr<ReportsPageNotifier> m_page;
    ReportsPageState m_state;
    AsyncValue<QList<Transaction>> m_ledger = AsyncValue<QList<Transaction>>::loading();
    AsyncValue<QList<QuickTransaction>> m_quick = AsyncValue<QList<QuickTransaction>>::loading();
    QList<domain::Contact> m_contacts;
    ListenerHandle m_contactListener;
    std::optional<ReportSnapshotSet> m_reports;
    std::optional<ReportSnapshot> m_shown;
    QList<ReportSnapshot> m_cards;
    AppTextField *m_search = nullptr;
    QVBoxLayout *m_gridSlot = nullptr;
    QVBoxLayout *m_contentSlot = nullptr;
    QPointer<QWidget> m_grid;
    QPointer<QWidget> m_content;
    bool m_rebuildQueued = false;
    // The kind cards show other reports or another chosen kind: a search alone keeps them.
    bool m_gridStale = true;
};
