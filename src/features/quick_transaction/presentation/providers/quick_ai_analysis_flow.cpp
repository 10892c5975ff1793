/*
 * Runs the expense analysis and publishes its progress as state, next to the helpers that turn its
 * values into labels, bar fills and amounts. run() sets the loading state at once and hands over
 * to the static runFlow, which waits for the request and then publishes a result or an error text.
 */
#include "features/quick_transaction/presentation/providers/quick_ai_analysis_flow.h"

#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/utils/number_format.h"
#include "features/quick_transaction/data/quick_transaction_api.h"

#include <algorithm>
#include <cmath>

QuickBudgetHealth quickBudgetHealth(const QString &wire) {
    if (wire == QStringLiteral("good")) return QuickBudgetHealth::good;
    if (wire == QStringLiteral("critical")) return QuickBudgetHealth::critical;
    return QuickBudgetHealth::improvable;
}

QString quickBudgetHealthLabel(QuickBudgetHealth health) {
    switch (health) {
    case QuickBudgetHealth::good: return QStringLiteral("وضعیت مناسب");
    case QuickBudgetHealth::critical: return QStringLiteral("نیازمند اقدام");
    case QuickBudgetHealth::improvable: break;
    }
    return QStringLiteral("قابل بهبود");
}

double quickShareFill(double percent) {
    // std::clamp would pass NaN through, so it is caught first. Otherwise 150 fills the bar (1)
    // and -5 leaves it empty (0).
    if (std::isnan(percent)) return 0;
    return std::clamp(percent / 100.0, 0.0, 1.0);
}

// Integer division drops the last rial digit: 12345 rials show as 1234 Toman.
QString quickToman(qint64 rials) { return formatAmount(rials / 10) + QStringLiteral(" تومان"); }

QuickAIAnalysisNotifier::QuickAIAnalysisNotifier(ApiSource api, QObject *parent)
    : Notifier(QuickAIAnalysisState{}, parent), m_api(std::move(api)) {}

QCoro::Task<void> QuickAIAnalysisNotifier::run() {
    QuickAIAnalysisState s = state();
    s.loading = true;
    s.error.reset();
    setState(s);
    // An empty source becomes a null api, which runFlow reports as an error like any failed
    // request.
    return runFlow(QPointer(this), m_api ? m_api() : nullptr);
}

QCoro::Task<void> QuickAIAnalysisNotifier::runFlow(QPointer<QuickAIAnalysisNotifier> self,
                                                   std::shared_ptr<QuickTransactionApi> api) {
    std::optional<QuickTransactionAIAnalysis> result;
    std::exception_ptr failure;
    try {
        if (!api) throw StateError(QStringLiteral("quick_tx_unavailable"));
        result = co_await api->analyzeExpenses();
    } catch (...) {
        failure = std::current_exception();
    }
    // The notifier may be destroyed during the wait; the weak pointer is then null and the outcome
    // is dropped.
    if (!self) co_return;
    // Read again after the wait, so changes made meanwhile are kept. On failure an earlier result
    // stays in place.
    QuickAIAnalysisState next = self->state();
    next.loading = false;
    if (failure)
        next.error = mutationErrorMessage(failure);
    else
        next.result = std::move(result);
    self->setState(next);
}
