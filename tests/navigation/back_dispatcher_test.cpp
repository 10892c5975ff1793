/*
 * Checks where a back request leads from various pages, and when the app bars show a back button.
 * init builds a new router and dispatcher for every test and data row; a test then navigates with
 * go, sends a back request through invokeCallback and reads the resulting location, root depth and
 * count of exit questions. The dispatcher learns the role from m_role and reports an exit by
 * raising m_exits, so a test steers it through one and observes it through the other. The later
 * tests call AppBackButton directly and leave the dispatcher idle.
 */
#include "app/app_router.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/app_back_dispatcher.h"
#include "shared/navigation/nav_texts.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/styled_text.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

namespace {

// Runs the event loop until the navigation's task ends and hands back its result, so a caller can
// wrap it in QVERIFY and read the location straight afterwards.
bool go(Router &router, const QString &location) {
    return QCoro::waitFor(router.navigate(Router::NavigationKind::Go, location));
}

// The exit questions open as glass dialogs over the router's window.
int openExitDialogs(QWidget *view) {
    int n = 0;
    // Counts by content type and visibility, so another glass dialog, such as the plain QWidget
    // one in openGlassDialogClosesFirst, leaves the count at 0.
    for (GlassModalRoute *route : OverlayHost::of(view)->routes())
        if (qobject_cast<ExitConfirmDialog *>(route->content()) && route->isVisible()) ++n;
    return n;
}

} // namespace

class BackDispatcherTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> m_clock; // holds the splash's timer still
    // Declared before m_back, which is built on this router's raw pointer: the router has to
    // outlive the dispatcher, and members are destroyed in reverse order.
    std::unique_ptr<Router> m_router;
    std::unique_ptr<AppBackDispatcher> m_back;
    std::optional<QString> m_role;
    int m_exits = 0;

    // Waits for the whole back request, so it suits requests that finish by themselves; where a
    // question has to be answered first, the tests keep the task and await it later. A failing
    // QVERIFY returns from this helper alone, and the calling test goes on with the failure
    // recorded.
    void back() { QVERIFY(QCoro::waitFor(m_back->invokeCallback())); }

