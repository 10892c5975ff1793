#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/reorderable_list.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A list of `count` rows 40 high, in a window; records every move it reports.
struct RowsFixture {
    ManualClock clock;
    QWidget window;
    ReorderableList *list = nullptr;
    QList<QPair<int, int>> moves;

    explicit RowsFixture(int count = 6) {
        window.resize(300, 600);
        auto *layout = new QVBoxLayout(&window);
        list = new ReorderableList([this](int from, int to) { moves.append({from, to}); });
        QList<QPair<QWidget *, QString>> rows;
        for (int i = 0; i < count; ++i) {
            auto *label = new QLabel(QString::number(i));
            label->setFixedHeight(40);
            rows.append({label, QStringLiteral("row %1").arg(i)});
        }
        list->setRows(rows);
        layout->addWidget(list);
        layout->addStretch();
        window.show();
        QCoreApplication::processEvents();
    }
    ReorderableRow *row(int i) const { return list->rows().at(i); }
    // A point in the middle of the gap just above row i (or below the last row).
    QPoint gapAbove(int i) const {
        const QRect g =
            i < list->rows().size() ? row(i)->geometry() : list->rows().last()->geometry().translated(0, 50);
        return list->mapToGlobal(QPoint(g.center().x(), g.top() - 2));
    }
    void mouse(QWidget *target, QEvent::Type type, const QPoint &global) {
        const QPoint local = target->mapFromGlobal(global);
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

} // namespace

class ReorderAndRefreshTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A long press starts the drag; the drop index counts the rows above the gap, the
    // dragged one included, so dropping row 2 between rows 4 and 5 reports (2, 5).
    void aLongPressDragsARowToTheGapItIsDroppedIn() {
        RowsFixture f;
        ReorderableRow *dragged = f.row(2);
        const QPoint start = dragged->mapToGlobal(dragged->rect().center());
        f.mouse(dragged, QEvent::MouseButtonPress, start);
        f.clock.advance(std::chrono::milliseconds(ReorderableList::kLongPressMs - 1));
        QVERIFY(!f.list->isDragging());
        f.clock.advance(std::chrono::milliseconds(1));
        QVERIFY(f.list->isDragging());
        QCOMPARE(f.list->dragIndex(), 2);
        f.mouse(dragged, QEvent::MouseMove, f.gapAbove(5));
        f.mouse(dragged, QEvent::MouseButtonRelease, f.gapAbove(5));
        QVERIFY(!f.list->isDragging());
        QCOMPARE(f.moves, (QList<QPair<int, int>>{{2, 5}}));
    }

    // Moving before the long press ends is no press at all; a release where the row started
    // reports nothing; a plain click lifts the row instead of dragging it.
    void onlyALongPressDrags() {
        RowsFixture f;
        ReorderableRow *row = f.row(1);
        const QPoint start = row->mapToGlobal(row->rect().center());
        f.mouse(row, QEvent::MouseButtonPress, start);
        f.mouse(row, QEvent::MouseMove, start + QPoint(0, 30));
        f.clock.advance(std::chrono::seconds(1));
        QVERIFY(!f.list->isDragging());
        f.mouse(row, QEvent::MouseButtonRelease, start + QPoint(0, 30));

        f.mouse(row, QEvent::MouseButtonPress, start);
        f.clock.advance(std::chrono::seconds(1));
        QVERIFY(f.list->isDragging());
        f.mouse(row, QEvent::MouseButtonRelease, start);
        QVERIFY(f.moves.isEmpty());
        QVERIFY(!row->isLifted());

        f.mouse(row, QEvent::MouseButtonPress, start);
        f.mouse(row, QEvent::MouseButtonRelease, start);
        QVERIFY(row->isLifted());
    }

