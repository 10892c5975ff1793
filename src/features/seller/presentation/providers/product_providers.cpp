/*
 * Supplies products to the seller's screens from two sources: the server's list, held by one
 * provider, and a paged search over the account's local table. A search first waits for
 * mirrorBackendCatalogIntoLocal, which takes the server list from that same provider and hands its
 * names to the local repository, then reads its page. A failed mirror is swallowed, so the search
 * still answers from the rows already stored.
 */
#include "features/seller/presentation/providers/product_providers.h"

#include "core/account/account_providers.h"
#include "features/seller/data/repositories/product_repo.h"

#include <QPointer>

namespace {

QCoro::Task<QList<ApiProduct>> noProducts() { co_return QList<ApiProduct>(); }

// Keeps the requested page number in the answer: a request for page 3 is answered as page 3.
QCoro::Task<ProductPage> noMatches(ProductSearchParams params) {
    ProductPage page;
    page.page = params.page;
    co_return page;
}

QCoro::Task<QList<ApiProduct>> listServerProducts(std::shared_ptr<RemoteProductRepository> remote) {
    co_return co_await remote->listAll();
}

// The arguments are held by value because the work outlives the provider callback that starts it.
// If the container is gone, the mirror returns at once and the local search still runs.
QCoro::Task<ProductPage> searchLocalProducts(QPointer<ProviderContainer> container,
                                             std::shared_ptr<ProductRepository> products, ProductSearchParams params) {
    co_await mirrorBackendCatalogIntoLocal(container);
    co_return co_await products->searchPage(params.page, params.query);
}

} // namespace

FutureProvider<QList<ApiProduct>> remoteProductListProvider(
    "remoteProductListProvider", [](Ref &ref) -> QCoro::Task<QList<ApiProduct>> {
        const std::optional<QString> account = ref.watch(activeAccountHashProvider);
        if (!account) return noProducts();
        return listServerProducts(ref.watch(remoteProductRepoProvider));
    });

FutureProviderFamily<ProductPage, ProductSearchParams> pickerProductSearchProvider(
    "pickerProductSearchProvider", [](Ref &ref, const ProductSearchParams &params) {
        // The value is not used here; watching it makes the search run again when the active
        // account changes.
        ref.watch(activeAccountHashProvider);
        // Without an account's database there is no local table to search.
        if (!ref.read(appDatabaseProvider)) return noMatches(params);
        return searchLocalProducts(QPointer<ProviderContainer>(&ref.container()), ref.read(productRepoProvider),
                                   params);
    });

QCoro::Task<void> mirrorBackendCatalogIntoLocal(ProviderContainer *container) {
    QPointer<ProviderContainer> guard(container);
    if (!guard || !guard->read(activeAccountHashProvider)) co_return;
    try {
        const std::shared_ptr<ProductRepository> products = guard->read(productRepoProvider);
        // The container is not touched after this wait, so it may be destroyed meanwhile; the
        // shared pointer taken above keeps the repository alive for the write.
        QCoro::Task<QList<ApiProduct>> pending = remoteProductListProvider.future(*guard);
        const QList<ApiProduct> server = co_await std::move(pending);
        QStringList names;
        for (const ApiProduct &product : server) names.append(product.name);
        co_await products->mirrorFromBackend(names);
    } catch (...) {
        // No connection, a server error or a database error: the search goes on with the
        // local table as it is.
    }
}
