#pragma once

#include "features/quick_transaction/presentation/providers/quick_report_flow.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppTextField;
class CompactIconButton;
class QVBoxLayout;
class QuickReportNotifier;
class ResponsivePageBody;

// The report over every quick record: the balance of the chosen scope, the filters, four key
// figures, an entry to the AI analysis, and either the breakdowns with the records or three
// charts. It renders QuickReportNotifier, which fetches everything and holds the filters.
class QuickTransactionReportScreen : public QWidget {
    Q_OBJECT
public:
    using ApiSource = QuickReportNotifier::ApiSource;

    QuickTransactionReportScreen(ApiSource api, std::optional<qint64> folderId, QWidget *parent = nullptr);
    ~QuickTransactionReportScreen() override;

    QuickReportNotifier *notifier() const { return m_notifier; }
    void reload();
    // The confirmation sheet, then the analysis page when it was confirmed.
    QCoro::Task<void> openAIAnalysis();
    // The two day pickers of the custom range; dismissing either changes nothing.
    QCoro::Task<void> pickCustomRange();

private:
    enum class Phase { none, loading, error, loaded };

    static QCoro::Task<void> aiFlow(QPointer<QuickTransactionReportScreen> self);
    static QCoro::Task<void> customRangeFlow(QPointer<QuickTransactionReportScreen> self);
    void render();
    void buildLoaded();
    void refreshLoaded();
    QWidget *buildFiltersCard();
    QWidget *buildFilterChoices(const QuickReportState &state);
    QWidget *buildViewSwitch(const QuickReportState &state);
    QWidget *buildContent(const QuickReportState &state, const QuickTransactionReport &report);

    QuickReportNotifier *m_notifier = nullptr;
    QVBoxLayout *m_slot = nullptr;
    CompactIconButton *m_aiAction = nullptr;
    CompactIconButton *m_refreshAction = nullptr;
    Phase m_phase = Phase::none;
    QPointer<QWidget> m_body;
    QPointer<AppTextField> m_search;
    QVBoxLayout *m_heroSlot = nullptr;
    QVBoxLayout *m_choicesSlot = nullptr;
    QVBoxLayout *m_kpiSlot = nullptr;
    QVBoxLayout *m_switchSlot = nullptr;
    QVBoxLayout *m_contentSlot = nullptr;
    std::optional<QuickReportState> m_shown;
};