    // From the keyboard: Ctrl or Alt with an arrow moves the focused row at once; a press
    // lifts it, the arrows then move it, and the focus follows it to its new place.
    void theKeyboardMovesTheFocusedRow() {
        RowsFixture f(4);
        // The owner applies each move and gives the rows again, as a screen does.
        QList<int> order{0, 1, 2, 3};
        auto apply = [&] {
            const auto [from, to] = f.moves.last();
            order.move(from, to > from ? to - 1 : to);
            QList<QPair<QWidget *, QString>> rows;
            for (int n : order) rows.append({new QLabel(QString::number(n)), QStringLiteral("row %1").arg(n)});
            f.list->setRows(rows);
        };
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.row(1)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(f.moves.last(), (QPair<int, int>{1, 3}));
        apply();
        QCOMPARE(QApplication::focusWidget(), f.row(2));
        QCOMPARE(order, (QList<int>{0, 2, 1, 3}));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(f.row(2)->isLifted());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(f.moves.last(), (QPair<int, int>{2, 1}));
        apply();
        QCOMPARE(QApplication::focusWidget(), f.row(1));
        QVERIFY(f.row(1)->isLifted());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::AltModifier);
        apply();
        QCOMPARE(order, (QList<int>{1, 0, 2, 3}));
        // At the top nothing moves further.
        const qsizetype before = f.moves.size();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(f.moves.size(), before);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!f.row(0)->isLifted());
    }

    // The wheel turned upwards at the top, a pull of the content and F5 all refresh; one at a
    // time, and the spinner shows until the refresh completes.
    void pullingTheTopOrF5Refreshes_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("wheel") << QStringLiteral("wheel");
        QTest::newRow("drag") << QStringLiteral("drag");
        QTest::newRow("F5") << QStringLiteral("f5");
        QTest::newRow("Ctrl+R") << QStringLiteral("ctrl-r");
    }
    void pullingTheTopOrF5Refreshes() {
        QFETCH(QString, how);
        ManualClock clock;
        QWidget window;
        window.resize(300, 300);
        auto *layout = new QVBoxLayout(&window);
        auto *area = new QScrollArea;
        auto *content = new QWidget;
        content->setMinimumHeight(900);
        area->setWidget(content);
        layout->addWidget(area);
        int runs = 0;
        auto *refresh = new PullToRefresh(area, &window, [&runs] {
            ++runs;
            return sleepFor(std::chrono::seconds(1));
        });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *viewport = area->viewport();
        const auto wheel = [&](int dy) {
            const QPointF at(150, 100);
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        };
        const auto pull = [&] {
            if (how == QStringLiteral("wheel")) {
                for (int i = 0; i < 3; ++i) wheel(120);
            } else if (how == QStringLiteral("drag")) {
                QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(150, 20));
                QMouseEvent move(QEvent::MouseMove, QPointF(150, 20 + PullToRefresh::kPullDistance + 10),
                                 viewport->mapToGlobal(QPointF(150, 20 + PullToRefresh::kPullDistance + 10)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
                QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(150, 20 + PullToRefresh::kPullDistance + 10));
            } else {
                content->setFocusPolicy(Qt::StrongFocus);
                content->setFocus();
                QTest::keyClick(content, how == QStringLiteral("f5") ? Qt::Key_F5 : Qt::Key_R,
                                how == QStringLiteral("f5") ? Qt::NoModifier : Qt::ControlModifier);
            }
        };
        // Away from the top the wheel and the drag only scroll.
        if (how == QStringLiteral("wheel") || how == QStringLiteral("drag")) {
            area->verticalScrollBar()->setValue(50);
            pull();
            QCOMPARE(runs, 0);
            area->verticalScrollBar()->setValue(0);
        }
        pull();
        QCOMPARE(runs, 1);
        QVERIFY(refresh->isRefreshing());
        QVERIFY(refresh->indicator()->isVisible());
        pull();
        QCOMPARE(runs, 1);
        clock.advance(std::chrono::seconds(1));
        QVERIFY(processEventsUntil([&] { return !refresh->isRefreshing(); }));
        QVERIFY(!refresh->indicator()->isVisibleTo(area));
        pull();
        QCOMPARE(runs, 2);
        clock.advance(std::chrono::seconds(1));
        QVERIFY(processEventsUntil([&] { return !refresh->isRefreshing(); }));
    }
};

TESSARO_TEST(ReorderAndRefreshTest)
#include "reorder_and_refresh_test.moc"
