#include "app/app_router.h"
#include "features/seller/presentation/screens/seller_shell_screen.h"
#include "shared/navigation/adaptive_nav_shell.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"
#include "support/animation_clock.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Presses counted under "<page's location> <control>".
using FocusPressCounts = QHash<QString, int>;

// A page of the little table below: three buttons one under the other, the first where an
// app bar's back button stands. A page given `ownFocus` hands the keyboard to that button
// itself whenever it shows.
class FocusProbePage : public QWidget {
public:
    FocusProbePage(const QString &location, FocusPressCounts *presses, QString ownFocus = {})
        : m_ownFocus(std::move(ownFocus)) {
        setObjectName(QStringLiteral("screen ") + location);
        auto *column = new QVBoxLayout(this);
        GlassAppBar::Options bar;
        bar.title = GlassAppBar::titleText(QStringLiteral("صفحه ") + location);
        bar.automaticallyImplyLeading = false;
        column->addWidget(new GlassAppBar(bar, this));
        for (const QString &name : {QStringLiteral("top"), QStringLiteral("middle"), QStringLiteral("bottom")}) {
            auto *button = new QPushButton(location + QLatin1Char(' ') + name, this);
            button->setObjectName(name);
            connect(button, &QPushButton::clicked, this,
                    [presses, key = location + QLatin1Char(' ') + name] { ++(*presses)[key]; });
            column->addWidget(button);
        }
        column->addStretch(1);
    }

protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        if (auto *own = m_ownFocus.isEmpty() ? nullptr : findChild<QWidget *>(m_ownFocus))
            own->setFocus(Qt::OtherFocusReason);
    }

private:
    QString m_ownFocus;
};

RouteDefinition focusProbeRoute(const QString &path, PageKind kind, FocusPressCounts *presses,
                                const QString &ownFocus = {}) {
    RouteDefinition r;
    r.path = path;
    r.screen = QStringLiteral("FocusProbePage");
    r.page = kind;
    r.builder = [presses, ownFocus](const RouterState &state, const QVariantMap &) -> QWidget * {
        return new FocusProbePage(state.path, presses, ownFocus);
    };
    return r;
}

