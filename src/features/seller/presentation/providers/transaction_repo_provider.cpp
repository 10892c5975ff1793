#include "features/seller/presentation/providers/transaction_repo_provider.h"

#include "core/account/account_providers.h"
#include "features/seller/domain/transaction_repository.h"

Provider<std::shared_ptr<TransactionRepository>> transactionRepoProvider(
    "transactionRepoProvider", [](Ref &ref) -> std::shared_ptr<TransactionRepository> {
        // Re-created with the active account.
        ref.watch(appDatabaseProvider);
        return nullptr;
    });
