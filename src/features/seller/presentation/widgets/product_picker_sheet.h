#pragma once

#include "core/providers/provider_container.h"
#include "features/seller/presentation/providers/product_providers.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppButton;
class AppTextField;
class ListRow;
class PagerArrowButton;
class QAbstractButton;
class QVBoxLayout;
class StyledText;

// The bottom sheet that picks a product for a goods line: a search over the account's local
// product table (filled with the server catalogue's names first), 20 products a page, and
// "افزودن کالا", which adds the typed name to the server catalogue (a paid operation, with an
// optional description) and picks it at once.
class ProductPickerSheet : public QWidget {
    Q_OBJECT
public:
    using OnPicked = std::function<void(SellerProduct)>;

    ProductPickerSheet(ProviderContainer *container, OnPicked onPicked, QWidget *parent = nullptr);
    ~ProductPickerSheet() override;

    // Opens the sheet over the window of `context` and completes when it closes. `onPicked`
    // is called at most once, after the sheet closed.
    static QCoro::Task<void> show(QWidget *context, ProviderContainer *container, OnPicked onPicked);

    // The search the result area shows.
    ProductSearchParams params() const;
    bool isAdding() const { return m_adding; }
    // True while the current search has no page yet.
    bool isLoading() const { return m_loading; }

    AppTextField *searchField() const { return m_search; }
    QList<ListRow *> productRows() const { return m_rows; }
    QWidget *pagerBar() const { return m_pager; }
    StyledText *pagerText() const { return m_pagerText; }
    PagerArrowButton *previousButton() const { return m_prev; }
    PagerArrowButton *nextButton() const { return m_next; }
    AppButton *addButton() const { return m_add; }
    // The centred text in place of the list (an error), or empty.
    QString messageText() const;

    // "جستجو" (and the search field's submit): the field's trimmed text, from page 1.
    void search();
    void goToPage(int page);
    // "افزودن کالا": asks for a description, adds the product on the server and picks it.
    QCoro::Task<void> addNew();
    // Closes the sheet, then hands the product on.
    void pick(const SellerProduct &product);

    // The description dialog: the trimmed text, or nothing when cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> askDescription(QWidget *context, QString productName);

private:
    void listenToSearch();
    void render();
    void setSearch(const QString &query, int page);
    static QCoro::Task<void> runAdd(QPointer<ProductPickerSheet> self, QString name);

    QPointer<ProviderContainer> m_container;
    OnPicked m_onPicked;
    int m_page = 1;
    QString m_query;
    bool m_adding = false;
    bool m_loading = true;
    bool m_picked = false;
    std::optional<AsyncValue<ProductPage>> m_result;
    ListenerHandle m_searchListener;

    AppTextField *m_search = nullptr;
    QVBoxLayout *m_resultLayout = nullptr;
    QWidget *m_resultBody = nullptr;
    QList<ListRow *> m_rows;
    QWidget *m_pager = nullptr;
    StyledText *m_pagerText = nullptr;
    PagerArrowButton *m_prev = nullptr;
    PagerArrowButton *m_next = nullptr;
    AppButton *m_add = nullptr;
    QAbstractButton *m_emptyAdd = nullptr;
    StyledText *m_message = nullptr;
};
