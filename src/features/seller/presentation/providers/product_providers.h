#pragma once

#include "core/domain/ledger_models.h"
#include "core/providers/provider.h"
#include "features/seller/data/repositories/remote_product_repo.h"
#include "features/seller/presentation/providers/seller_data_providers.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

// The seller's products as the product picker and the product catalogue share them: the
// server catalogue (one cached list) and the paged search over the account's local product
// table, which every search first fills with the server's names. The two repositories
// (productRepoProvider, remoteProductRepoProvider) live with the seller's data layer.

// The key of one picker search: the trimmed search text (empty: every product) and the
// page from 1. Pages always hold 20 products.
struct ProductSearchParams {
    QString query;
    int page = 1;
    int pageSize = ProductPage::kPageSize;

    // Equal by query and page (the page size is always 20).
    bool operator==(const ProductSearchParams &other) const { return query == other.query && page == other.page; }
};

inline size_t qHash(const ProductSearchParams &key, size_t seed = 0) {
    return qHashMulti(seed, key.query, key.page, ProductPage::kPageSize);
}

// The server catalogue as it comes; without an active account an empty list and no request.
extern FutureProvider<QList<ApiProduct>> remoteProductListProvider;
// One page of the local search per key; each evaluation mirrors the server's names first.
extern FutureProviderFamily<ProductPage, ProductSearchParams> pickerProductSearchProvider;

// Copies the server catalogue's names into the local product table (read, not watched).
// Does nothing without an active account; a failing server list or database is ignored.
QCoro::Task<void> mirrorBackendCatalogIntoLocal(ProviderContainer *container);
