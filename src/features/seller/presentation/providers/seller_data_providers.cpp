/*
 * Wires the seller feature's data sources and repositories to the database, cipher and account
 * client they work with. The contact repository sits on the local data source, while the two
 * product repositories take the database or the client directly. Dependencies obtained with watch
 * cause the object to be built again when they change, so users should get it through its provider
 * rather than keep an old one.
 */
#include "features/seller/presentation/providers/seller_data_providers.h"

#include "core/account/account_providers.h"
#include "core/account/account_work.h"
#include "core/providers/core_providers.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/seller/data/datasources/remote_ds.h"
#include "features/seller/data/repositories/contact_repo_impl.h"
#include "features/seller/data/repositories/product_repo.h"
#include "features/seller/data/repositories/remote_product_repo.h"

Provider<std::shared_ptr<SellerLocalDataSource>> sellerLocalDsProvider("sellerLocalDsProvider", [](Ref &ref) {
    AppDatabase *database = ref.watch(appDatabaseProvider);
    auto cipher = ref.watch(accountDataCipherProvider);
    return std::make_shared<SellerLocalDataSource>(database, cipher);
});

Provider<std::shared_ptr<SellerRemoteDataSource>> sellerRemoteDsProvider("sellerRemoteDsProvider", [](Ref &ref) {
    // Bound to the account whose data it reads and writes (see the transaction repository).
    const AccountWork owner(ref.watch(activeAccountHashProvider).value_or(QString()));
    // The client comes from `owner`, and the account hash is watched above, so a change of account
    // yields a new data source instead of redirecting the existing one.
    return std::make_shared<SellerRemoteDataSource>(owner.client(ref));
});

Provider<std::shared_ptr<ContactRepository>> contactRepoProvider("contactRepoProvider",
                                                                 [](Ref &ref) -> std::shared_ptr<ContactRepository> {
                                                                     // The lambda names its return type because it builds
                                                                     // the implementation while the provider hands out
                                                                     // the interface.
                                                                     return std::make_shared<ContactRepositoryImpl>(
                                                                         ref.watch(sellerLocalDsProvider));
                                                                 });

Provider<std::shared_ptr<ProductRepository>> productRepoProvider("productRepoProvider", [](Ref &ref) {
    return std::make_shared<ProductRepository>(ref.watch(appDatabaseProvider));
});

Provider<std::shared_ptr<RemoteProductRepository>> remoteProductRepoProvider("remoteProductRepoProvider", [](Ref &ref) {
    // Takes the account from this provider's own entry, not from the watched account hash as
    // sellerRemoteDsProvider does.
    return std::make_shared<RemoteProductRepository>(AccountWork::ofEntry(ref).client(ref));
});
