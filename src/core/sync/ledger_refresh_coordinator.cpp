/*
 * Looks up the application's container afresh at each notification and passes it with the scope to
 * flushFinancialCaches, skipping the flush when it is null.
 */
#include "core/sync/ledger_refresh_coordinator.h"

#include "core/providers/app_container.h"

LedgerRefreshCoordinator &LedgerRefreshCoordinator::instance() {
    static LedgerRefreshCoordinator coordinator;
    return coordinator;
}

void LedgerRefreshCoordinator::notifyAfterMutation(const FinancialFlushScope &scope) {
    if (ProviderContainer *container = AppContainer::instance().container) flushFinancialCaches(*container, scope);
}
