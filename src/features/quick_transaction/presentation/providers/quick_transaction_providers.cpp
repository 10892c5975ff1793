/*
 * Builds the shared quick record client on the HTTP client that AccountWork supplies for this ref,
 * so requests run under that account entry.
 */
#include "features/quick_transaction/presentation/providers/quick_transaction_providers.h"

#include "core/account/account_work.h"
#include "core/providers/core_providers.h"
#include "features/quick_transaction/data/quick_transaction_api.h"

Provider<std::shared_ptr<QuickTransactionApi>> quickTransactionApiProvider("quickTransactionApiProvider", [](Ref &ref) {
    return std::make_shared<QuickTransactionApi>(AccountWork::ofEntry(ref).client(ref));
});
