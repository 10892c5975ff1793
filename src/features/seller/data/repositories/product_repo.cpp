/*
 * Keeps the local catalogue through the products DAO and converts its rows to SellerProduct for
 * callers. The normalised name is the key that ties the methods together: adding looks it up
 * before inserting, mirroring goes through adding, and sales fall back to it when a line has no
 * id. The database is a plain pointer, so it must outlive every running call.
 */
#include "features/seller/data/repositories/product_repo.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"

#include <algorithm>

namespace {

SellerProduct productOf(const LocalProduct &row) {
    return SellerProduct{row.id, row.name, row.totalSoldQty, row.unitPriceToman, row.totalRevenueToman};
}

} // namespace

QCoro::Task<ProductPage> ProductRepository::searchPage(int page, QString query) {
    ProductsDao &dao = m_db->productsDao();
    // Pages count from 1 and the offset from 0: with 20 to a page, page 3 starts at offset 40, and
    // page 0 or -2 is read and reported as page 1.
    const int number = std::max(1, page);
    const qint64 total = co_await dao.countSearch(query);
    const QList<LocalProduct> rows = co_await dao.searchPage(qint64(number - 1) * ProductPage::kPageSize, query);
    ProductPage result;
    for (const LocalProduct &row : rows) result.items.append(productOf(row));
    result.total = int(total);
    result.page = number;
    co_return result;
}

QCoro::Task<SellerProduct> ProductRepository::addByExactName(QString name) {
    ProductsDao &dao = m_db->productsDao();
    const QString display = name.simplified();
    if (display.isEmpty()) throw ArgumentError(QStringLiteral("product_name_empty"));
    const QString normalized = ProductsDao::normalizeName(display);
    const QDateTime now = Clock::instance().now();
    const std::optional<LocalProduct> existing = co_await dao.getByNormalizedName(normalized);
    qint64 id = 0;
    if (!existing) {
        id = co_await dao.insertProduct(LocalProductsCompanion::insert(display, normalized, now, now));
    } else {
        id = existing->id;
        // Adding "Milk" when "milk" is stored keeps the id and changes only the spelling and the
        // update time. An identical spelling writes nothing.
        if (existing->name != display) {
            LocalProductsCompanion rename;
            rename.name = display;
            rename.updatedAt = now;
            auto &t = dao.localProducts();
            t.update(rename, t.id.equals(id));
        }
    }
    // Reading the row back gives the caller the stored sales totals along with the name, and shows
    // whether the row is really there.
    const std::optional<LocalProduct> row = co_await dao.getById(id);
    if (!row) throw StateError(QStringLiteral("local_save_failed"));
    co_return productOf(*row);
}

QCoro::Task<void> ProductRepository::mirrorFromBackend(QStringList names) {
    for (const QString &name : std::as_const(names)) {
        // Blank names are skipped here because addByExactName throws on them, which would end the
        // loop before the remaining names.
        if (name.trimmed().isEmpty()) continue;
        co_await addByExactName(name);
    }
}

QCoro::Task<void> ProductRepository::recordSalesFromLineItems(QList<ProductSaleLine> lines) {
    ProductsDao &dao = m_db->productsDao();
    for (const ProductSaleLine &line : std::as_const(lines)) {
        if (line.qty <= 0 || line.lineTotal <= 0) continue;
        std::optional<qint64> productId = line.productId;
        // An id on the line wins and its title is not consulted. The title is only looked up, so a
        // sale never creates a product.
        if (!productId && !line.title.trimmed().isEmpty()) {
            const std::optional<LocalProduct> found =
                co_await dao.getByNormalizedName(ProductsDao::normalizeName(line.title));
            if (found) productId = found->id;
        }
        if (productId) co_await dao.addSaleStats(*productId, line.qty, line.lineTotal);
    }
}
