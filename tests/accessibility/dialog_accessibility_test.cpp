/*
 * Opens the gallery's dialog, its sheet, a popup menu and a snack bar over a small right-to-left
 * window and checks what assistive technology and the keyboard meet there. openOverWindow() builds
 * the window and returns the open route, and leaves the window and the button behind it in members
 * for later checks; the menu test builds the same kind of window itself. A test then probes the
 * route's roles and names, presses or tabs through it, or closes it, and reads the outcome from
 * the finished signal or the overlay host. Qt Test runs cleanup() after each test function and
 * data row, so each starts without a window.
 */
#include "accessibility_probe.h"
#include "gallery_page.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Both texts are compared whole with what the gallery's dialog reports, so a change of its wording
// has to be made here too. The title also stands for the route itself in the Tab test.
const QString kTitle = QStringLiteral("حذف تراکنش");
const QString kBody = QStringLiteral("آیا از حذف این تراکنش و همه اقساط آن مطمئن هستید؟ این کار بازگشت پذیر نیست.");

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for its
// namesake. openOverWindow() stays outside the slots section so that it is not run as a test.
class DialogAccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through its layout, so valid only until cleanup(); it is set anew with
    // each window before it is read.
    GlassFilledButton *m_behind = nullptr;

    // A window with a button, the dialog or sheet of the gallery open over it.
    GlassModalRoute *openOverWindow(bool sheet = false) {
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(m_window.get());
        // The empty callback matters: a GlassFilledButton without one is disabled, and the Escape
        // test needs this button to take the focus.
        m_behind = new GlassFilledButton({.onTap = [] {}, .label = QStringLiteral("پشت پنجره")});
        column->addWidget(m_behind);
        m_window->resize(600, 500);
        m_window->show();
        m_window->activateWindow();
        // Focus and key events need an active window. QVERIFY returns without a value and cannot
        // be used in this function, so a failure is passed up as null and the caller's
        // QVERIFY(route) reports it.
        if (!QTest::qWaitForWindowActive(m_window.get())) return nullptr;
        return sheet ? openGallerySheet(m_window.get()) : openGalleryDialog(m_window.get());
    }

