/*
 * Tests the overlays of a window: modal dialogs and sheets, the snack bars that queue below them,
 * where the keyboard goes when they close, and the layout of an alert dialog. A test usually
 * builds its own window, gets that window's OverlayHost and opens a route or shows a bar through
 * it. Dialog and sheet results arrive through small coroutines that write into the test's local
 * variables, so those tests run the event loop until a done flag is set. Snack bar tests use a
 * ManualClock made before the window and step it by hand instead of waiting.
 */
#include "shared/navigation/page_snack_bars.h"
#include "shared/navigation/placeholder_screen.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/styled_text.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace std::chrono_literals;

namespace {
// Content for a dialog or sheet with a known height. It has no parent, so the caller must pass it
// to something that takes it in.
QWidget *fixedBox(int w, int h) {
    auto *box = new QWidget;
    // A bare QWidget has no size hint, so with the Fixed policy this minimum is the height that a
    // layout gives the box. The size set below only holds until a layout places it.
    box->setMinimumHeight(h);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    box->resize(w, h);
    return box;
}

// A QCoro task starts at once and runs to its first suspension, so the dialog is already open when
// this call returns. The result is written before the flag: a test that sees done set can read it.
// Both pointers must stay valid until then, also when the dialog's window is destroyed first.
QCoro::Task<void> askForInt(QWidget *context, QWidget *content, std::optional<int> *out, bool *done) {
    *out = co_await showGlassDialog<int>(context, content);
    *done = true;
}

RouteDefinition overlayPlaceholderRoute(const QString &path) {
    RouteDefinition r;
    r.path = path;
    // Drops the leading slash, so "/a" gets the screen name "a".
    r.screen = path.mid(1);
    r.arguments = [](const RouterState &) { return QVariantMap(); };
    r.builder = [](const RouterState &state, const QVariantMap &args) -> QWidget * {
        return new PlaceholderScreen(state.path, args);
    };
    return r;
}

// A bar whose action counts its presses. The counter is held by pointer and must outlive every
// copy of the data that can still run the action.
SnackBarData barWithAction(int *pressed) {
    SnackBarData data;
    data.message = QStringLiteral("گزارش ارسال شد");
    data.actionLabel = QStringLiteral("مشاهده");
    data.onAction = [pressed] { ++*pressed; };
    // Zero means that no duration is given; the host then shows the bar for 4 s, as the time-out
    // test checks.
    data.duration = 0ms;
    return data;
}

// The sheet counterpart of askForInt, with the same rules for its pointers. A sheet's value comes
// back as a QVariant, so the optional tells a dismissal from a value.
QCoro::Task<void> askSheet(QWidget *context, QWidget *content, std::optional<QVariant> *out, bool *done) {
    *out = co_await showGlassModalBottomSheet(context, content);
    *done = true;
}
} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table of rows for the slot with the same name, which then runs once per row and reads its
// values with QFETCH.
class OverlayHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The host is found through the window a widget belongs to, so a child and its window share
    // one, while a second top-level widget gets its own.
    void oneHostPerWindow() {
        QWidget window;
        auto *inner = new QWidget(&window);
        QCOMPARE(OverlayHost::of(inner), OverlayHost::of(&window));
        QWidget other;
        QVERIFY(OverlayHost::of(&other) != OverlayHost::of(&window));
    }

    // Follows one dialog from opening to result: the route covers the whole window, its panel is
    // placed inside, and the value given to close is what the waiting coroutine receives.
    void dialogReturnsTheValueItClosesWith() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *content = fixedBox(100, 120);
        std::optional<int> result;
        bool done = false;
        auto task = askForInt(&window, content, &result, &done);
        // showGlassDialog hands back only the result, so the route is looked up from the content
        // it wraps. This works right after the call because the coroutine has already opened the
        // dialog.
        GlassModalRoute *route = GlassModalRoute::of(content);
        QVERIFY(route);
        QCOMPARE(route->kind(), GlassModalRoute::Kind::Dialog);
        // The value is ARGB: alpha 0x8C is 140 of 255, a black of about 55 %.
        QCOMPARE(route->barrierColor().rgba(), QRgb(0x8C000000));
        QCOMPARE(route->geometry(), window.rect());
        // At most 340 wide, centred.
        QCOMPARE(route->panel()->width(), 340);
        // With these numbers the panel starts at x = 230 and leaves the same 230 free on the
        // right.
        QCOMPARE(route->panel()->x(), (800 - 340) / 2);
        QCOMPARE(route->panel()->height(), 120);
        QVERIFY(!done);
        route->close(7);
        // The coroutine may resume only in a later turn of the event loop, so the test polls the
        // flag instead of reading the result straight after close.
        QVERIFY(processEventsUntil([&] { return done; }));
        QCOMPARE(result, std::optional<int>(7));
        QVERIFY(OverlayHost::of(&window)->routes().isEmpty());
    }

    // Both limits give way to the window: neither the allowed width of 520 nor the content height
    // of 400 fits into 300 x 200.
    void dialogFitsANarrowWindow() {
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *content = fixedBox(100, 400);
        GlassModalRoute *route =
            OverlayHost::of(&window)->openDialog(content, {.barrierDismissible = true, .maxWidth = 520});
        // A margin of 24 stays free on each side, which leaves a panel of 252 x 152.
        QCOMPARE(route->panel()->geometry(), QRect(24, 24, 300 - 48, 200 - 48));
        route->dismiss();
    }

    void barrierTapDismissesOnlyWhenAllowed() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Starts with a value, so the nullopt expected below can only come from the dismissal and
        // not from a result that was never written.
        std::optional<int> result{1};
        bool done = false;
        auto *content = fixedBox(100, 100);
        auto task = askForInt(&window, content, &result, &done);
        GlassModalRoute *route = GlassModalRoute::of(content);
        // A click on the panel does nothing; one on the barrier dismisses.
        QTest::mouseClick(route, Qt::LeftButton, {}, route->panel()->geometry().center());
        QVERIFY(route->isOpen());
        // The point (5, 5) is far outside the panel, which is 340 wide and centred in 800, so the
        // click lands on the barrier.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(processEventsUntil([&] { return done; }));
        QCOMPARE(result, std::nullopt);

        // A route is deleted some time after it closes. The QPointer turns null then, which the
        // last check of this test waits for.
        QPointer<GlassModalRoute> fixed =
            OverlayHost::of(&window)->openDialog(fixedBox(10, 10), {.barrierDismissible = false, .maxWidth = 340});
        QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(fixed, Qt::Key_Escape);
        QVERIFY(fixed && fixed->isOpen());
        // dismissTop follows the same rule as the barrier and Escape: it returns false and leaves
        // a route open that may not be dismissed. Only the explicit close below ends it.
        QVERIFY(!OverlayHost::of(&window)->dismissTop());
        fixed->close();
        QVERIFY(processEventsUntil([&] { return !fixed; }));
    }

    // Routes form a stack in which the last one opened is on top, whether dialog or sheet. Escape
    // takes away just that one and the route below becomes the top again.
    void escapeDismissesTheTopRoute() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OverlayHost *host = OverlayHost::of(&window);
        QPointer<GlassModalRoute> first = host->openDialog(fixedBox(10, 10));
        QPointer<GlassModalRoute> second = host->openSheet(fixedBox(10, 10));
        QCOMPARE(host->topRoute(), second.data());
        QTest::keyClick(second, Qt::Key_Escape);
        // Accepts both outcomes of closing: the route is already deleted, or it still exists but
        // no longer counts as open.
        QVERIFY(!second || !second->isOpen());
        QCOMPARE(host->topRoute(), first.data());
        QVERIFY(host->dismissTop());
        // Checked without running the event loop, so a dismissed route must leave the list at
        // once, even if its widget is deleted later.
        QVERIFY(host->routes().isEmpty());
    }

    void sheetSitsAtTheBottomWithinItsMaximum() {
        QWidget window;
        window.resize(1000, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::optional<QVariant> result;
        bool done = false;
        auto *content = fixedBox(100, 200);
        auto task = askSheet(&window, content, &result, &done);
        GlassModalRoute *route = GlassModalRoute::of(content);
        QCOMPARE(route->kind(), GlassModalRoute::Kind::Sheet);
        // Alpha 0x59 is 89 of 255, about 35 %: the page behind a sheet is dimmed less than behind
        // a dialog.
        QCOMPARE(route->barrierColor().rgba(), QRgb(0x59000000));
        // At most 720 wide, centred, bottom aligned; handle (20) and top border (1) above the content.
        QCOMPARE(route->panel()->geometry(), QRect(140, 600 - 221, 720, 221));
        QVERIFY(route->panel()->findChild<GlassSheetHandle *>());
        route->close(QStringLiteral("ok"));
        QVERIFY(processEventsUntil([&] { return done; }));
        QCOMPARE(result->toString(), QStringLiteral("ok"));
    }

    // The window is narrower than the sheet's maximum of 720, so the panel takes its full width of
    // 500. The content with its handle and border would need 921 in height and is cut to 400.
    void tallSheetIsLimitedToTheWindow() {
        QWidget window;
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *content = fixedBox(100, 900);
        content->setMinimumHeight(0);
        // setFixedHeight sets minimum and maximum together, so the content cannot shrink by
        // itself; the limit has to come from the panel.
        content->setFixedHeight(900);
        GlassModalRoute *route = OverlayHost::of(&window)->openSheet(content);
        QCOMPARE(route->panel()->geometry(), QRect(0, 0, 500, 400));
        route->dismiss();
    }

    // When the last dialog or sheet closes, the keyboard goes back to the widget that had it
    // before the first one opened, while that is still shown; else to nothing. Left to the
    // toolkit it went to the widget made after the route (a page built meanwhile), whose
    // button a typed space then pressed.
    void theKeyboardGoesBackWhenTheLastRouteCloses_data() {
        // The number of routes opened on top of each other; the first is a dialog and the second a
        // sheet.
        QTest::addColumn<int>("routes");
        QTest::addColumn<bool>("openerHidden");
        QTest::newRow("one route") << 1 << false;
        QTest::newRow("a sheet over a dialog") << 2 << false;
        QTest::newRow("the opener hidden meanwhile") << 1 << true;
    }
    void theKeyboardGoesBackWhenTheLastRouteCloses() {
        QFETCH(int, routes);
        QFETCH(bool, openerHidden);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        int presses = 0;
        const auto button = [&](const QString &name) {
            // The button gets its parent when it is made, so it joins the window's tab order at
            // that moment. All buttons add to one counter, which shows whether a key press reached
            // any of them.
            auto *b = new QPushButton(name, &window);
            QObject::connect(b, &QPushButton::clicked, &window, [&presses] { ++presses; });
            column->addWidget(b);
            return b;
        };
        QPushButton *opener = button(QStringLiteral("opener"));
        window.resize(600, 500);
        window.show();
        window.activateWindow();
        // QApplication::focusWidget reports the focus of the active window, so being exposed is
        // not enough here.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        opener->setFocus(Qt::TabFocusReason);
        OverlayHost *host = OverlayHost::of(&window);
        QList<QPointer<GlassModalRoute>> open;
        for (int i = 0; i < routes; ++i)
            open.append(i == 0 ? host->openDialog(fixedBox(10, 10)) : host->openSheet(fixedBox(10, 10)));
        // Made while the routes are open, so it comes after them in the tab order and is the wrong
        // place the keyboard could end up in.
        button(QStringLiteral("made later"));
        if (openerHidden) opener->hide();
        // The top route holds the keyboard; neither the new button nor hiding the opener may take
        // it away.
        QVERIFY(QApplication::focusWidget() == open.last());

        while (!open.isEmpty()) {
            // Closes from the top down. With two routes the first pass must give the keyboard to
            // the dialog below, not yet to the opener.
            open.takeLast()->close(QVariant());
            if (!open.isEmpty()) QCOMPARE(QApplication::focusWidget(), open.last().data());
        }
        QCOMPARE(QApplication::focusWidget(), openerHidden ? nullptr : opener);
        // Sent to the window rather than to a widget, so the key goes wherever the focus really
        // is. A space presses the opener once, or nothing at all if the opener is hidden.
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        QCOMPARE(presses, openerHidden ? 0 : 1);
    }

    // The window goes away while the coroutine still waits for an answer. The coroutine must
    // resume all the same and report nullopt in place of the initial 3, or its caller would wait
    // forever.
    void routeClosedWithItsWindowReportsDismissal() {
        auto *window = new QWidget;
        window->resize(400, 400);
        std::optional<int> result{3};
        bool done = false;
        auto task = askForInt(window, fixedBox(10, 10), &result, &done);
        delete window;
        QVERIFY(processEventsUntil([&] { return done; }));
        QCOMPARE(result, std::nullopt);
    }

    void snackBarsQueueAndLastFourSeconds() {
        // Declared before the window, so it is destroyed after the window and the bars in it,
        // whose timers it drives.
        ManualClock clock;
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OverlayHost *host = OverlayHost::of(&window);
        showSnackBar(&window, QStringLiteral("اول"));
        showSnackBar(&window, QStringLiteral("دوم"));
        QVERIFY(host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->message(), QStringLiteral("اول"));
        // Counts only the bars that wait; the one on show is not included.
        QCOMPARE(host->queuedSnackBars(), 1);
        QCOMPARE(host->currentSnackBar()->data().duration, 4000ms);
        // Floating near the bottom, 15 from the sides.
        const QRect bar = host->currentSnackBar()->geometry();
        QCOMPARE(bar.left(), 15);
        QCOMPARE(bar.width(), 800 - 30);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a gap of 10
        // below the bar gives 589 in a window 600 high.
        QCOMPARE(bar.bottom(), 600 - 10 - 1);
        clock.advance(3999ms);
        QCOMPARE(host->currentSnackBar()->message(), QStringLiteral("اول"));
        clock.advance(1ms);
        QCOMPARE(host->currentSnackBar()->message(), QStringLiteral("دوم"));
        QCOMPARE(host->queuedSnackBars(), 0);
        // The second bar's 4 s start when it appears, not when it was queued, so it needs this
        // full period after the first one ended.
        clock.advance(4s);
        QVERIFY(!host->currentSnackBar());
        QCOMPARE(clock.activeTimers(), 0);
    }

    // Pressing the action runs it once and hides the bar at once, with no events processed in
    // between.
    void snackBarActionRunsAndHides() {
        ManualClock clock;
        QWidget window;
        window.resize(800, 600);
        int pressed = 0;
        SnackBarData data;
        data.message = QStringLiteral("حذف شد");
        data.actionLabel = QStringLiteral("بازگردانی");
        data.onAction = [&] { ++pressed; };
        data.duration = 2s;
        OverlayHost *host = OverlayHost::of(&window);
        host->showSnackBar(data);
        auto *action = host->currentSnackBar()->findChild<QPushButton *>(QStringLiteral("snackBarAction"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("بازگردانی"));
        action->click();
        QCOMPARE(pressed, 1);
        QVERIFY(!host->currentSnackBar());
        host->showSnackBar(data);
        host->showSnackBar(data);
        // Drops bars that are on show as well as those that wait. The timer check below also
        // covers the bar ended by its action: its 2 s timer must not stay behind.
        host->clearSnackBars();
        QVERIFY(!host->currentSnackBar());
        QCOMPARE(host->queuedSnackBars(), 0);
        QCOMPARE(clock.activeTimers(), 0);
    }

    // A bar with an action ends on its time-out like every other; none given is 4 s.
    void aBarWithAnActionEndsOnItsTimeout_data() {
        QTest::addColumn<int>("givenMs");
        QTest::addColumn<int>("endsAfterMs");
        QTest::newRow("none given") << 0 << 4000;
        QTest::newRow("its own") << 6000 << 6000;
    }
    // Steps to 1 ms before the end and then over it, for example 3999 and 1 when no duration is
    // given, so a bar that ends early fails as well as one that ends late.
    void aBarWithAnActionEndsOnItsTimeout() {
        QFETCH(int, givenMs);
        QFETCH(int, endsAfterMs);
        ManualClock clock;
        QWidget window;
        window.resize(800, 600);
        int pressed = 0;
        SnackBarData data = barWithAction(&pressed);
        data.duration = std::chrono::milliseconds(givenMs);
        OverlayHost *host = OverlayHost::of(&window);
        host->showSnackBar(data);
        QVERIFY(host->currentSnackBar());
        clock.advance(std::chrono::milliseconds(endsAfterMs - 1));
        QVERIFY(host->currentSnackBar());
        clock.advance(1ms);
        QVERIFY(!host->currentSnackBar());
        // Running out of time is not a press: the action must not run.
        QCOMPARE(pressed, 0);
        QCOMPARE(clock.activeTimers(), 0);
    }

    // A page's bottom bar (a composer) that snack bars leave free: they float above it while it
    // is shown and no dialog or sheet covers the page, and follow it when it moves.
    void snackBarsLeaveABottomBarFree_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("floor"); // the snack bar ends 10 above it: the composer's top or the window's bottom
        // The composer is 80 high at the bottom of a 600 high window, so its top is at 520; grown
        // to 140 it is at 460.
        QTest::newRow("shown") << QString() << 520;
        QTest::newRow("grown after the bar appeared") << QStringLiteral("grow") << 460;
        QTest::newRow("hidden") << QStringLiteral("hide") << 600;
        QTest::newRow("destroyed") << QStringLiteral("delete") << 600;
        QTest::newRow("a sheet over the page") << QStringLiteral("sheet") << 600;
        QTest::newRow("the sheet closed again") << QStringLiteral("sheet closed") << 520;
    }
    void snackBarsLeaveABottomBarFree() {
        QFETCH(QString, step);
        QFETCH(int, floor);
        ManualClock clock;
        QWidget window;
        window.resize(400, 600);
        auto *column = new QVBoxLayout(&window);
        // Without margins, and with the stretch above it, the composer touches the window's bottom
        // edge, on which the expected numbers rest.
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        auto *composer = new QWidget;
        composer->setFixedHeight(80);
        column->addWidget(composer);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OverlayHost *host = OverlayHost::of(&window);
        host->keepSnackBarsAbove(composer);
        showSnackBar(&window, QStringLiteral("در حال آماده‌سازی کلیدها"));
        QVERIFY(host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->geometry().bottom(), 520 - 10 - 1);
        GlassModalRoute *sheet = nullptr;
        if (step == QLatin1String("grow")) {
            composer->setFixedHeight(140);
        } else if (step == QLatin1String("hide")) {
            composer->hide();
        } else if (step == QLatin1String("delete")) {
            // The host was given this widget and must cope with its end: the bar drops back to the
            // window's bottom.
            delete composer;
        } else if (step.startsWith(QLatin1String("sheet"))) {
            // Both sheet steps come through here; "sheet closed" then dismisses the sheet again,
            // so the bar has to return above the composer.
            sheet = host->openSheet(fixedBox(100, 200));
            if (step == QLatin1String("sheet closed")) sheet->dismiss();
        }
        // Layout changes reach the bar through the event loop, so its position is polled until it
        // matches.
        QVERIFY(processEventsUntil([&] { return host->currentSnackBar()->geometry().bottom() == floor - 10 - 1; }));
        if (sheet && sheet->isOpen()) sheet->dismiss();
    }

    // A bar belongs to the page shown once it has appeared: leaving that page ends it; a page
    // that closes itself as it shows the bar leaves it to the page below.
    void aBarEndsWhenItsPageIsLeft_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("stays");
        QTest::newRow("another page pushed") << QStringLiteral("push") << false;
        QTest::newRow("its page popped") << QStringLiteral("pop") << false;
        QTest::newRow("the page closing as it shows the bar") << QStringLiteral("pop at once") << true;
        QTest::newRow("a dialog opened over it") << QStringLiteral("dialog") << true;
    }
    // Shows a bar on /b, which lies over /a, performs the row's step and checks whether the bar
    // survived. The clock is never advanced, so a time-out cannot be what ends it.
    void aBarEndsWhenItsPageIsLeft() {
        QFETCH(QString, step);
        QFETCH(bool, stays);
        ManualClock clock;
        // The switch is static and outlives this test, so the last line turns it on again.
        PageStackView::setAnimationsEnabled(false);
        RouteTable table;
        table.add(overlayPlaceholderRoute(QStringLiteral("/a")));
        table.add(overlayPlaceholderRoute(QStringLiteral("/b")));
        table.add(overlayPlaceholderRoute(QStringLiteral("/c")));
        Router router(std::move(table));
        QWidget window;
        window.resize(800, 600);
        router.view()->setParent(&window);
        router.view()->resize(800, 600);
        window.show();
        bindSnackBarsToPages(&router, &window);
        QVERIFY(awaitTask(router.navigate(Router::NavigationKind::Go, QStringLiteral("/a"))));
        QVERIFY(awaitTask(router.navigate(Router::NavigationKind::Push, QStringLiteral("/b"))));
        OverlayHost *host = OverlayHost::of(&window);
        int pressed = 0;
        host->showSnackBar(barWithAction(&pressed));
        // Popped before any event is processed: the bar has not yet been tied to /b, so it becomes
        // the bar of /a.
        if (step == QLatin1String("pop at once")) QVERIFY(router.pop());
        // One turn of the event loop, after which the bar belongs to the page then shown. A later
        // page change counts as leaving it.
        processEventsFor(0);
        QVERIFY(host->currentSnackBar());
        if (step == QLatin1String("push"))
            QVERIFY(awaitTask(router.navigate(Router::NavigationKind::Push, QStringLiteral("/c"))));
        else if (step == QLatin1String("pop"))
            QVERIFY(router.pop());
        else if (step == QLatin1String("dialog"))
            host->openDialog(fixedBox(100, 50));
        processEventsFor(0);
        QCOMPARE(host->currentSnackBar() != nullptr, stays);
        if (stays) {
            // Still its page's: leaving it now ends it.
            QVERIFY(awaitTask(router.navigate(Router::NavigationKind::Go, QStringLiteral("/c"))));
            processEventsFor(0);
            QVERIFY(!host->currentSnackBar());
        }
        PageStackView::setAnimationsEnabled(true);
    }

    void longDialogTextWrapsAndTheDialogGrows() {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString text =
            QStringLiteral("آیا از حذف این تراکنش و همه اقساط آن مطمئن هستید؟ این کار بازگشت پذیر نیست.");
        auto *dialog =
            new GlassAlertDialog(QStringLiteral("حذف تراکنش"), text, {new QPushButton(QStringLiteral("تایید"))});
        // The same text needs more lines at 340 than at 1000, so the dialog must ask for more
        // height when it is narrower.
        QVERIFY(dialog->heightForWidth(340) > dialog->heightForWidth(1000));
        GlassModalRoute *route = OverlayHost::of(&window)->openDialog(dialog);
        QVERIFY(processEventsUntil([&] { return route->panel()->height() >= dialog->heightForWidth(340); }, 1000));
        auto *body = qobject_cast<StyledText *>(dialog->contentView());
        QVERIFY(body->layoutLines(body->width()).size() >= 2);
        // The text gets exactly the height its wrapped lines need at its real width, so no line is
        // cut off.
        QCOMPARE(body->height(), body->heightForWidth(body->width()));
        route->dismiss();
    }

    void alertDialogPaddings() {
        auto *ok = new QPushButton(QStringLiteral("باشه"));
        GlassAlertDialog withActions(QStringLiteral("عنوان"), QStringLiteral("متن"), {ok});
        auto *contentBox = withActions.findChild<QWidget *>(QStringLiteral("contentBox"));
        // The order is left, top, right, bottom. The bottom is 0 here because the actions bar
        // brings its own 16 above the buttons; without actions the content box has that 16 itself,
        // as checked further down.
        QCOMPARE(contentBox->layout()->contentsMargins(), QMargins(20, 12, 20, 0));
        // The actions line up with the text at the sides and keep the same margin below.
        const QMargins actions = withActions.actionsBar()->layout()->contentsMargins();
        QCOMPARE(actions.left(), contentBox->layout()->contentsMargins().left());
        QCOMPARE(actions.right(), contentBox->layout()->contentsMargins().right());
        QCOMPARE(actions, QMargins(20, 16, 20, 20));
        QCOMPARE(withActions.findChild<QWidget *>(QStringLiteral("titleBox"))->layout()->contentsMargins(),
                 QMargins(20, 20, 20, 0));
        GlassAlertDialog without(QStringLiteral("عنوان"), QStringLiteral("متن"), {});
        QCOMPARE(without.findChild<QWidget *>(QStringLiteral("contentBox"))->layout()->contentsMargins(),
                 QMargins(20, 12, 20, 16));
        // An empty list of actions makes no bar at all, so callers have to expect a null pointer.
        QVERIFY(!without.actionsBar());
        auto *title = qobject_cast<StyledText *>(without.titleView());
        QCOMPARE(title->textStyle().fontSize, 16.0);
        QCOMPARE(title->effectiveColor().rgba(), QRgb(0xFF0F1B33));
        auto *body = qobject_cast<StyledText *>(without.contentView());
        QCOMPARE(body->textStyle().fontSize, 14.0);
        QCOMPARE(body->textStyle().height, 1.6);
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output is included here, after
// the definition it needs.
TESSARO_TEST(OverlayHostTest)
#include "overlay_host_test.moc"
