#pragma once

#include "core/domain/ledger_models.h"
#include "core/domain/monthly_report.h"
#include "core/providers/provider.h"
#include "core/sync/ledger_api.h"

#include <QList>

#include <optional>

// The report of `transactions` (the account's local ones) for `range`, with the server's
// summary when there is one.
MonthlyReport buildMonthlyReport(const QList<Transaction> &transactions, const DateRange &range,
                                 const std::optional<LedgerReportSummary> &summary);

// One report per range, computed again whenever the whole-ledger list emits or is dropped.
extern FutureProviderFamily<MonthlyReport, DateRange> reportsProvider;
