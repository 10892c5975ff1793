#pragma once

#include "core/providers/notifier.h"
#include "features/quick_transaction/domain/quick_transaction_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QuickTransactionApi;

// The AI expense analysis page: loading from the start, then a result or an error text. A
// result from an earlier run stays while a later one runs or fails, but is not shown then.
struct QuickAIAnalysisState {
    bool loading = true;
    std::optional<QString> error;
    std::optional<QuickTransactionAIAnalysis> result;

    bool operator==(const QuickAIAnalysisState &) const = default;
};

// Budget health as the page shows it.
enum class QuickBudgetHealth { good, critical, improvable };
// Exact, case-sensitive: "good" and "critical"; anything else can be improved.
QuickBudgetHealth quickBudgetHealth(const QString &wire);
QString quickBudgetHealthLabel(QuickBudgetHealth health);
// A category's share as the fill of its bar: percent / 100 within 0..1.
double quickShareFill(double percent);
// Rials as whole Toman in Persian digits followed by " تومان".
QString quickToman(qint64 rials);

class QuickAIAnalysisNotifier : public Notifier<QuickAIAnalysisState> {
    Q_OBJECT
public:
    using ApiSource = std::function<std::shared_ptr<QuickTransactionApi>()>;

    explicit QuickAIAnalysisNotifier(ApiSource api, QObject *parent = nullptr);

    // One analysis: every run is a new request (the server may charge it to the wallet).
    QCoro::Task<void> run();

private:
    static QCoro::Task<void> runFlow(QPointer<QuickAIAnalysisNotifier> self, std::shared_ptr<QuickTransactionApi> api);
    ApiSource m_api;
};
