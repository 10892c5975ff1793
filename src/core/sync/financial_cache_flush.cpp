#include "core/sync/financial_cache_flush.h"

#include "core/providers/provider_container.h"
#include "core/sync/page_sync.h"

void flushFinancialCaches(ProviderContainer &container, const FinancialFlushScope &scope) {
    Q_UNUSED(scope); // the cached ledger views join the flush as they land
    syncGenerationProvider.update(container, [](int value) { return value + 1; });
    bumpDutyInstallmentsGeneration(container);
}

void bumpDutyInstallmentsGeneration(ProviderContainer &container) {
    dutyInstallmentsGenerationProvider.update(container, [](int value) { return value + 1; });
}
