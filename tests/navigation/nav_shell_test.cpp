/*
 * Tests the workspace navigation on two levels. Some tests run the whole app router and follow
 * branch switches, page stacks and the home's scroll position through real locations. The others
 * build a DesktopNavShell or AdaptiveNavShell alone, with made-up destinations and often a
 * callback that records the tapped indexes, and check shortcuts, the form taken at each width,
 * painting and highlight. The selection belongs to the caller: a tap reports an index, and the
 * shell shows it as selected after setCurrentIndex. Forms settle through the event loop, so tests
 * wait for them with processEventsUntil before looking up buttons by object name.
 */
#include "app/app_router.h"
#include "core/device/device_capability.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "features/seller/presentation/screens/seller_shell_screen.h"
#include "shared/navigation/adaptive_nav_shell.h"
#include "shared/navigation/placeholder_screen.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/shared_pieces.h"
#include "support/animation_clock.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Labels count from 1 while indexes and object names count from 0: with n = 7 the last entry is
// labelled 7 and its sidebar button is sidebarItem6.
QList<AppNavDestination> destinations(int n) {
    QList<AppNavDestination> out;
    for (int i = 0; i < n; ++i)
        out.append(
            {QStringLiteral("home_outlined"), QStringLiteral("home_rounded"), QStringLiteral("مقصد %1").arg(i + 1)});
    return out;
}

bool navShellGo(Router &router, const QString &location) {
    return QCoro::waitFor(router.navigate(Router::NavigationKind::Go, location));
}

// Shows the router's view at a desktop width on the seller's home; gives the seller shell's
// navigation once it has taken its sidebar form (none when something is missing).
AdaptiveNavShell *openSellerHome(Router &router) {
    // 1280 lies above both 840, where the desktop form starts, and 1100, where the sidebar
    // expands. The returned pointer is not owned by the caller and is good only while the router
    // and its seller workspace exist.
    router.view()->resize(1280, 800);
    router.view()->show();
    if (!navShellGo(router, QStringLiteral("/seller/home"))) return nullptr;
    auto *screen = router.view()->findChild<SellerShellScreen *>();
    if (!screen) return nullptr;
    AdaptiveNavShell *nav = screen->navShell();
    return processEventsUntil([&] { return nav->isDesktop(); }) ? nav : nullptr;
}

// Shows the shell at a phone width; true once it has taken its bottom-bar form.
bool showNarrow(AdaptiveNavShell &shell) {
    // 600 is below the 840 breakpoint. bottomBar() is what the wait tests, so callers may use it
    // without a null check once this has returned true.
    shell.resize(600, 700);
    shell.show();
    return processEventsUntil([&] { return shell.bottomBar() != nullptr; });
}

} // namespace

class NavShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { PageStackView::setAnimationsEnabled(false); }
    void cleanup() { PageStackView::setAnimationsEnabled(true); }

    void branchesKeepTheirStacksAcrossSwitches() {
        auto router = createAppRouter();
        QWidget *view = router->view();
        view->resize(1280, 800);
        view->show();
        QVERIFY(navShellGo(*router, QStringLiteral("/seller/contacts/h1")));
        NavigationShell *shell = router->currentShell();
        QVERIFY(shell);
        QCOMPARE(shell->currentIndex(), 1);
        // Going straight to a detail location also builds the page beneath it, so the branch holds
        // two entries although one navigation was made.
        QCOMPARE(shell->branchLocations(1), QStringList({"/seller/contacts", "/seller/contacts/h1"}));
        // Becomes null if the screen is destroyed. After two branch switches it must still be set
        // and be the current screen, which shows that the page was kept and not rebuilt.
        QPointer<QWidget> detail = router->currentScreen();
        QCOMPARE(detail->objectName(), QStringLiteral("ContactDetailScreen"));

        shell->goBranch(0);
        QVERIFY(processEventsUntil([&] { return router->currentLocation() == QStringLiteral("/seller/home"); }));
        QCOMPARE(router->currentShell(), shell);
        QVERIFY(navShellGo(*router, QStringLiteral("/seller/reports")));
        // A Go to another location of the same workspace switches branch within the existing
        // shell; a new shell would have lost the stack of branch 1.
        QCOMPARE(router->currentShell(), shell);
        QCOMPARE(shell->currentIndex(), 3);

        shell->goBranch(1);
        QVERIFY(processEventsUntil([&] { return router->currentLocation() == QStringLiteral("/seller/contacts/h1"); }));
        QVERIFY(detail);
        QCOMPARE(router->currentScreen(), detail.data());
        QCOMPARE(shell->branchLocations(0), QStringList({"/seller/home"}));

        // The branch already shown goes back to its first page.
        shell->goBranch(1, true);
        QVERIFY(processEventsUntil([&] { return router->currentLocation() == QStringLiteral("/seller/contacts"); }));
        QCOMPARE(shell->branchLocations(1), QStringList({"/seller/contacts"}));

        // Leaving the workspace drops it; pushing a page keeps it below.
        QVERIFY(
            QCoro::waitFor(router->navigate(Router::NavigationKind::Push, QStringLiteral("/seller/transaction/4"))));
        QCOMPARE(router->rootDepth(), 2);
        QVERIFY(router->pop());
        QCOMPARE(router->currentLocation(), QStringLiteral("/seller/contacts"));
        QVERIFY(navShellGo(*router, QStringLiteral("/buyer/home")));
        QVERIFY(router->currentShell() != shell || router->currentShell()->entryIndex() != shell->entryIndex());
        QCOMPARE(router->rootDepth(), 1);
    }

    void shellScreenTapSwitchesBranch() {
        auto router = createAppRouter();
        AdaptiveNavShell *nav = openSellerHome(*router);
        QVERIFY(nav);
        auto *item = nav->findChild<QAbstractButton *>(QStringLiteral("sidebarItem2"));
        QVERIFY(item);
        item->click();
        QVERIFY(
            processEventsUntil([&] { return router->currentLocation() == QStringLiteral("/seller/transactions"); }));
        // The button is looked up again on each pass, because a change of destination builds the
        // sidebar anew and the earlier pointer may no longer be valid.
        QVERIFY(processEventsUntil([&] {
            auto *i = nav->findChild<QAbstractButton *>(QStringLiteral("sidebarItem2"));
            return i && i->isChecked();
        }));
    }

    // expected is the tapped index, or -1 for no tap: digit n gives n - 1, so Ctrl+3 gives 2.
    // Digit 6 is unbound here because the shell has five destinations. The modifiers must match
    // exactly, so an added Shift or keypad flag stops the shortcut.
    void digitShortcuts_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected");
        QTest::newRow("ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier) << 0;
        QTest::newRow("ctrl+3") << int(Qt::Key_3) << int(Qt::ControlModifier) << 2;
        QTest::newRow("ctrl+5") << int(Qt::Key_5) << int(Qt::ControlModifier) << 4;
        QTest::newRow("meta+1") << int(Qt::Key_1) << int(Qt::MetaModifier) << 0;
        QTest::newRow("meta+3") << int(Qt::Key_3) << int(Qt::MetaModifier) << 2;
        QTest::newRow("meta+5") << int(Qt::Key_5) << int(Qt::MetaModifier) << 4;
        QTest::newRow("ctrl+6 unbound") << int(Qt::Key_6) << int(Qt::ControlModifier) << -1;
        QTest::newRow("meta+6 unbound") << int(Qt::Key_6) << int(Qt::MetaModifier) << -1;
        QTest::newRow("keypad ctrl+3") << int(Qt::Key_3) << int(Qt::ControlModifier | Qt::KeypadModifier) << -1;
        QTest::newRow("ctrl+shift+3") << int(Qt::Key_3) << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
        QTest::newRow("plain 3") << int(Qt::Key_3) << int(Qt::NoModifier) << -1;
    }

    void digitShortcuts() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        // Declared before the shell, whose callback holds a reference to it, so the list outlives
        // the callback.
        QList<int> taps;
        auto *content = new QWidget();
        auto *field = new QLineEdit(content);
        DesktopNavShell shell(
            destinations(5), 0, [&taps](int i) { taps.append(i); }, content);
        shell.resize(1200, 700);
        shell.show();
        // On the shell itself and from a text field inside it.
        QTest::keyClick(&shell, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Both key presses must report, so Ctrl+5 has to give the list 4, 4; a single entry would
        // mean that the shell or the text field missed it.
        if (expected < 0)
            QVERIFY(taps.isEmpty());
        else
            QCOMPARE(taps, QList<int>({expected, expected}));
    }

    void shortcutsWaitWhileAnOverlayIsOpen_data() {
        QTest::addColumn<bool>("sheet");
        QTest::newRow("dialog") << false;
        QTest::newRow("sheet") << true;
    }

    void shortcutsWaitWhileAnOverlayIsOpen() {
        QFETCH(bool, sheet);
        QList<int> taps;
        auto *content = new QWidget();
        auto *field = new QLineEdit(content);
        DesktopNavShell shell(
            destinations(5), 0, [&taps](int i) { taps.append(i); }, content);
        shell.resize(1200, 700);
        shell.show();
        OverlayHost *host = OverlayHost::of(&shell);
        QPointer<GlassModalRoute> route = sheet ? host->openSheet(new QWidget) : host->openDialog(new QWidget);
        QVERIFY(route && host->topRoute() == route);
        // Neither on the shell, nor from a field behind the overlay, nor inside the overlay.
        QTest::keyClick(&shell, Qt::Key_3, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_3, Qt::ControlModifier);
        QTest::keyClick(route->content(), Qt::Key_3, Qt::MetaModifier);
        QVERIFY(taps.isEmpty());
        route->dismiss();
        QVERIFY(!host->topRoute());
        // The same key works as soon as the overlay is gone, so the silence before came from the
        // overlay. A list of exactly one entry also shows that the three earlier presses were
        // dropped and not held back for later.
        QTest::keyClick(&shell, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(taps, QList<int>({2}));
    }

    void onlySixDestinationsGetShortcuts() {
        QList<int> taps;
        DesktopNavShell shell(
            destinations(7), 0, [&taps](int i) { taps.append(i); }, new QWidget());
        shell.resize(1200, 700);
        shell.show();
        QTest::keyClick(&shell, Qt::Key_6, Qt::ControlModifier);
        QTest::keyClick(&shell, Qt::Key_7, Qt::ControlModifier);
        // Ctrl+6 reports index 5 and Ctrl+7 adds nothing, although a seventh destination exists.
        QCOMPARE(taps, QList<int>({5}));
        auto *seventh = shell.findChild<QAbstractButton *>(QStringLiteral("sidebarItem6"));
        QVERIFY(seventh);
        QCOMPARE(seventh->toolTip(), QStringLiteral("مقصد 7 · Ctrl+7"));
    }

    // The rows sit on both sides of each limit. From 840 the shell takes the desktop form with an
    // 80 wide sidebar; from 1100 the sidebar is 232 wide and has a caption. The 0 in the first row
    // is not compared, since the bottom-bar form has no sidebar to measure.
    void formFollowsWindowWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("sidebarWidth");
        QTest::addColumn<bool>("caption");
        QTest::newRow("839") << 839 << false << 0 << false;
        QTest::newRow("840") << 840 << true << 80 << false;
        QTest::newRow("1099") << 1099 << true << 80 << false;
        QTest::newRow("1100") << 1100 << true << 232 << true;
    }

    void formFollowsWindowWidth() {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        QFETCH(int, sidebarWidth);
        QFETCH(bool, caption);
        auto *content = new QLabel(QStringLiteral("branch"));
        // Tells whether the shell destroyed the content while changing form; the raw pointer alone
        // could not show that. It must be checked before content is used again.
        QPointer<QLabel> guard(content);
        AdaptiveNavShell shell(destinations(5), 1, {}, content);
        shell.resize(width, 700);
        shell.show();
        QVERIFY(processEventsUntil([&] { return shell.isDesktop() == desktop; }));
        QVERIFY(guard);
        if (desktop) {
            QVERIFY(processEventsUntil([&] { return shell.desktopShell()->sidebar()->width() == sidebarWidth; }));
            QCOMPARE(shell.desktopShell()->isExpanded(), caption);
            QCOMPARE(shell.desktopShell()->findChild<QLabel *>(QStringLiteral("workspaceCaption")) != nullptr, caption);
            QVERIFY(shell.desktopShell()->isAncestorOf(content));
        } else {
            QVERIFY(shell.bottomBar());
            QVERIFY(shell.bottomBar()->findChild<QAbstractButton *>(QStringLiteral("bottomItem4")));
            QVERIFY(shell.isAncestorOf(content));
        }
        // Crossing the breakpoint keeps the same branch content.
        shell.resize(desktop ? 700 : 1200, 700);
        QVERIFY(processEventsUntil([&] { return shell.isDesktop() != desktop; }));
        QVERIFY(guard);
        QVERIFY(shell.isAncestorOf(content));
    }

    // The expanded sidebar's caption and footer are drawn inside the sidebar, clear of its
    // edges, in the right-to-left window: measured on what is painted.
    void theSidebarsCaptionAndFooterFitInside_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("caption") << QStringLiteral("workspaceCaption");
        QTest::newRow("footer") << QStringLiteral("sidebarFooter");
    }
    void theSidebarsCaptionAndFooterFitInside() {
        QFETCH(QString, name);
        // Outlives the window that uses it.
        const std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
        QVERIFY(style);
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(&window);
        // Without margins the sidebar can touch the window's edge, which the comparison of the two
        // right edges relies on.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *shell = new AdaptiveNavShell(destinations(5), 0, {}, new QLabel(QStringLiteral("branch")));
        layout->addWidget(shell);
        window.resize(1280, 800);
        window.show();
        QVERIFY(processEventsUntil([&] { return shell->isDesktop() && shell->desktopShell()->isExpanded(); }));
        // Another destination builds the sidebar anew; the application applies its theme
        // (and style) again when the theme mode is read, here before the new sidebar's
        // first layout.
        shell->setCurrentIndex(1);
        shell->setStyle(style.get());
        // Fetched after setCurrentIndex, since that call replaces the sidebar; a pointer taken
        // earlier would belong to the old one.
        QWidget *sidebar = shell->desktopShell()->sidebar();
        auto *label = sidebar->findChild<QLabel *>(name);
        QVERIFY(label);
        QVERIFY(processEventsUntil([&] { return label->isVisible() && label->height() > 0; }));
        // The sidebar's own edge meets the window's right edge.
        QCOMPARE(sidebar->mapTo(&window, QPoint(sidebar->width(), 0)).x(), window.width());
        const QImage painted = sidebar->grab().toImage();
        // One pixel from the top row, at the middle of the width, serves as the background colour.
        // Any pixel that differs from it counts as ink, so nothing may be drawn at that spot.
        const QColor background = painted.pixelColor(sidebar->width() / 2, 1);
        const QRect box(label->mapTo(sidebar, QPoint(0, 0)), label->size());
        // Label and sidebar are measured in logical units, the grabbed image in device pixels. At
        // a ratio of 2, logical x = 100 is read from pixel 200.
        const qreal scale = painted.devicePixelRatio();
        // Both start outside the possible range, so the first ink pixel sets both. If none is
        // found, right stays -1 and the check after the loops reports it.
        int left = sidebar->width();
        int right = -1;
        // Rows are limited to the label's own height, but columns span the whole sidebar, so ink
        // that spills out of the label sideways is measured too.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = 0; x < sidebar->width(); ++x)
                if (painted.pixelColor(int(x * scale), int(y * scale)) != background) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(right >= 0, "nothing painted");
        // Ink from the text only, with room on both sides (the sidebar's items keep 12).
        QVERIFY2(right <= sidebar->width() - 12, qPrintable(QStringLiteral("ends at %1").arg(right)));
        QVERIFY2(left >= 12, qPrintable(QStringLiteral("starts at %1").arg(left)));
    }

    void bottomBarHighlightFollowsThePerformanceTier_data() {
        QTest::addColumn<bool>("lowTier");
        QTest::newRow("animated over 180 ms") << false;
        QTest::newRow("at once on the low tier") << true;
    }

    void bottomBarHighlightFollowsThePerformanceTier() {
        QFETCH(bool, lowTier);
        // The tier is static state, so it is reset here and again at the end; otherwise the
        // low-tier row could affect tests that run later.
        DeviceCapability::resetForTesting();
        if (lowTier) QCoro::waitFor(DeviceCapability::downgradeOneTier());
        QCOMPARE(DeviceCapability::isLowEnd(), lowTier);
        AnimationClock clock;
        AdaptiveNavShell shell(destinations(5), 0, {}, new QLabel(QStringLiteral("branch")));
        QVERIFY(showNarrow(shell));
        // Reads the button's highlight property, which runs from 0 for unselected to 1 for
        // selected. The button is looked up on every call, so the lambda holds no pointer across a
        // change of selection.
        auto highlight = [&](int i) {
            return shell.bottomBar()
                ->findChild<QAbstractButton *>(QStringLiteral("bottomItem%1").arg(i))
                ->property("highlight")
                .toReal();
        };
        QCOMPARE(highlight(0), 1.0);
        QCOMPARE(highlight(2), 0.0);

        shell.setCurrentIndex(2);
        if (lowTier) {
            // The clock has not been advanced, so these values must be set within setCurrentIndex
            // itself.
            QCOMPARE(highlight(2), 1.0);
            QCOMPARE(highlight(0), 0.0);
        } else {
            clock.advanceBy(90);
            QVERIFY(highlight(2) > 0.5 && highlight(2) < 1.0); // ease-out: more than half way at half time
            QVERIFY(highlight(0) > 0.0 && highlight(0) < 0.5);
            // 90 + 100 = 190 ms, just past the 180 ms the change takes, so both values must have
            // reached their ends exactly.
            clock.advanceBy(100);
            QCOMPARE(highlight(2), 1.0);
            QCOMPARE(highlight(0), 0.0);
        }
        DeviceCapability::resetForTesting();
    }

    void bottomBarTapLeavesTheSelectionToTheCaller() {
        QList<int> taps;
        AdaptiveNavShell shell(
            destinations(5), 0, [&](int i) { taps.append(i); }, new QLabel(QStringLiteral("branch")));
        QVERIFY(showNarrow(shell));
        auto *third = shell.bottomBar()->findChild<QAbstractButton *>(QStringLiteral("bottomItem2"));
        third->click();
        // The tap reaches the callback, but the callback here does not call setCurrentIndex, so
        // item 0 stays checked. In the app the change of location brings the new selection.
        QCOMPARE(taps, QList<int>{2});
        QVERIFY(!third->isChecked());
        QVERIFY(shell.bottomBar()->findChild<QAbstractButton *>(QStringLiteral("bottomItem0"))->isChecked());
    }

    void homeReselectScrollsHomeToTheTop() {
        ProviderContainer container;
        // A raw pointer to a local object: it must be cleared before this function's container is
        // destroyed.
        AppContainer::instance().container = &container;
        AnimationClock clock;
        {
            // The router and scroll area live in this inner block, so they are gone before the
            // container pointer is cleared and the container itself ends.
            auto router = createAppRouter();
            AdaptiveNavShell *nav = openSellerHome(*router);
            QVERIFY(nav);

            // The shell keeps the home's controller alive; the home page attaches its view.
            const auto controller = container.read(sellerHomeScrollControllerProvider);
            QVERIFY(controller);
            QScrollArea area;
            auto *tall = new QWidget;
            // 3000 high in a view of 300 leaves a scroll range of roughly 2700, so the position
            // 900 set below is not clamped.
            tall->setFixedSize(200, 3000);
            area.setWidget(tall);
            area.resize(220, 300);
            area.show();
            controller->attach(&area);
            area.verticalScrollBar()->setValue(900);

            // Another branch does not scroll the home, nor does coming back to it.
            auto scrolling = [&] { return !controller->findChildren<QVariantAnimation *>().isEmpty(); };
            nav->findChild<QAbstractButton *>(QStringLiteral("sidebarItem1"))->click();
            QVERIFY(
                processEventsUntil([&] { return router->currentLocation() == QStringLiteral("/seller/contacts"); }));
            QVERIFY(!scrolling());
            nav->findChild<QAbstractButton *>(QStringLiteral("sidebarItem0"))->click();
            QVERIFY(processEventsUntil([&] { return router->currentLocation() == QStringLiteral("/seller/home"); }));
            QVERIFY(!scrolling());
            QCOMPARE(area.verticalScrollBar()->value(), 900);

            // Home chosen again while shown: back to the top over 320 ms.
            clock.restartTimeline();
            nav->findChild<QAbstractButton *>(QStringLiteral("sidebarItem0"))->click();
            QVERIFY(scrolling());
            clock.advanceBy(160);
            const int halfway = area.verticalScrollBar()->value();
            QVERIFY2(halfway > 0 && halfway < 900, qPrintable(QString::number(halfway)));
            clock.advanceBy(180);
            QCOMPARE(area.verticalScrollBar()->value(), 0);
            QCOMPARE(container.read(sellerHomeScrollControllerProvider), controller);
            // Detached while the area still exists, since the area is a local of this block and
            // the controller is shared through the container.
            controller->detach(&area);
        }
        AppContainer::instance().container = nullptr;
    }
};

// Q_OBJECT in a .cpp file needs its moc output included at the end of that same file.
TESSARO_TEST(NavShellTest)
#include "nav_shell_test.moc"
