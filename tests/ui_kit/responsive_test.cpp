/*
 * Tests how layouts adapt to width: the breakpoint values, the widgets that limit and centre
 * content, the tile grid, and the switch between two forms of a page. The value tests call static
 * functions with plain numbers, on both sides of a threshold where one matters. The layout tests
 * put boxes of known height into a window of known size and compare the resulting geometry. The
 * last test changes the window's width while a control has the keyboard and follows where the
 * focus goes.
 */
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/responsive/width_switch.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A plain box with a fixed preferred height.
QWidget *box(int height) {
    auto *w = new QWidget;
    // A bare QWidget has no size hint, so together with the Fixed policy this minimum becomes the
    // height a layout uses.
    w->setMinimumHeight(height);
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return w;
}

// A form of a width switch: a column of buttons, each named by its text.
QWidget *formOfButtons(const QStringList &names, int *presses) {
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    for (const QString &name : names) {
        auto *button = new QPushButton(name, form);
        // The object name is what findChild looks for, so a control can be found by the same name
        // in either form.
        button->setObjectName(name);
        // The form is the context of the connection, which therefore ends with the form. The
        // counter belongs to the test and must outlive it.
        QObject::connect(button, &QPushButton::clicked, form, [presses] { ++*presses; });
        column->addWidget(button);
    }
    return form;
}
} // namespace

class ResponsiveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows sit on and just below the thresholds. At 840 the side navigation, the desktop
    // space, the padding of 24 and four columns begin; at 1200 the desktop and the padding of 32.
    // The 839.9 and 1199.9 rows show that a width is not rounded up to the next step.
    void breakpointValues_data() {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("sideNav");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("desktopSpace");
        QTest::addColumn<qreal>("padding");
        QTest::addColumn<int>("columns");
        QTest::newRow("839.9") << 839.9 << false << false << false << 16.0 << 2;
        QTest::newRow("840") << 840.0 << true << false << true << 24.0 << 4;
        QTest::newRow("1100") << 1100.0 << true << false << true << 24.0 << 4;
        QTest::newRow("1199.9") << 1199.9 << true << false << true << 24.0 << 4;
        QTest::newRow("1200") << 1200.0 << true << true << true << 32.0 << 4;
        QTest::newRow("390") << 390.0 << false << false << false << 16.0 << 2;
    }
    void breakpointValues() {
        QFETCH(qreal, width);
        QFETCH(bool, sideNav);
        QFETCH(bool, desktop);
        QFETCH(bool, desktopSpace);
        QFETCH(qreal, padding);
        QFETCH(int, columns);
        QCOMPARE(Breakpoints::useSideNav(width), sideNav);
        QCOMPARE(Breakpoints::isDesktop(width), desktop);
        QCOMPARE(Breakpoints::hasDesktopSpace(width), desktopSpace);
        QCOMPARE(Breakpoints::pagePadding(width), padding);
        QCOMPARE(Breakpoints::summaryCardColumns(width), columns);
    }

    // The helpers take any widget but measure the window it is in: the inner widget is only 300
    // wide and still counts as desktop.
    void viewHelpersReadTheWindowWidth() {
        QWidget window;
        window.resize(1200, 600);
        auto *inner = new QWidget(&window);
        inner->resize(300, 100);
        QCOMPARE(BuildContextBreakpoints::screenWidth(inner), 1200.0);
        QVERIFY(BuildContextBreakpoints::isDesktop(inner));
        QCOMPARE(BuildContextBreakpoints::pagePadding(inner), 32.0);
        QVERIFY(DesktopWorkspaceContext::hasDesktopSpace(inner));
        // One below the threshold of 840. The helper reads the width anew on each call, so the
        // same widget now gives another answer.
        window.resize(839, 600);
        QVERIFY(!DesktopWorkspaceContext::hasDesktopSpace(inner));
        // Insets apply to top and bottom only, 16 unless another value is given.
        QCOMPARE(BuildContextBreakpoints::pageScrollInsets(), QMargins(0, 16, 0, 16));
        QCOMPARE(BuildContextBreakpoints::pageScrollInsets(8), QMargins(0, 8, 0, 8));
    }

    void pageWidths() {
        QCOMPARE(maxContentWidth(PageWidth::narrow), 440.0);
        QCOMPARE(maxContentWidth(PageWidth::form), 560.0);
        QCOMPARE(maxContentWidth(PageWidth::standard), 760.0);
        QCOMPARE(maxContentWidth(PageWidth::wide), 1440.0);
    }

    // The window is between 840 and 1200 wide, so the page padding is 24. It lies inside the limit
    // of 760, which leaves 760 - 48 = 712 for the child.
    void standardContentInAThousandWideWindow() {
        QWidget window;
        window.resize(1000, 500);
        auto *child = box(40);
        // No padding is given, so it follows from the window's width; the next test also passes
        // one of its own.
        auto *content = new ResponsiveContent(child, PageWidth::standard, std::nullopt, &window);
        content->setGeometry(0, 0, 1000, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(content->effectivePadding(), QMargins(24, 0, 24, 0));
        QCOMPARE(child->width(), 712);
        // Half of the 240 left over plus the padding: 120 + 24 = 144.
        QCOMPARE(child->x(), (1000 - 760) / 2 + 24);
        QCOMPARE(child->y(), 0);
        QCOMPARE(child->height(), 40);
    }

    void contentNarrowerThanItsLimitKeepsThePagePadding() {
        QWidget window;
        window.resize(390, 500);
        auto *child = box(40);
        auto *content = new ResponsiveContent(child, PageWidth::narrow, std::nullopt, &window);
        content->setGeometry(0, 0, 390, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // 390 is below the limit of 440, so nothing is centred. Only the padding of 16 on each
        // side is taken off: 390 - 32 = 358.
        QCOMPARE(child->geometry(), QRect(16, 0, 358, 40));
        auto *given = box(10);
        ResponsiveContent padded(given, PageWidth::form, QMargins(4, 8, 4, 8));
        padded.resize(1000, 200);
        padded.show();
        QVERIFY(QTest::qWaitForWindowExposed(&padded));
        // The given margins replace the page padding. The 560 column starts at (1000 - 560) / 2 =
        // 220, and 4 on each side leaves 552.
        QCOMPARE(given->geometry(), QRect(220 + 4, 8, 552, 10));
    }

    void gridExampleFromAReport() {
        // 1000 available in a 1300-wide window, minimum tile 320, at most 4 columns.
        QCOMPARE(ResponsiveGrid::columnCount(1000, 320, 4, 1300), 3);
        // Two gaps of 12 between three tiles leave (1000 - 24) / 3 = 325.33. A fourth column would
        // need 4 * 320 + 36 = 1316, more than the 1000 available.
        QVERIFY(qAbs(ResponsiveGrid::tileWidth(1000, 3) - 325.33) < 0.01);
        QWidget window;
        window.resize(1300, 800);
        QList<QWidget *> tiles;
        for (int i = 0; i < 4; ++i) tiles.append(box(100));
        auto *grid = new ResponsiveGrid(tiles, 320, 4, &window);
        // The grid's height depends on its width through the number of rows, so it is asked for
        // the width it is about to get.
        grid->setGeometry(0, 0, 1000, grid->heightForWidth(1000));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(grid->columns(), 3);
        QCOMPARE(grid->height(), 100 + 12 + 100);
        // Widgets have whole pixel widths, so the fraction may be rounded either way.
        QVERIFY(qAbs(tiles[0]->width() - 325) <= 1);
        // The fourth tile wraps to a second row, below 100 of tile and 12 of gap, and starts at
        // the left again.
        QCOMPARE(tiles[3]->y(), 112);
        QCOMPARE(tiles[3]->x(), tiles[0]->x());
    }

    void gridColumnRules_data() {
        QTest::addColumn<qreal>("available");
        QTest::addColumn<qreal>("minTile");
        QTest::addColumn<int>("maxColumns");
        QTest::addColumn<qreal>("window");
        QTest::addColumn<int>("columns");
        // Four tiles would fit, as 4 * 180 + 3 * 12 = 756, but a window below 840 allows two at
        // most.
        QTest::newRow("narrow window caps at 2") << 800.0 << 180.0 << 4 << 839.0 << 2;
        // Five tiles would fit into 948; the maximum of four decides.
        QTest::newRow("wide window, dashboard") << 1000.0 << 180.0 << 4 << 1300.0 << 4;
        QTest::newRow("max columns 2") << 1000.0 << 180.0 << 2 << 1300.0 << 2;
        // Not even one tile fits, yet the count never drops to 0 here: one column remains.
        QTest::newRow("tile wider than space") << 200.0 << 320.0 << 4 << 1300.0 << 1;
        // The width is 652, exactly two tiles of 320 and one gap of 12. Fitting without a pixel to
        // spare still counts.
        QTest::newRow("exact fit") << 332.0 * 2 - 12 << 320.0 << 4 << 1300.0 << 2;
    }
    void gridColumnRules() {
        QFETCH(qreal, available);
        QFETCH(qreal, minTile);
        QFETCH(int, maxColumns);
        QFETCH(qreal, window);
        QFETCH(int, columns);
        QCOMPARE(ResponsiveGrid::columnCount(available, minTile, maxColumns, window), columns);
    }

    // With a single column the tile takes the 200 available, even though this is less than its
    // minimum of 320.
    void singleColumnTakesTheFullWidth() {
        QWidget window;
        window.resize(1300, 800);
        auto *tile = box(50);
        auto *grid = new ResponsiveGrid({tile}, 320, 4, &window);
        grid->setGeometry(0, 0, 200, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(tile->geometry(), QRect(0, 0, 200, 50));
    }

    void desktopMaxWidthLimitsAndCentres() {
        auto *child = new QWidget;
        DesktopMaxWidth limit(child, 900);
        limit.resize(600, 300);
        limit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&limit));
        QCOMPARE(child->geometry(), QRect(0, 0, 600, 300));
        limit.resize(1400, 300);
        // Above the limit the rest is split evenly: (1400 - 900) / 2 = 250. The height is not
        // limited. This is read right after the resize, so the child must be placed without
        // another turn of the event loop.
        QCOMPARE(child->geometry(), QRect(250, 0, 900, 300));
    }

    void pageBodyScrollsAStandardColumn() {
        QWidget window;
        window.resize(1000, 400);
        auto *body = new ResponsivePageBody(std::nullopt, &window);
        body->setGeometry(0, 0, 1000, 400);
        for (int i = 0; i < 10; ++i) body->column()->addWidget(box(100));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The vertical insets belong to the column inside the scroll area, so they scroll along
        // with the content.
        QCOMPARE(body->column()->contentsMargins(), QMargins(0, 16, 0, 16));
        // The scroll area itself has the width of the standard column, 760 less twice 24.
        QCOMPARE(body->scrollArea()->width(), 712);
        QCOMPARE(body->scrollArea()->height(), 400);
        // Ten boxes of 100 are far higher than the 400 of the page, so there must be something to
        // scroll.
        QVERIFY(body->scrollArea()->verticalScrollBar()->maximum() > 0);
    }

    // The form that goes takes the keyboard with it to the form that comes: to the control
    // of the same name there, else to the switch, from which Tab reaches the new form's first
    // control; never to whatever widget of the window comes next.
    void theKeyboardMovesWithTheForm_data() {
        QTest::addColumn<QString>("focused");
        // Empty stands for the switch itself, the place for the focus when the new form has no
        // control of that name.
        QTest::addColumn<QString>("expected");
        QTest::newRow("a control of both forms") << "both"
                                                 << "both";
        QTest::newRow("a control of the narrow form only") << "narrow only"
                                                           << "";
    }
    // Starts in the narrow form, focuses one of its controls, widens the window and checks who has
    // the keyboard in the wide form.
    void theKeyboardMovesWithTheForm() {
        QFETCH(QString, focused);
        QFETCH(QString, expected);
        int presses = 0;
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        // The first function picks the form from the width, the second builds it. The window
        // widths used below, 400 and 700, are far enough from 500 that the layout's margins cannot
        // change the choice.
        auto *widthSwitch = new WidthSwitch([](qreal width, const QWidget *) { return width >= 500 ? 1 : 0; },
                                            [&presses](int form) {
                                                return form == 1 ? formOfButtons({"wide first", "both"}, &presses)
                                                                 : formOfButtons({"narrow only", "both"}, &presses);
                                            });
        column->addWidget(widthSwitch);
        // A button made after the switch: where the toolkit would send the keyboard.
        auto *after = new QPushButton(QStringLiteral("after"), &window);
        QObject::connect(after, &QPushButton::clicked, &window, [&presses] { ++presses; });
        column->addWidget(after);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Focus is reported only for the active window, so the test waits for activation before it
        // sets any.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(widthSwitch->form(), 0);
        widthSwitch->current()->findChild<QWidget *>(focused)->setFocus(Qt::TabFocusReason);

        window.resize(700, 300);
        QVERIFY(processEventsUntil([&] { return widthSwitch->form() == 1; }));
        // Asked again after the change: the controls expected below are those of the new form, not
        // of the one that had the focus.
        QWidget *wide = widthSwitch->current();
        if (expected.isEmpty()) {
            QCOMPARE(QApplication::focusWidget(), widthSwitch);
            // The switch holds the focus but must not act on it: a typed space presses neither a
            // button of the new form nor the one after the switch.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QCOMPARE(presses, 0);
            // Tab from the switch leads into the new form, to its first control, and does not skip
            // on to the button after it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), wide->findChild<QWidget *>(QStringLiteral("wide first")));
        } else {
            QCOMPARE(QApplication::focusWidget(), wide->findChild<QWidget *>(expected));
        }
    }
};

// As in any source file that defines a Q_OBJECT class, the moc output follows at the end, where
// the class is complete.
TESSARO_TEST(ResponsiveTest)
#include "responsive_test.moc"
