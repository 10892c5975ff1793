#pragma once

#include <QAbstractButton>
#include <QList>
#include <QMargins>
#include <QWidget>

#include <functional>

class DirectionalIcon;
class QScrollArea;
class QVBoxLayout;
class StyledText;

// The arrow buttons of the pager bar: a round icon button with a tooltip.
class PagerArrowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Direction { previous, next };
    explicit PagerArrowButton(Direction direction, QWidget *parent = nullptr);

    DirectionalIcon *iconView() const { return m_icon; }
    QSize sizeHint() const override { return QSize(40, 40); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateIconColor();
    DirectionalIcon *m_icon;
};

// A list shown in pages (of ten in every use) with a pager bar below, instead of one long
// scroll. Only the rows of the page shown exist as widgets. The untyped part: paging, the
// scroll view and the pager bar; PaginatedListView<T> holds the items.
class PaginatedListViewBase : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int pageSize = 10;
        // Around the rows; extraBottomPadding is added below.
        QMargins padding;
        int extraBottomPadding = 0;
        // Builds the view between two rows; a divider of height 1 when empty.
        std::function<QWidget *()> separator;
        // A page change returns the list to its top.
        bool scrollToTop = true;
    };

    int pageSize() const { return m_options.pageSize; }
    int itemCount() const { return m_itemCount; }
    // 1 for an empty list, else the pages needed for every item.
    int totalPages() const;
    int currentPage() const { return m_page; }
    // The indices of the items on the current page: [first, end).
    int firstIndexOnPage() const;
    int endIndexOnPage() const;

    // Shows `page` (1-based, within 1..totalPages); the page already shown does nothing.
    void goToPage(int page);
    void previousPage() { goToPage(m_page - 1); }
    void nextPage() { goToPage(m_page + 1); }

    QScrollArea *scrollArea() const { return m_scroll; }
    // The row widgets of the current page, in order.
    const QList<QWidget *> &rowWidgets() const { return m_rows; }
    // The pager bar: shown only when the items need more than one page.
    QWidget *pagerBar() const { return m_pager; }
    bool isPagerShown() const { return itemCount() > pageSize(); }
    PagerArrowButton *previousButton() const { return m_previous; }
    PagerArrowButton *nextButton() const { return m_next; }
    StyledText *pagerText() const { return m_pagerText; }

Q_SIGNALS:
    void pageChanged(int page);

protected:
    explicit PaginatedListViewBase(Options options, QWidget *parent = nullptr);
    // The items changed: the page is kept while it still exists, else the last page is shown.
    void setItemCount(int count);
    virtual QWidget *buildRow(int index) = 0;

private:
    void rebuildRows();
    void updatePager();

    Options m_options;
    int m_itemCount = 0;
    int m_page = 1;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rowsLayout;
    QList<QWidget *> m_rows;
    QList<QWidget *> m_rowsAndSeparators;
    QWidget *m_pager;
    PagerArrowButton *m_previous;
    PagerArrowButton *m_next;
    StyledText *m_pagerText;
};

// A paged list of T: `itemBuilder` makes the view of one item; the caller sorts and
// filters the items. The current page survives new items and resets with a new list view.
template<typename T>
class PaginatedListView : public PaginatedListViewBase {
public:
    using ItemBuilder = std::function<QWidget *(const T &)>;

    PaginatedListView(QList<T> items, ItemBuilder itemBuilder, Options options = {}, QWidget *parent = nullptr)
        : PaginatedListViewBase(std::move(options), parent), m_items(std::move(items)),
          m_itemBuilder(std::move(itemBuilder)) {
        setItemCount(int(m_items.size()));
    }

    void setItems(QList<T> items) {
        m_items = std::move(items);
        setItemCount(int(m_items.size()));
    }
    const QList<T> &items() const { return m_items; }

protected:
    QWidget *buildRow(int index) override { return m_itemBuilder(m_items.at(index)); }

private:
    QList<T> m_items;
    ItemBuilder m_itemBuilder;
};
