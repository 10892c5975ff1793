/*
 * Checks a list widget that shows ten rows to a page: page counts, the pager, replaced items,
 * scrolling, separators and right-to-left layout. Each test makes a NumberList, which feeds the
 * view integers and a builder turning one integer into a label, then drives the view through its
 * buttons or methods. The label texts tell which items are shown, and the build counter tells
 * whether rows were made again without need.
 */
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// numbers(15, 100) gives 100 to 114, so replacement items can be told from the first ones by their
// row texts.
QList<int> numbers(int count, int from = 0) {
    QList<int> items;
    for (int i = 0; i < count; ++i) items.append(from + i);
    return items;
}

// A list of numbers whose rows are labels; counts how many rows it built.
struct NumberList {
    int built = 0;
    PaginatedListView<int> *view;

    explicit NumberList(int count, PaginatedListViewBase::Options options = {}, int rowHeight = 30) {
        // The builder captures this and runs again at later page changes, so a NumberList must not
        // be copied or moved: the builder would go on counting into the old object.
        view = new PaginatedListView<int>(
            numbers(count),
            [this, rowHeight](const int &n) {
                ++built;
                auto *label = new QLabel(QString::number(n));
                label->setFixedHeight(rowHeight);
                return label;
            },
            std::move(options));
    }
    // Deletes the view even when a test has given it a parent, so this object must be destroyed
    // before that parent; otherwise the view would be deleted twice.
    ~NumberList() { delete view; }

    QStringList shownTexts() const {
        QStringList texts;
        for (QWidget *row : view->rowWidgets()) texts.append(qobject_cast<QLabel *>(row)->text());
        return texts;
    }
};

} // namespace

