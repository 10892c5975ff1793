#pragma once

#include "core/providers/async_value.h"
#include "features/seller/data/product_csv_reader.h"
#include "features/seller/data/repositories/remote_product_repo.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppTextField;
class CompactIconButton;
class GlassFilledButton;
class ProviderContainer;
class QScrollArea;
class QVBoxLayout;

// The seller's product catalogue on the server: search over the loaded list, a single add
// with name and description, an import of names (and descriptions) from a CSV or text file,
// and a delete per product. Every product added is charged to the wallet: an import shows
// the number of products and their cost first and stops at the first refusal for lack of
// balance. The page never touches the account's local product table.
class ProductCatalogScreen : public QWidget {
    Q_OBJECT
public:
    // An import file is read only up to this size (checked before it is read).
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    // The wallet cost of one product, in hundredths of a tolan.
    static constexpr int kCostCentiTolan = 5;

    // Follows `container`, or the application's registry when none is given.
    explicit ProductCatalogScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // The rows of a catalogue file (readProductCsvRows).
    static QList<ProductCsvRow> parseCsvRows(const QString &text);
    // "۰٫۰۵" for one product: the cost of `count` products in tolan, as the wallet writes it.
    static QString importCost(int count);

    const QString &query() const { return m_query; }
    bool isAdding() const { return m_adding; }
    bool isImporting() const { return m_importing; }
    AppTextField *searchField() const { return m_search; }
    AppTextField *nameField() const { return m_name; }
    AppTextField *descriptionField() const { return m_desc; }
    // The names of the product cards now shown, top to bottom.
    QStringList shownProductNames() const;
    // The centred text shown in place of the list (empty, no match, error), or empty.
    QString listNotice() const;
    // The products of the list passing the search text.
    static QList<ApiProduct> filter(const QList<ApiProduct> &products, const QString &query);

    QCoro::Task<void> addProduct();
    QCoro::Task<void> deleteProduct(qint64 id);
    QCoro::Task<void> importCsv();
    // Reads the catalogue again from the server.
    QCoro::Task<void> refresh();

private:
    static QCoro::Task<void> addFlow(QPointer<ProductCatalogScreen> self);
    static QCoro::Task<void> deleteFlow(QPointer<ProductCatalogScreen> self, qint64 id);
    static QCoro::Task<void> importFlow(QPointer<ProductCatalogScreen> self);
    std::shared_ptr<RemoteProductRepository> repository() const;
    void invalidateList();
    void setAdding(bool adding);
    void setImporting(bool importing);
    void setQuery(const QString &query);
    void showList();
    QWidget *productCard(const ApiProduct &product);

    ProviderContainer *m_container;
    QString m_query;
    bool m_adding = false;
    bool m_importing = false;
    AsyncValue<QList<ApiProduct>> m_value = AsyncValue<QList<ApiProduct>>::loading();
    AppTextField *m_search = nullptr;
    AppTextField *m_name = nullptr;
    AppTextField *m_desc = nullptr;
    GlassFilledButton *m_add = nullptr;
    CompactIconButton *m_import = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_listContent;
};