private Q_SLOTS:
    // Runs also when a failed check has left the test early, so the window and its children never
    // reach the next row.
    void cleanup() { m_window.reset(); }

    void dialogAnnouncesItsTitleAndBody() {
        GlassModalRoute *route = openOverWindow();
        QVERIFY(route);
        QAccessibleInterface *dialog = probe::of(route);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(probe::name(dialog), kTitle);
        QCOMPARE(probe::description(dialog), kBody);
        QVERIFY(dialog->state().modal);
        // The dialog takes the focus, so a screen reader announces it at once.
        QCOMPARE(probe::focused(), route);
        // Its texts read on their own, the title as a heading.
        QVERIFY(probe::find(route, kTitle, QAccessible::Heading));
        QVERIFY(probe::find(route, kBody, QAccessible::StaticText));
        QVERIFY(probe::canPress(probe::find(route, QStringLiteral("انصراف"), QAccessible::Button)));
        QVERIFY(probe::canPress(probe::find(route, QStringLiteral("تایید"), QAccessible::Button)));
    }

    void sheetIsADialogNamedByItsHeading() {
        GlassModalRoute *route = openOverWindow(true);
        QVERIFY(route);
        QAccessibleInterface *sheet = probe::of(route);
        QCOMPARE(sheet->role(), QAccessible::Dialog);
        QCOMPARE(probe::name(sheet), QStringLiteral("انتخاب حساب"));
    }

    void pressingTheDialogsButtonsClosesIt() {
        GlassModalRoute *route = openOverWindow();
        QVERIFY(route);
        // A spy records only what is emitted after it is made, so it has to come before the press.
        QSignalSpy finished(route, &GlassModalRoute::finished);
        probe::press(probe::find(route, QStringLiteral("تایید"), QAccessible::Button));
        QCOMPARE(finished.size(), 1);
        // The first argument carries the result of the button, the second is false for a choice
        // made in the dialog and true when Escape closes it.
        QCOMPARE(finished[0][0], QVariant(true));
        QCOMPARE(finished[0][1].toBool(), false);
    }

    // Keyboard focus stays inside the open dialog: Tab goes round its controls only.
    void tabStaysInsideTheDialog() {
        GlassModalRoute *route = openOverWindow();
        QVERIFY(route);
        QStringList visited;
        // Six presses over three stops make two full rounds. The focus starts on the route, so
        // press 1 reaches the first button, press 3 is back on the route, and presses 4 to 6 must
        // repeat the first three.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(probe::focused(), Qt::Key_Tab);
            // isAncestorOf() does not count the widget itself, so the route is compared
            // separately.
            QVERIFY(probe::focused() == route || route->isAncestorOf(probe::focused()));
            visited.append(probe::name(probe::of(probe::focused())));
        }
        // The route itself, then its buttons from the start side, and round again.
        QCOMPARE(visited, (QStringList{QStringLiteral("انصراف"), QStringLiteral("تایید"), kTitle,
                                       QStringLiteral("انصراف"), QStringLiteral("تایید"), kTitle}));
    }

    // Escape closes the top dialog or sheet wherever the focus is.
    void escapeClosesTheTopRoute_data() {
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QString>("focus");
        QTest::newRow("dialog, focus on it") << false << QStringLiteral("route");
        QTest::newRow("dialog, focus on its button") << false << QStringLiteral("button");
        QTest::newRow("dialog, focus left behind it") << false << QStringLiteral("behind");
        QTest::newRow("sheet, focus on its button") << true << QStringLiteral("button");
    }
    void escapeClosesTheTopRoute() {
        QFETCH(bool, sheet);
        QFETCH(QString, focus);
        // QPointer turns null by itself should closing delete the route, where a plain pointer
        // would dangle.
        QPointer<GlassModalRoute> route = openOverWindow(sheet);
        QVERIFY(route);
        QSignalSpy finished(route.data(), &GlassModalRoute::finished);
        // The search stays within the route, so it cannot pick m_behind, which is of the same
        // class. The value "route" needs no branch, as the dialog takes the focus when it opens.
        if (focus == QStringLiteral("button")) route->findChild<GlassFilledButton *>()->setFocus(Qt::TabFocusReason);
        if (focus == QStringLiteral("behind")) m_behind->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(probe::focused(), Qt::Key_Escape);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][1].toBool(), true);
        QVERIFY(!OverlayHost::of(m_window.get())->topRoute());
    }

    // While a dialog or sheet is open, assistive technology walking the window meets the
    // route and not the page behind it; once it closes the page is there again.
    void thePageBehindAnOpenRouteIsOutOfReach_data() {
        QTest::addColumn<bool>("sheet");
        QTest::newRow("dialog") << false;
        QTest::newRow("sheet") << true;
    }
    void thePageBehindAnOpenRouteIsOutOfReach() {
        QFETCH(bool, sheet);
        QPointer<GlassModalRoute> route = openOverWindow(sheet);
        QVERIFY(route);
        // Walks the tree anew on each call, so the same question can be asked before and after the
        // route closes. Widgets are compared by identity, not by name.
        const auto reached = [this](QWidget *target) {
            bool found = false;
            probe::walk(probe::of(m_window.get()), [&](QAccessibleInterface *i, const QString &) {
                if (probe::widgetOf(i) == target) found = true;
            });
            return found;
        };
        QVERIFY(reached(route));
        QVERIFY(!reached(m_behind));
        QAccessibleInterface *window = probe::of(m_window.get());
        // Leaving the page out must not upset the numbering: if the route is the only child
        // listed, it is child 0 and indexOfChild() has to say 0 as well.
        for (int i = 0; i < window->childCount(); ++i) QCOMPARE(window->indexOfChild(window->child(i)), i);
        route->close();
        // The test runs no events after close(), so the host has to let go of the route at once.
        QVERIFY(!OverlayHost::of(m_window.get())->topRoute());
        QVERIFY(reached(m_behind));
    }

    // A popup menu opened from a button (a record's "⋮") is a window of its own: it is listed
    // under the window it belongs to, with its items, while it is open.
    void anOpenPopupMenuIsInTheWindowsTree() {
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(m_window.get());
        m_behind = new GlassFilledButton({.onTap = [] {}, .label = QStringLiteral("گزینه‌ها")});
        column->addWidget(m_behind);
        m_window->resize(600, 500);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The button owns the menu, so it is deleted with m_window.
        auto *menu = new QMenu(m_behind);
        menu->addAction(QStringLiteral("حذف تراکنش"));
        // Not found while closed, so the item found later can only have come with the opening.
        QVERIFY(!probe::find(m_window.get(), QStringLiteral("حذف تراکنش")));
        // popup() returns at once, where exec() would block until the menu closes; hence the wait
        // below.
        menu->popup(m_behind->mapToGlobal(QPoint()));
        QVERIFY(processEventsUntil([menu] { return menu->isVisible(); }));
        QAccessibleInterface *item = probe::find(m_window.get(), QStringLiteral("حذف تراکنش"), QAccessible::MenuItem);
        QVERIFY(item);
        QCOMPARE(item->parent()->role(), QAccessible::PopupMenu);
        QAccessibleInterface *window = probe::of(m_window.get());
        for (int i = 0; i < window->childCount(); ++i) QCOMPARE(window->indexOfChild(window->child(i)), i);
        menu->close();
        // Closing only hides the menu, which still belongs to the button, so the tree has to go by
        // what is open and not by what exists.
        QVERIFY(!probe::find(m_window.get(), QStringLiteral("حذف تراکنش")));
    }

    void snackBarIsANotificationWithAPressableAction() {
        QVERIFY(openOverWindow());
        // The dialog is opened here only for the window that comes with it; it is dismissed so
        // that the snack bar is examined with no route open.
        OverlayHost::of(m_window.get())->topRoute()->dismiss();
        showGallerySnackBar(m_window.get());
        GlassSnackBar *bar = OverlayHost::of(m_window.get())->currentSnackBar();
        QVERIFY(bar);
        QAccessibleInterface *node = probe::of(bar);
        QCOMPARE(node->role(), QAccessible::Notification);
        QCOMPARE(probe::name(node), QStringLiteral("تراکنش با موفقیت ثبت شد"));
        QVERIFY(probe::canPress(probe::find(bar, QStringLiteral("مشاهده"), QAccessible::Button)));
    }
};

TESSARO_TEST(DialogAccessibilityTest)
#include "dialog_accessibility_test.moc"
