/*
 * Searches, reads and updates the product catalogue. The page query and the count build their
 * condition in the same searchFilter, so a total always matches the pages it belongs to. The
 * search compares normalized text with the stored normalized name, while pages are sorted by the
 * name as written.
 */
#include "core/database/products_dao.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"

LocalProductsTable &ProductsDao::localProducts() const { return m_db.localProducts(); }

QString ProductsDao::normalizeName(const QString &name) { return name.simplified().toLower(); }

SqlExpr ProductsDao::searchFilter(const QString &query) const {
    const QString normalized = normalizeName(query);
    // A query of white space alone ends up here; the empty expression sets no condition, so it
    // matches every product.
    if (normalized.isEmpty()) return {};
    QString escaped;
    escaped.reserve(normalized.size() + 4);
    for (QChar c : normalized) {
        // The escape character must itself be escaped. Example: "50%  Off" normalizes to "50% off"
        // and gives the pattern "%50\% off%", where only the outer signs are wildcards.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('\\');
        escaped += c;
    }
    return localProducts().normalizedName.like(QLatin1Char('%') + escaped + QLatin1Char('%'), QLatin1Char('\\'));
}

QCoro::Task<QList<LocalProduct>> ProductsDao::searchPage(qint64 offset, QString query) {
    auto &t = localProducts();
    // A negative offset counts as 0.
    co_return t.select(searchFilter(query), {t.name.asc()}, pageSize, qMax<qint64>(0, offset));
}

QCoro::Task<qint64> ProductsDao::countSearch(QString query) { co_return localProducts().count(searchFilter(query)); }

QCoro::Task<qint64> ProductsDao::insertProduct(LocalProductsCompanion companion) {
    co_return localProducts().insert(companion);
}

QCoro::Task<std::optional<LocalProduct>> ProductsDao::getById(qint64 id) {
    auto &t = localProducts();
    co_return t.selectSingleOrNull(t.id.equals(id));
}

QCoro::Task<std::optional<LocalProduct>> ProductsDao::getByNormalizedName(QString normalizedName) {
    auto &t = localProducts();
    co_return t.selectFirst(t.normalizedName.equals(normalizedName), {t.id.asc()});
}

QCoro::Task<void> ProductsDao::addSaleStats(qint64 productId, qint64 quantity, double revenueToman) {
    // One statement, so a concurrent sale of the same product cannot be lost.
    m_db.customWrite(QStringLiteral("UPDATE \"local_products\" SET \"total_sold_qty\" = \"total_sold_qty\" + ?, "
                                    "\"total_revenue_toman\" = \"total_revenue_toman\" + ?, \"updated_at\" = ? "
                                    "WHERE \"id\" = ?"),
                     {quantity, revenueToman, toSql(Clock::instance().now()), productId}, DbTable::LocalProducts);
    co_return;
}
