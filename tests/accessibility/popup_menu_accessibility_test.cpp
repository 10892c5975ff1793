/*
 * Opens popup menus over a window and checks that their items can be found, pressed and afterwards
 * missed in the accessibility tree. The rows cover the ledger's own menu, a menu without a parent,
 * and a window whose interface was made before the kit's was installed. The helper factory stages
 * that last case, and the test then walks from both the window and the application, picks an item
 * and waits for the menu to close.
 */
#include "accessibility_probe.h"
#include "features/seller/presentation/widgets/contact_ledger_tabs.h"
#include "shared/widgets/kit_accessibility.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace popup_menus {

// Items are looked up by exact name, so these texts have to match the labels in the ledger's menu;
// the parentless menu is built from them.
const QString kNewest = QStringLiteral("جدیدترین اول");
const QString kOldest = QStringLiteral("قدیمی‌ترین اول");

// The one widget the toolkit describes its own plain way, as it does for a window shown
// while assistive technology already listens and before the kit's description is installed.
QPointer<QWidget> &describedPlainly() {
    static QPointer<QWidget> widget;
    return widget;
}

QAccessibleInterface *plainFactory(const QString &, QObject *object) {
    // Returning null lets Qt try its other factories. The object is tested first because a null
    // object would otherwise equal an unset pointer.
    if (!object || object != describedPlainly().data()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object));
}

// The menu item of that name found by walking from `root`, with the popup menu it sits in.
QAccessibleInterface *menuItem(QAccessibleInterface *root, const QString &name) {
    QAccessibleInterface *found = nullptr;
    probe::walk(root, [&](QAccessibleInterface *i, const QString &) {
        // Keeps the first match and ignores later ones; with no match the result stays null, which
        // is how the test sees that a closed menu has left the tree.
        if (!found && i->role() == QAccessible::MenuItem && probe::name(i) == name) found = i;
    });
    return found;
}

} // namespace popup_menus

// Every popup menu, while it is open, is in the accessibility tree of the window it belongs
// to, with its items and their press actions.
class PopupMenuAccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

private Q_SLOTS:
    // Runs after each row, including one whose check failed and returned early, which is why the
    // window is a member and not a local.
    void cleanup() {
        m_window.reset();
        popup_menus::describedPlainly() = nullptr;
    }

    void everyOpenMenuIsInTheTreeWithItsItems_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("describedEarly");
        QTest::newRow("the ledger's order") << QStringLiteral("order") << false;
        QTest::newRow("the ledger's order, window described before the kit") << QStringLiteral("order") << true;
        QTest::newRow("a menu opened without a parent") << QStringLiteral("parentless") << false;
    }
    void everyOpenMenuIsInTheTreeWithItsItems() {
        QFETCH(QString, menu);
        QFETCH(bool, describedEarly);
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(Qt::RightToLeft);
        m_window->resize(600, 500);
        if (describedEarly) {
            // Described by the toolkit first; the kit comes later, as at start-up.
            popup_menus::describedPlainly() = m_window.get();
            QAccessible::installFactory(popup_menus::plainFactory);
            // More than a check: the query makes Qt create and cache the plain interface, which
            // stays with the window after the factory is removed.
            QVERIFY(probe::of(m_window.get()));
            QAccessible::removeFactory(popup_menus::plainFactory);
        }
        auto *column = new QVBoxLayout(m_window.get());
        // Empty until an item is triggered, so "nothing chosen" stays distinct from false, which
        // stands for oldest first.
        std::optional<bool> chosen;
        auto *sort = new LedgerSortButton(true, [&chosen](bool newest) { chosen = newest; });
        column->addWidget(sort);
        column->addStretch(1);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // Comes after the window is shown and already has its cached interface, so the kit has to
        // cope with a description it did not make.
        if (describedEarly) KitAccessibility::install();

        // The menu may delete itself on closing; the guarded pointer then turns null and the later
        // checks remain valid.
        QPointer<QMenu> open;
        if (menu == QLatin1String("order")) {
            open = sort->openMenu();
        } else {
            open = new QMenu;
            open->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(open->addAction(popup_menus::kNewest), &QAction::triggered, open,
                             [&chosen] { chosen = true; });
            QObject::connect(open->addAction(popup_menus::kOldest), &QAction::triggered, open,
                             [&chosen] { chosen = false; });
            // popup() returns at once, unlike exec(), so the test can go on examining the menu
            // while it is open.
            open->popup(sort->mapToGlobal(QPoint(0, sort->height())));
        }
        QVERIFY(processEventsUntil([&] { return open && open->isVisible(); }));

        // The items have to be reachable from the window and from the application's root alike.
        for (QAccessibleInterface *root : {probe::of(m_window.get()), QAccessible::queryAccessibleInterface(qApp)}) {
            QAccessibleInterface *newest = popup_menus::menuItem(root, popup_menus::kNewest);
            QAccessibleInterface *oldest = popup_menus::menuItem(root, popup_menus::kOldest);
            QVERIFY(newest && oldest);
            QCOMPARE(oldest->parent()->role(), QAccessible::PopupMenu);
            QVERIFY(probe::canPress(newest) && probe::canPress(oldest));
        }
        QAccessibleInterface *window = probe::of(m_window.get());
        // childCount(), child() and indexOfChild() have to agree while the menu is open: the child
        // at position i must report i, also for a menu added to the window's ordinary children.
        for (int i = 0; i < window->childCount(); ++i) QCOMPARE(window->indexOfChild(window->child(i)), i);

        probe::press(popup_menus::menuItem(probe::of(m_window.get()), popup_menus::kOldest));
        // Closing may delete the menu or merely hide it, and either one counts.
        QVERIFY(processEventsUntil([&] { return !open || !open->isVisible(); }));
        QCOMPARE(chosen, std::optional<bool>(false));
        QVERIFY(!popup_menus::menuItem(probe::of(m_window.get()), popup_menus::kOldest));
        // A menu that was only hidden is deleted here; one that deleted itself has left the
        // pointer null.
        if (open) delete open.data();
    }
};

TESSARO_TEST(PopupMenuAccessibilityTest)
#include "popup_menu_accessibility_test.moc"
