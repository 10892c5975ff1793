#pragma once

#include "core/database/app_database_tables.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class AppDatabase;

// Queries on local_products, the seller's catalogue with its sales totals.
class ProductsDao {
public:
    static constexpr int pageSize = 20;

    explicit ProductsDao(AppDatabase &db) : m_db(db) {}

    AppDatabase &attachedDatabase() const { return m_db; }
    LocalProductsTable &localProducts() const;

    // Trimmed, every run of white space made one space, lower-cased.
    static QString normalizeName(const QString &name);

    // At most 20 products whose normalized name contains the normalized query (all for an
    // empty one), by name, after skipping `offset` of them. The query's own "%" and "_"
    // match themselves.
    QCoro::Task<QList<LocalProduct>> searchPage(qint64 offset, QString query);
    QCoro::Task<qint64> countSearch(QString query);
    QCoro::Task<qint64> insertProduct(LocalProductsCompanion companion);
    QCoro::Task<std::optional<LocalProduct>> getById(qint64 id);
    // The product with that normalized name (the caller normalizes); the lowest id when
    // several share it.
    QCoro::Task<std::optional<LocalProduct>> getByNormalizedName(QString normalizedName);
    // Adds the sale to the product's totals in one statement; nothing for a missing product.
    QCoro::Task<void> addSaleStats(qint64 productId, qint64 quantity, double revenueToman);

private:
    SqlExpr searchFilter(const QString &query) const;

    AppDatabase &m_db;
};
