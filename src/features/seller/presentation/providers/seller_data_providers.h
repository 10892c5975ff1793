#pragma once

#include "core/providers/provider.h"

#include <memory>

class ContactRepository;
class ProductRepository;
class RemoteProductRepository;
class SellerLocalDataSource;
class SellerRemoteDataSource;

// The seller's data layer on the active account: built again when the account's database,
// its cipher or the shared HTTP client changes.
extern Provider<std::shared_ptr<SellerLocalDataSource>> sellerLocalDsProvider;
extern Provider<std::shared_ptr<SellerRemoteDataSource>> sellerRemoteDsProvider;
extern Provider<std::shared_ptr<ContactRepository>> contactRepoProvider;
extern Provider<std::shared_ptr<ProductRepository>> productRepoProvider;
extern Provider<std::shared_ptr<RemoteProductRepository>> remoteProductRepoProvider;