private Q_SLOTS:
    void init() {
        PageStackView::setAnimationsEnabled(false);
        m_clock = std::make_unique<ManualClock>();
        m_router = createAppRouter();
        m_router->view()->resize(1000, 700);
        m_router->view()->show();
        m_back = std::make_unique<AppBackDispatcher>(m_router.get());
        m_role.reset();
        m_exits = 0;
        // Read through the captured fixture at call time, so a test may set m_role after init has
        // run.
        m_back->setActiveRoleSource([this] { return m_role; });
        m_back->setExitHandler([this] { ++m_exits; });
    }

    void cleanup() {
        // The dispatcher goes before the router it points to, and the clock goes last because it
        // was in place before the router was created.
        m_back.reset();
        // Removes the static factory that installAsAppBarLeading may have set, or bars built by
        // later tests would still get a back button.
        GlassAppBar::setAutomaticLeadingFactory({});
        m_router.reset();
        m_clock.reset();
        PageStackView::setAnimationsEnabled(true);
    }

    // Each row is one step back, with no role set. The target is compared as a whole location,
    // query included: from /role-selection the answer must be /login?signup=1, while
    // /otp?phone=0912 must lose its query and give plain /login.
    void followsTheSignInChain_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("otp") << "/otp?phone=0912"
                             << "/login";
        QTest::newRow("login") << "/login"
                               << "/landing";
        QTest::newRow("role selection") << "/role-selection"
                                        << "/login?signup=1";
        QTest::newRow("profile setup") << "/profile-setup"
                                       << "/role-selection";
    }

    void followsTheSignInChain() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QVERIFY(go(*m_router, from));
        back();
        QVERIFY(processEventsUntil([&] { return m_router->currentLocation() == to; }));
        QCOMPARE(openExitDialogs(m_router->view()), 0);
    }

    void otherPagesReturnToTheRoleHome_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("to");
        QTest::newRow("buyer account") << "/settings/terms"
                                       << "buyer"
                                       << "/buyer/home";
        QTest::newRow("no account") << "/settings/terms"
                                    << ""
                                    << "/landing";
        // This row and the next start from the same path: with the seller role back leads to
        // /seller/home, without a role to /buyer/home. So an active role outranks the path, and
        // the path decides when there is none.
        QTest::newRow("seller path wins") << "/buyer/sellers"
                                          << "seller"
                                          << "/seller/home";
        QTest::newRow("buyer path") << "/buyer/sellers"
                                    << ""
                                    << "/buyer/home";
    }

    void otherPagesReturnToTheRoleHome() {
        QFETCH(QString, from);
        QFETCH(QString, role);
        QFETCH(QString, to);
        // An empty column leaves the optional unset; assigning it would make an empty string the
        // active role.
        if (!role.isEmpty()) m_role = role;
        QVERIFY(go(*m_router, from));
        back();
        QVERIFY(processEventsUntil([&] { return m_router->currentLocation() == to; }));
    }

    void pushedPageClosesFirst() {
        QVERIFY(go(*m_router, QStringLiteral("/seller/home")));
        QVERIFY(
            QCoro::waitFor(m_router->navigate(Router::NavigationKind::Push, QStringLiteral("/seller/transaction/5"))));
        back();
        // Compared at once, without processing further events: the pop must be complete when the
        // request's task ends. The root depth falls from 2 to 1.
        QCOMPARE(m_router->currentLocation(), QStringLiteral("/seller/home"));
        QCOMPARE(m_router->rootDepth(), 1);
        QCOMPARE(openExitDialogs(m_router->view()), 0);
    }

    void openGlassDialogClosesFirst() {
        QVERIFY(go(*m_router, QStringLiteral("/seller/home")));
        QVERIFY(
            QCoro::waitFor(m_router->navigate(Router::NavigationKind::Push, QStringLiteral("/seller/transaction/5"))));
        auto shown = showGlassDialog(m_router->view(), new QWidget);
        OverlayHost *host = OverlayHost::of(m_router->view());
        QVERIFY(host->topRoute());
        back();
        // The task of a dialog closed by back yields no result. One request takes off one layer,
        // so the pushed page stays and the root depth is still 2.
        QVERIFY(QCoro::waitFor(shown) == std::nullopt);
        QVERIFY(!host->topRoute());
        QCOMPARE(m_router->currentLocation(), QStringLiteral("/seller/transaction/5"));
        QCOMPARE(m_router->rootDepth(), 2);
        QCOMPARE(openExitDialogs(m_router->view()), 0);
    }

    void roleHomeAsksOnceToLeave() {
        m_role = QStringLiteral("seller");
        QVERIFY(go(*m_router, QStringLiteral("/seller/home")));
        // Kept instead of awaited, because the question must still be answered; it is awaited
        // after the click below.
        auto first = m_back->invokeCallback();
        QVERIFY(processEventsUntil([&] { return openExitDialogs(m_router->view()) == 1; }));
        QVERIFY(m_back->isExitDialogOpen());
        back(); // a second request while the question is shown changes nothing
        QCOMPARE(openExitDialogs(m_router->view()), 1);
        m_back->exitDialog()->stayButton()->click();
        QVERIFY(QCoro::waitFor(first));
        QVERIFY(!m_back->isExitDialogOpen());
        QCOMPARE(m_exits, 0);
        QCOMPARE(m_router->currentLocation(), QStringLiteral("/seller/home"));

        auto second = m_back->invokeCallback();
        QVERIFY(processEventsUntil([&] { return openExitDialogs(m_router->view()) == 1; }));
        m_back->exitDialog()->exitButton()->click();
        QVERIFY(QCoro::waitFor(second));
        QCOMPARE(m_exits, 1);
    }

    void landingAndSplashAskToLeave_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("landing") << "/landing";
        QTest::newRow("splash") << "/";
    }

    void landingAndSplashAskToLeave() {
        QFETCH(QString, location);
        QVERIFY(go(*m_router, location));
        auto task = m_back->invokeCallback();
        QVERIFY(processEventsUntil([&] { return openExitDialogs(m_router->view()) == 1; }));
        m_back->exitDialog()->route()->dismiss(); // dismissed counts as staying
        QVERIFY(QCoro::waitFor(task));
        QCOMPARE(m_exits, 0);
        QVERIFY(!m_back->isExitDialogOpen());
    }

    // ---- the back button of the app bars ----

    void showsAndLeadsBackWithNothingToPop_data() {
        // target is where goBack leads, checked in the rows with shown false as well. The
        // from=seller query changes the target from /settings to /seller/settings.
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("target");
        QTest::newRow("settings sub-page of a seller")
            << "/settings/notifications?from=seller" << true << "/seller/settings";
        QTest::newRow("settings sub-page") << "/settings/notifications" << true << "/settings";
        QTest::newRow("settings itself") << "/settings" << false << "/";
        QTest::newRow("seller page") << "/seller/contacts" << false << "/seller/home";
        QTest::newRow("buyer page") << "/buyer/sellers" << false << "/buyer/home";
        QTest::newRow("any other page") << "/landing" << false << "/";
    }
    void showsAndLeadsBackWithNothingToPop() {
        QFETCH(QString, location);
        QFETCH(bool, shown);
        QFETCH(QString, target);
        QVERIFY(go(*m_router, location));
        // Go leaves a single page here, so goBack has nothing to pop and must navigate to a
        // location that fits the current one.
        QVERIFY(!m_router->canPop());
        QCOMPARE(AppBackButton::shouldShow(m_router->currentScreen()), shown);
        AppBackButton::goBack(m_router->currentScreen());
        QVERIFY(processEventsUntil([&] { return m_router->currentLocation() == target; }));
    }

    void aPushedPageShowsItAndACoveredPageHidesIt() {
        QVERIFY(go(*m_router, QStringLiteral("/seller/home")));
        QPointer<QWidget> home = m_router->currentScreen();
        QVERIFY(!AppBackButton::shouldShow(home));
        QVERIFY(
            QCoro::waitFor(m_router->navigate(Router::NavigationKind::Push, QStringLiteral("/seller/transaction/5"))));
        QVERIFY(AppBackButton::shouldShow(m_router->currentScreen()));
        QVERIFY(home);
        QVERIFY(!AppBackButton::shouldShow(home));
        // A button takes no room once its page is covered, and shows again when the page
        // on top is popped by its own button.
        auto *first = new AppBackButton({}, m_router->currentScreen());
        first->show();
        QCOMPARE(first->sizeHint(), QSize(48, 48));
        QCOMPARE(first->toolTip(), NavTexts::back);
        QCOMPARE(first->accessibleName(), NavTexts::back);
        QVERIFY(
            QCoro::waitFor(m_router->navigate(Router::NavigationKind::Push, QStringLiteral("/seller/transaction/6"))));
        QCOMPARE(first->sizeHint(), QSize(0, 0));
        QCOMPARE(first->focusPolicy(), Qt::NoFocus);
        auto *top = new AppBackButton({}, m_router->currentScreen());
        top->show();
        QTest::mouseClick(top, Qt::LeftButton);
        QVERIFY(
            processEventsUntil([&] { return m_router->currentLocation() == QStringLiteral("/seller/transaction/5"); }));
        QCOMPARE(first->sizeHint(), QSize(48, 48));
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(processEventsUntil([&] { return m_router->currentLocation() == QStringLiteral("/seller/home"); }));
    }

    void aBarWithoutLeadingShowsTheButtonOnlyWhenItCanGoBack() {
        AppBackButton::installAsAppBarLeading();
        QVERIFY(go(*m_router, QStringLiteral("/settings/notifications")));
        // No leading is set in the options, so whatever bar->leading() returns was supplied by the
        // installed factory.
        GlassAppBar::Options options;
        options.title = GlassAppBar::titleText(QStringLiteral("اعلانها"));
        auto *bar = new GlassAppBar(options, m_router->currentScreen());
        bar->show();
        QVERIFY(qobject_cast<AppBackButton *>(bar->leading()));
        QVERIFY(go(*m_router, QStringLiteral("/settings")));
        options.title = GlassAppBar::titleText(QStringLiteral("تنظیمات"));
        auto *plain = new GlassAppBar(options, m_router->currentScreen());
        plain->show();
        QVERIFY(!plain->leading());
    }
};

TESSARO_TEST(BackDispatcherTest)
#include "back_dispatcher_test.moc"
