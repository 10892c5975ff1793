#pragma once

#include "core/sync/financial_cache_flush.h"

// The cache flush after a ledger change, for code that holds no registry handle: it
// reaches the application's container through AppContainer.
class LedgerRefreshCoordinator {
public:
    static LedgerRefreshCoordinator &instance();

    // flushFinancialCaches on the application's container; nothing before it exists.
    void notifyAfterMutation(const FinancialFlushScope &scope = {});

private:
    LedgerRefreshCoordinator() = default;
};
