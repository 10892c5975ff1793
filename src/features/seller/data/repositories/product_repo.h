#pragma once

#include "core/domain/ledger_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppDatabase;

// One sold line of a saved goods transaction, as the transaction repository hands it over.
struct ProductSaleLine {
    double lineTotal = 0; // Toman: unit price × quantity
    std::optional<qint64> productId;
    qint64 qty = 0;
    QString title;
};

// The active account's local product catalogue (table local_products): paged search for the
// product picker, adding or renaming a product by its exact name, mirroring the server
// catalogue's names, and the sales totals of goods transactions. Two names are the same
// product when their normalised forms (trimmed, blanks collapsed, lower-cased) are equal.
class ProductRepository {
public:
    explicit ProductRepository(AppDatabase *database) : m_db(database) {}

    // Page `page` (below 1 counts as 1) of 20 products whose normalised name contains the
    // normalised query, by name, with the number of all matches.
    QCoro::Task<ProductPage> searchPage(int page, QString query);
    // The product of that name: inserted when new, renamed to this exact form when only the
    // letter case or blanks differ. ArgumentError "product_name_empty" for a blank name.
    QCoro::Task<SellerProduct> addByExactName(QString name);
    // Adds each non-blank name in order; products the server lacks are kept as they are.
    QCoro::Task<void> mirrorFromBackend(QStringList names);
    // Adds each line's quantity and total to its product (by id, else by the title's
    // normalised name). Lines without a positive quantity and total, or naming no known
    // product, are skipped; a database failure ends the run, earlier lines stay recorded.
    QCoro::Task<void> recordSalesFromLineItems(QList<ProductSaleLine> lines);

private:
    AppDatabase *m_db;
};
