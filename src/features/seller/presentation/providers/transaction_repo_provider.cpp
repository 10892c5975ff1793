/*
 * Builds the seller's transaction repository from the local and remote sources, the ledger
 * service, the database and an HTTP client bound to one account. The inputs are read with watch,
 * so a change of account or service gives readers a new repository rather than altering the one in
 * use.
 */
#include "features/seller/presentation/providers/transaction_repo_provider.h"

#include "core/account/account_providers.h"
#include "core/account/account_work.h"
#include "core/providers/core_providers.h"
#include "core/relations/user_relations_api.h"
#include "features/seller/data/repositories/product_repo.h"
#include "features/seller/data/repositories/transaction_repo_impl.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "features/wallet/data/installments_api.h"

Provider<std::shared_ptr<TransactionRepository>> transactionRepoProvider(
    "transactionRepoProvider", [](Ref &ref) -> std::shared_ptr<TransactionRepository> {
        auto local = ref.watch(sellerLocalDsProvider);
        auto remote = ref.watch(sellerRemoteDsProvider);
        auto ledger = ref.watch(ledgerSyncServiceProvider);
        AppDatabase *database = ref.watch(appDatabaseProvider);
        // The repository is the account's whose database it writes: its requests carry that
        // account, so its multi-request work never goes on under another account's token.
        const AccountWork owner(ref.watch(activeAccountHashProvider).value_or(QString()));
        // The installments and the relations APIs share this one client, so both send their
        // requests for the same owner.
        auto dio = owner.client(ref);
        return std::make_shared<TransactionRepositoryImpl>(local, remote, std::make_shared<InstallmentsApi>(dio),
                                                           ledger, std::make_shared<ProductRepository>(database),
                                                           std::make_shared<UserRelationsApi>(dio));
    });
