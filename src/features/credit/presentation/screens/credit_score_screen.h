#pragma once

#include "core/providers/async_value.h"
#include "features/credit/presentation/providers/credit_providers.h"

#include "shared/widgets/app_button.h"

#include <QPointer>
#include <QWidget>

class CreditReportDownload;
class ProviderContainer;
class QVBoxLayout;

// The user's own credit page: the score gauge, the grade's letter band, the score history
// as a line chart, the five latest score changes and the actions (the credit report, the
// advanced inquiry for a buyer, the scoring policy). It shows the state of creditDataProvider.
class CreditScoreScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRecentEvents = 5;

    explicit CreditScoreScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // The short label under the chart of a server month label.
    static QString shortMonthLabel(const QString &label);

    CreditReportDownload *download() const { return m_download; }
    // Runs the report download as the button does.
    void downloadPdf();
    void refresh();

private:
    void showValue(const AsyncValue<CreditData> &value);
    QWidget *body(const CreditData &credit);
    QWidget *errorView();
    QWidget *actions();

    QPointer<ProviderContainer> m_container;
    CreditReportDownload *m_download = nullptr;
    QVBoxLayout *m_slot = nullptr;
    QPointer<QWidget> m_view;
    QPointer<AppButton> m_pdfButton;
};