// Pages "/a", "/b", "/c" and "/own" (which focuses its own last button), "/old" redirected
// by its route to "/b", and a shell of two branches ("/w/one" with "/w/one/detail" above
// it, and "/w/two") beside a navigation button of its own per branch.
RouteTable focusProbeTable(FocusPressCounts *presses) {
    RouteTable t;
    for (const QString &path : {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")})
        t.add(focusProbeRoute(path, PageKind::App, presses));
    t.add(focusProbeRoute(QStringLiteral("/own"), PageKind::App, presses, QStringLiteral("bottom")));
    RouteDefinition old;
    old.path = QStringLiteral("/old");
    old.redirect = [](const RouterState &) { return std::optional<QString>(QStringLiteral("/b")); };
    t.add(std::move(old));

    ShellRouteDefinition shell;
    shell.screen = QStringLiteral("FocusProbeShell");
    shell.builder = [](NavigationShell *navigation) -> QWidget * {
        auto *screen = new QWidget;
        auto *row = new QHBoxLayout(screen);
        auto *nav = new QVBoxLayout;
        for (int i = 0; i < 2; ++i) {
            auto *item = new QPushButton(QStringLiteral("branch %1").arg(i), screen);
            item->setObjectName(QStringLiteral("nav%1").arg(i));
            QObject::connect(item, &QPushButton::clicked, navigation, [navigation, i] { navigation->goBranch(i); });
            nav->addWidget(item);
        }
        row->addLayout(nav);
        row->addWidget(navigation->branchContainer(), 1);
        return screen;
    };
    RouteDefinition one = focusProbeRoute(QStringLiteral("/w/one"), PageKind::Plain, presses);
    one.children.append(focusProbeRoute(QStringLiteral("detail"), PageKind::App, presses));
    shell.branches = {ShellBranch{{one}},
                      ShellBranch{{focusProbeRoute(QStringLiteral("/w/two"), PageKind::Plain, presses)}}};
    t.addShell(std::move(shell));
    return t;
}

// The global redirect moves "/moved" to "/b".
QCoro::Task<std::optional<QString>> focusProbeRedirect(RouterState state) {
    if (state.path == QStringLiteral("/moved")) co_return QStringLiteral("/b");
    co_return std::nullopt;
}

RoutePage *pageShownBy(const Router &router) {
    for (QWidget *w = router.currentScreen(); w; w = w->parentWidget())
        if (auto *page = qobject_cast<RoutePage *>(w)) return page;
    return nullptr;
}

bool holdsFocus(const QWidget *page) {
    QWidget *focus = QApplication::focusWidget();
    return page && focus && (focus == page || page->isAncestorOf(focus));
}

// Where the keyboard is, for a failure's message.
QByteArray focusPath() {
    QStringList names;
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        const QString name = w->objectName();
        names.prepend(name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name);
    }
    return (names.isEmpty() ? QStringLiteral("nothing") : names.join(QStringLiteral(" > "))).toUtf8();
}

// The router on the little table, its view shown and active.
struct FocusRoutes {
    FocusPressCounts presses;
    std::unique_ptr<Router> router = std::make_unique<Router>(focusProbeTable(&presses));

    FocusRoutes() {
        router->setGlobalRedirect(focusProbeRedirect);
        router->view()->resize(800, 600);
    }

    QWidget *view() const { return router->view(); }
    bool navigate(Router::NavigationKind kind, const QString &location) {
        return awaitTask(router->navigate(kind, location));
    }
    // Goes to the first location and pushes the others; the keyboard is on the middle
    // button of each page before the next one comes.
    bool open(const QStringList &locations, AnimationClock &clock) {
        for (qsizetype i = 0; i < locations.size(); ++i) {
            if (!navigate(i == 0 ? Router::NavigationKind::Go : Router::NavigationKind::Push, locations[i]))
                return false;
            clock.advanceBy(250);
            if (i == 0) {
                view()->show();
                view()->activateWindow();
                if (!QTest::qWaitForWindowActive(view())) return false;
            }
            QWidget *middle = button(locations[i], QStringLiteral("middle"));
            if (!middle) return false;
            middle->setFocus(Qt::TabFocusReason);
            if (QApplication::focusWidget() != middle) return false;
        }
        return true;
    }
    QWidget *button(const QString &location, const QString &name) const {
        auto *screen = view()->findChild<QWidget *>(QStringLiteral("screen ") + location);
        return screen ? screen->findChild<QWidget *>(name) : nullptr;
    }
    // Keys go to whatever holds the keyboard.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(view()->windowHandle(), k, modifiers); }
};

} // namespace

class PageFocusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // After each navigation the keyboard is on the page shown (the page itself, so the first
    // Tab reaches its first control, or where the page put it), never on the page below,
    // which stays in sight under a page fading in, nor on one leaving or hidden; and the
    // page that comes back gets the keyboard where it stood.
    void theKeyboardFollowsThePageShown_data() {
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("ownFocus");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("backTo");
        const int push = int(Router::NavigationKind::Push);
        const int replace = int(Router::NavigationKind::Replace);
        const int go = int(Router::NavigationKind::Go);
        const QStringList a{QStringLiteral("/a")};
        const QStringList one{QStringLiteral("/w/one")};
        QTest::newRow("push") << a << push << "/b"
                              << "/b"
                              << ""
                              << "pop"
                              << "/a";
        QTest::newRow("push a page that takes the keyboard itself") << a << push << "/own"
                                                                    << "/own"
                                                                    << "bottom"
                                                                    << "pop"
                                                                    << "/a";
        QTest::newRow("push onto a branch") << one << push << "/w/one/detail"
                                            << "/w/one/detail"
                                            << ""
                                            << "pop"
                                            << "/w/one";
        QTest::newRow("push over the shell") << one << push << "/a"
                                             << "/a"
                                             << ""
                                             << "pop"
                                             << "/w/one";
        QTest::newRow("replace") << QStringList{"/a", "/b"} << replace << "/c"
                                 << "/c"
                                 << ""
                                 << "pop"
                                 << "/a";
        QTest::newRow("route redirect") << a << push << "/old"
                                        << "/b"
                                        << ""
                                        << "pop"
                                        << "/a";
        QTest::newRow("global redirect") << a << push << "/moved"
                                         << "/b"
                                         << ""
                                         << "pop"
                                         << "/a";
        QTest::newRow("another branch") << one << go << "/w/two"
                                        << "/w/two"
                                        << ""
                                        << "branch"
                                        << "/w/one";
        QTest::newRow("go") << QStringList{"/a", "/b"} << go << "/c"
                            << "/c"
                            << ""
                            << ""
                            << "";
    }
    void theKeyboardFollowsThePageShown() {
        QFETCH(QStringList, opened);
        QFETCH(int, kind);
        QFETCH(QString, location);
        QFETCH(QString, shown);
        QFETCH(QString, ownFocus);
        QFETCH(QString, back);
        QFETCH(QString, backTo);
        AnimationClock clock;
        FocusRoutes f;
        QVERIFY(f.open(opened, clock));
        const QPointer<QWidget> restored = backTo.isEmpty() ? nullptr : f.button(backTo, QStringLiteral("middle"));

        clock.restartTimeline();
        QVERIFY(f.navigate(Router::NavigationKind(kind), location));
        QCOMPARE(f.router->currentLocation(), shown);
        const QPointer<RoutePage> page = pageShownBy(*f.router);
        QVERIFY(page);
        // The page fades in over the one before, which is still in sight.
        QVERIFY2(holdsFocus(page), focusPath());
        if (!ownFocus.isEmpty()) QCOMPARE(QApplication::focusWidget(), f.button(shown, ownFocus));
        // A space or Enter typed now presses nothing but what the page shown holds.
        f.key(Qt::Key_Space);
        f.key(Qt::Key_Return);
        for (auto it = f.presses.cbegin(); it != f.presses.cend(); ++it)
            QVERIFY2(it.key().startsWith(shown + QLatin1Char(' ')), qPrintable(it.key()));
        QCOMPARE(f.router->currentLocation(), shown);
        clock.advanceBy(250);
        QVERIFY2(holdsFocus(page), focusPath());
        if (ownFocus.isEmpty()) {
            // The page holding the keyboard itself is heard by its title.
            QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
            QVERIFY(heard);
            QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("صفحه ") + shown);
            QVERIFY(f.presses.isEmpty());
            f.key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), f.button(shown, QStringLiteral("top")));
        }
        if (back.isEmpty()) return;

        // Back where it was: the keyboard is where it stood, while the page on top leaves too.
        clock.restartTimeline();
        if (back == QStringLiteral("pop"))
            QVERIFY(f.router->pop());
        else
            f.router->currentShell()->goBranch(0);
        QVERIFY(processEventsUntil([&] { return f.router->currentLocation() == backTo; }));
        QVERIFY(restored);
        QVERIFY2(QApplication::focusWidget() == restored, focusPath());
        clock.advanceBy(250);
        QVERIFY2(QApplication::focusWidget() == restored, focusPath());
    }

    // A sheet open while a navigation comes (a notice's link, a sign-out) keeps the keyboard;
    // once it closes, the keyboard goes to the page then shown, not to the page it was
    // opened over, which is hidden or still fading out under the new one.
    void aSheetOpenOverANavigationHandsTheKeyboardToThePageShown_data() {
        QTest::addColumn<bool>("fadeEnds");
        QTest::newRow("closed while the page fades in") << false;
        QTest::newRow("closed later") << true;
    }
    void aSheetOpenOverANavigationHandsTheKeyboardToThePageShown() {
        QFETCH(bool, fadeEnds);
        AnimationClock clock;
        FocusRoutes f;
        QVERIFY(f.open({QStringLiteral("/a")}, clock));
        auto *content = new QPushButton(QStringLiteral("sheet"));
        GlassModalRoute *sheet = OverlayHost::of(f.view())->openSheet(content);
        content->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), content);

        clock.restartTimeline();
        QVERIFY(f.navigate(Router::NavigationKind::Push, QStringLiteral("/b")));
        QCOMPARE(QApplication::focusWidget(), content);
        if (fadeEnds) clock.advanceBy(250);
        sheet->dismiss();
        const QPointer<RoutePage> page = pageShownBy(*f.router);
        QVERIFY2(holdsFocus(page), focusPath());
        f.key(Qt::Key_Space);
        f.key(Qt::Key_Return);
        QVERIFY(f.presses.isEmpty());
        clock.advanceBy(250);
        QVERIFY2(holdsFocus(page), focusPath());
    }

    // The seller's workspace: its sidebar takes the keyboard when it first shows (for its
    // shortcuts), but the page shown gets it, and keeps it through a branch change by
    // shortcut, a page pushed and popped, and the shell changing form with the window's width.
    void theSellersWorkspaceLeavesTheKeyboardOnThePageShown() {
        AnimationClock clock;
        std::unique_ptr<Router> router = createAppRouter();
        QWidget *view = router->view();
        view->resize(1280, 800);
        view->show();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        QVERIFY(awaitTask(router->navigate(Router::NavigationKind::Go, QStringLiteral("/seller/home"))));
        auto *shell = view->findChild<SellerShellScreen *>();
        QVERIFY(shell);
        AdaptiveNavShell *nav = shell->navShell();
        QVERIFY(processEventsUntil([&] { return nav->isDesktop(); }));
        QVERIFY2(holdsFocus(pageShownBy(*router)), focusPath());
        // A page that takes the keyboard itself is heard by its title, not as a nameless pane.
        const auto heard = [] {
            QAccessibleInterface *focus = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
            return focus ? focus->text(QAccessible::Name) : QString();
        };
        QCOMPARE(heard(), QStringLiteral("خانه"));

        const auto key = [view](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(view->windowHandle(), k, modifiers);
        };
        key(Qt::Key_2, Qt::ControlModifier);
        QVERIFY(processEventsUntil([&] { return router->currentLocation() == QStringLiteral("/seller/contacts"); }));
        const QPointer<RoutePage> contacts = pageShownBy(*router);
        QVERIFY2(holdsFocus(contacts), focusPath());
        QCOMPARE(heard(), QStringLiteral("مشتریان"));
        const QList<QWidget *> stops = KitAccessibility::focusOrder(contacts);
        QVERIFY(!stops.isEmpty());
        key(Qt::Key_Tab);
        const QPointer<QWidget> first = QApplication::focusWidget();
        QVERIFY2(first == stops.first(), focusPath());

        QVERIFY(awaitTask(router->navigate(Router::NavigationKind::Push, QStringLiteral("/seller/contacts/h1"))));
        QVERIFY2(holdsFocus(pageShownBy(*router)), focusPath());
        // A page without a title of its own (the customer, not found here) is heard by its section.
        QCOMPARE(heard(), QStringLiteral("مشتریان"));
        clock.advanceBy(250);
        QVERIFY(router->pop());
        QVERIFY2(QApplication::focusWidget() == first, focusPath());
        clock.advanceBy(250);

        // Narrower, the sidebar folds, then gives way to the bottom bar while the page takes its
        // narrow form: the keyboard stays on the same control of the page (the narrow form's
        // own), and is back on the first one in the wide form.
        const QString name = first->objectName();
        for (const int width : {1000, 700, 1280}) {
            view->resize(width, 800);
            QVERIFY(processEventsUntil([&] { return nav->isDesktop() == (width >= 840); }));
            QVERIFY2(holdsFocus(contacts), focusPath());
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
        QCOMPARE(QApplication::focusWidget(), first.data());
    }
};

TESSARO_TEST(PageFocusTest)
#include "page_focus_test.moc"
