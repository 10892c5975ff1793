#pragma once

#include "features/quick_transaction/presentation/providers/quick_ai_analysis_flow.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// The AI analysis of the user's expenses among the quick records: it starts as soon as the
// page opens (the list and the report ask first) and shows a summary with the budget health,
// two totals, the main spending categories, saving suggestions and warnings. It renders
// QuickAIAnalysisNotifier.
class QuickTransactionAIAnalysisScreen : public QWidget {
    Q_OBJECT
public:
    explicit QuickTransactionAIAnalysisScreen(QuickAIAnalysisNotifier::ApiSource api, QWidget *parent = nullptr);

    QuickAIAnalysisNotifier *notifier() const { return m_notifier; }
    void run();
    // "loading", "error" or "result": the view now shown.
    QString shownView() const { return m_view; }

private:
    void render();
    QWidget *buildResult(const QuickTransactionAIAnalysis &result);

    QuickAIAnalysisNotifier *m_notifier = nullptr;
    QVBoxLayout *m_slot = nullptr;
    QString m_view;
};