// Qt Test calls a slot ending in _data first, then runs the slot it belongs to once for each row;
// the QFETCH names and types must match the columns.
class PaginatedListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesAndPager_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("pager");
        QTest::addColumn<int>("rowsOnFirstPage");
        // The page count is the item count divided by ten and rounded up, so 25 gives 3, but an
        // empty list still has one page.
        QTest::newRow("empty") << 0 << 1 << false << 0;
        QTest::newRow("one") << 1 << 1 << false << 1;
        QTest::newRow("ten") << 10 << 1 << false << 10;
        QTest::newRow("eleven") << 11 << 2 << true << 10;
        QTest::newRow("twenty") << 20 << 2 << true << 10;
        QTest::newRow("twenty-five") << 25 << 3 << true << 10;
    }
    void pagesAndPager() {
        QFETCH(int, count);
        QFETCH(int, pages);
        QFETCH(bool, pager);
        QFETCH(int, rowsOnFirstPage);
        NumberList list(count);
        QCOMPARE(list.view->totalPages(), pages);
        QCOMPARE(list.view->currentPage(), 1);
        QCOMPARE(list.view->isPagerShown(), pager);
        // The view is not shown in this test, so isVisible() would be false in every row;
        // isHidden() reads the bar's own state.
        QCOMPARE(!list.view->pagerBar()->isHidden(), pager);
        QCOMPARE(list.view->rowWidgets().size(), rowsOnFirstPage);
        // Only the rows of the page shown are ever built.
        QCOMPARE(list.built, list.view->rowWidgets().size());
    }

    void elevenItemsOnTwoPages() {
        NumberList list(11);
        QSignalSpy changed(list.view, &PaginatedListViewBase::pageChanged);
        QCOMPARE(list.view->pagerText()->text(), QStringLiteral("صفحه ۱ از ۲ (۱۱ مورد)"));
        QVERIFY(!list.view->previousButton()->isEnabled());
        QVERIFY(list.view->nextButton()->isEnabled());
        QCOMPARE(list.view->previousButton()->toolTip(), S::previousPage);
        QCOMPARE(list.view->nextButton()->toolTip(), S::nextPage);

        list.view->nextButton()->click();
        QCOMPARE(list.view->currentPage(), 2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(list.shownTexts(), QStringList{QStringLiteral("10")});
        QCOMPARE(list.view->pagerText()->text(), S::pageOf(2, 2, 11));
        QVERIFY(list.view->previousButton()->isEnabled());
        QVERIFY(!list.view->nextButton()->isEnabled());

        // Asking for the page already shown, or one past the end, changes nothing.
        list.view->goToPage(2);
        list.view->nextPage();
        QCOMPARE(changed.size(), 1);
        // Ten rows for page 1 and one for page 2; a higher count would mean that an ignored call
        // had built the page again.
        QCOMPARE(list.built, 11);

        list.view->previousButton()->click();
        QCOMPARE(list.view->currentPage(), 1);
        QCOMPARE(list.shownTexts().first(), QStringLiteral("0"));
        QCOMPARE(list.shownTexts().size(), 10);
    }

    // Page 3 of 25 items is showing when the new items come. Fifteen items have two pages, so the
    // view falls back to page 2, which starts at index 10, or 110 with values counted from 100.
    // With 25 or 40 items page 3 starts at index 20, or 120.
    void newItemsKeepOrClampThePage_data() {
        QTest::addColumn<int>("newCount");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("firstShown");
        QTest::newRow("shrinks to 15: page 3 is gone") << 15 << 2 << QStringLiteral("110");
        QTest::newRow("stays at 25: page 3 stays") << 25 << 3 << QStringLiteral("120");
        QTest::newRow("grows to 40") << 40 << 3 << QStringLiteral("120");
        QTest::newRow("empties") << 0 << 1 << QString();
    }
    void newItemsKeepOrClampThePage() {
        QFETCH(int, newCount);
        QFETCH(int, page);
        QFETCH(QString, firstShown);
        // Page 3 has five rows; at 60 each they need 300, the whole height given to the view, and
        // the pager takes part of that, so the page can scroll.
        NumberList list(25, {}, 60);
        list.view->resize(300, 300);
        list.view->show();
        list.view->goToPage(3);
        QCOMPARE(list.shownTexts(), (QStringList{QStringLiteral("20"), QStringLiteral("21"), QStringLiteral("22"),
                                                 QStringLiteral("23"), QStringLiteral("24")}));
        QScrollBar *bar = list.view->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(40);

        list.view->setItems(numbers(newCount, 100));
        QCOMPARE(list.view->currentPage(), page);
        QCOMPARE(list.shownTexts().value(0), firstShown);
        QCOMPARE(list.view->pagerText()->text(),
                 S::pageOf(list.view->currentPage(), list.view->totalPages(), newCount));
        // A refresh does not jump to the top.
        if (newCount >= 25) QCOMPARE(bar->value(), 40);
    }

    void pageChangeShowsTheNewPageFromItsTop() {
        NumberList list(25, {}, 60);
        list.view->resize(300, 300);
        list.view->show();
        QScrollBar *bar = list.view->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(bar->maximum());
        list.view->nextButton()->click();
        QCOMPARE(list.view->currentPage(), 2);
        // Page 2 has ten rows too and could scroll as far as page 1, so 0 comes from a reset and
        // not from a page too short to scroll.
        QCOMPARE(bar->value(), 0);
    }

    void separatorsAndPadding() {
        int separators = 0;
        PaginatedListViewBase::Options options;
        options.padding = QMargins(4, 6, 4, 8);
        options.extraBottomPadding = 16;
        options.separator = [&separators] {
            ++separators;
            auto *gap = new QWidget;
            gap->setObjectName(QStringLiteral("gap"));
            return gap;
        };
        NumberList list(13, options);
        // Separators stand only between rows, so the ten rows of page 1 take nine.
        QCOMPARE(separators, 9);
        // The bottom margin is the padding plus the extra: 8 + 16 = 24.
        QCOMPARE(list.view->scrollArea()->widget()->layout()->contentsMargins(), QMargins(4, 6, 4, 24));
        list.view->nextPage();
        QCOMPARE(separators, 11); // 3 rows on page 2: two more separators, the old ones are gone
        // No event loop has run since nextPage(), so the old separators must leave the content
        // widget before that call returns.
        QCOMPARE(list.view->scrollArea()->widget()->findChildren<QWidget *>(QStringLiteral("gap")).size(), 2);

        // Without a separator of its own the list draws a divider of height 1 between rows.
        NumberList plain(3);
        const QList<QWidget *> children =
            plain.view->scrollArea()->widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        int dividers = 0;
        for (QWidget *w : children) {
            if (!qobject_cast<QLabel *>(w) && w->maximumHeight() == 1) ++dividers;
        }
        QCOMPARE(dividers, 2);
    }

    void pagerButtonsAreAccessibleButtonsInReadingOrder() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        // Declared after window, so it is destroyed first, as its destructor needs. Thirty items
        // make three pages, which keeps the next button enabled and able to take the focus.
        NumberList list(30);
        list.view->setParent(&window);
        window.resize(400, 500);
        list.view->resize(400, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PagerArrowButton *previous = list.view->previousButton();
        PagerArrowButton *next = list.view->nextButton();
        // Right to left: the previous-page button stands at the right and points right.
        QVERIFY(previous->mapTo(&window, QPoint()).x() > next->mapTo(&window, QPoint()).x());
        QVERIFY(previous->iconView()->pointsRight());
        QVERIFY(!next->iconView()->pointsRight());
        QCOMPARE(previous->accessibleName(), S::previousPage);
        QCOMPARE(previous->focusPolicy(), Qt::StrongFocus);
        next->setFocus();
        QTest::keyClick(next, Qt::Key_Space);
        QCOMPARE(list.view->currentPage(), 2);
    }
};

TESSARO_TEST(PaginatedListTest)
#include "paginated_list_test.moc"
