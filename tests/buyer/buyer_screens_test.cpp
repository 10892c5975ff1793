#include "buyer_kit.h"

#include "accessibility/accessibility_probe.h"

#include "app/app_router.h"
#include "core/account/account_manager.h"
#include "core/auth/session_checker.h"
#include "core/network/dio_client.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/interceptors/error_handler.h"
#include "core/sync/page_sync.h"
#include "core/utils/number_format.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/screens/buyer_home_screen.h"
#include "features/buyer/presentation/screens/buyer_installments_screen.h"
#include "features/buyer/presentation/screens/buyer_shell_screen.h"
#include "features/buyer/presentation/widgets/buyer_installment_list_tile.h"
#include "features/seller/presentation/widgets/duty_installment_tile.h"
#include "shared/navigation/adaptive_nav_shell.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/widgets/desktop_dashboard_summary.h"
#include "shared/widgets/home_header.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"
#include "support/account_store_fixture.h"
#include "support/animation_clock.h"
#include "support/expiring_token.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>

using namespace buyertest;

namespace {

// 11:30 in Tehran on 20 March, so an installment due at this instant counts as today's.
const QString kBuyerScreensToday = QStringLiteral("2024-03-20T08:00:00Z");

// Takes the place of the home's session check and passes at once, so the boot is not held up by
// it.
QCoro::Task<bool> sessionHolds() { co_return true; }

// Returns the first child of that type and name that is visible within `root`, or null. Hidden
// children are passed over, because a page can hold widgets that its present form does not show. A
// null name matches every child of type W.
template<typename W = QWidget>
W *shown(QWidget *root, const QString &name) {
    for (W *w : root->findChildren<W *>(name))
        if (w->isVisibleTo(root)) return w;
    return nullptr;
}

// The application's token stage on a client: a 401 renews the token once through the refresh
// route and repeats the request; a forced sign-out goes where `navigate` says.
struct HomeTokenStage {
    // The interceptor gets a client of its own, on which no interceptors are set here, and the
    // fixture's client for repeating requests. On the fixture's client the token stage comes first
    // and the error handler second.
    HomeTokenStage(StandInServer &server, const std::shared_ptr<HttpClient> &client,
                   std::function<void(const QString &)> navigate) {
        auto auth = std::make_shared<AuthInterceptor>(
            std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())));
        auth->setRetryClient(client);
        client->setInterceptors({auth, std::make_shared<ErrorHandlerInterceptor>()});
        AuthInterceptor::setLoginNavigator(std::move(navigate));
    }
    // The navigator is static while its callback refers to objects of one test, so it is cleared
    // here. Declare the stage after those objects, so that it is destroyed before them.
    ~HomeTokenStage() { AuthInterceptor::setLoginNavigator({}); }
    // A copy would clear the navigator at its own end, while the first stage was still in use.
    HomeTokenStage(const HomeTokenStage &) = delete;
    HomeTokenStage &operator=(const HomeTokenStage &) = delete;
};

// The home screen over a BuyerKit. Put the data in the kit before open(), and look widgets up only
// after showsData() has returned true.
struct HomeFixture : BuyerKit {
    std::unique_ptr<BuyerHomeScreen> screen;
    QStringList opened;

    ~HomeFixture() {
        // The boot load works for the screen, so it is given time to finish before the screen is
        // deleted. A test that never called open() has no screen to wait for.
        if (screen) processEventsUntil([this] { return screen->bootLoadDone(); });
        screen.reset();
    }
    void open(int width) {
        BuyerHomeScreen::Options o;
        o.sessionCheck = sessionHolds;
        // Navigation is only recorded, so a click leaves the home in place and the test can
        // compare the location it asked for.
        o.navigate = [this](const QString &location, bool) { opened.append(location); };
        screen = std::make_unique<BuyerHomeScreen>(&container, o);
        screen->resize(width, 900);
        screen->show();
    }
    // The data is on screen and the wallet's balance, which comes on its own and builds the page
    // again, is in it: widgets found after this stay.
    bool showsData() {
        // The wait looks for this exact formatted text, so it follows whatever `walletToman` a
        // test has set.
        const QString balance = formatCoinsFromToman(walletToman);
        return processEventsUntil([this, &balance] {
            return screen->bootLoadDone() && screen->shownState() == QLatin1String("data") &&
                   KitAccessibility::visibleText(screen.get()).contains(balance);
        });
    }
    TessaroQuickTile *tile(const char *key) const { return shown<TessaroQuickTile>(screen.get(), QLatin1String(key)); }
    // Applies the same visibility rule as shown(), so a card that exists but is hidden is not
    // counted.
    int countShown(const QString &name) const {
        int n = 0;
        for (QWidget *w : screen->findChildren<QWidget *>(name))
            if (w->isVisibleTo(screen.get())) ++n;
        return n;
    }
    // `count` installments of seller "S" due today, one transaction each.
    void dueToday(int count) {
        // Replaces the relations but appends to the ledger, so a test that wants another relation
        // has to set it after this call.
        relations = QJsonArray{sellerRelation(QStringLiteral("S"))};
        for (int i = 1; i <= count; ++i)
            ledger.append(sale(i, QStringLiteral("S"), QJsonArray{installment(1, 100000, kBuyerScreensToday)}));
    }
};

} // namespace

// The buyer's shell and home.
class BuyerHomeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { PageStackView::setAnimationsEnabled(false); }
    void cleanup() { PageStackView::setAnimationsEnabled(true); }

    void layoutFollowsTheWidth_data() {
        // One width on each side of the first limit and one on the second: 839 is narrow, 840 has
        // the side navigation, 1200 is the desktop form.
        QTest::addColumn<int>("width");
        QTest::newRow("839") << 839;
        QTest::newRow("840") << 840;
        QTest::newRow("1200") << 1200;
    }
    void layoutFollowsTheWidth() {
        QFETCH(int, width);
        HomeFixture f;
        f.dueToday(1);
        f.open(width);
        QVERIFY(f.showsData());
        const bool narrow = width < 840;
        QCOMPARE(f.screen->form(), narrow ? BuyerHomeScreen::narrow
                                          : (width < 1200 ? BuyerHomeScreen::sideNav : BuyerHomeScreen::desktop));
        QCOMPARE(shown(f.screen.get(), QStringLiteral("homeHero")) != nullptr, narrow);
        QCOMPARE(shown(f.screen.get(), QStringLiteral("homeWallet")) != nullptr, narrow);
        QCOMPARE(shown(f.screen.get(), QStringLiteral("homeDeclarePayment")) != nullptr, narrow);
        QCOMPARE(shown<DesktopDashboardSummary>(f.screen.get(), QStringLiteral("homeSummary")) != nullptr, !narrow);
        QCOMPARE(shown<HomeHeaderPrimaryButton>(f.screen.get(), QString()) != nullptr, !narrow);
        // The content changes at 1200, not at 840: at 840 the summary and the header's button
        // already stand with the mobile content.
        QCOMPARE(shown(f.screen.get(), QStringLiteral("homeDesktopContent")) != nullptr, width >= 1200);
        QCOMPARE(shown(f.screen.get(), QStringLiteral("homeMobileContent")) != nullptr, width < 1200);
    }

    // At a phone's width the section's long title wraps whole beside its count and action.
    void theSectionTitleWrapsAtAPhonesWidth() {
        HomeFixture f;
        f.dueToday(1);
        f.open(390);
        QVERIFY(f.showsData());
        QWidget *header = nullptr;
        StyledText *title = nullptr;
        QVERIFY(processEventsUntil([&] {
            // Looked up anew on each turn, because a page that is built again would leave an
            // earlier pointer behind.
            header = shown(f.screen.get(), QStringLiteral("homePriorityHeader"));
            title = header ? shown<StyledText>(header, QStringLiteral("homePriorityHeader-title")) : nullptr;
            return title != nullptr;
        }));
        QCOMPARE(title->text(), BuyerTexts::priorityInstallments);
        QVERIFY(!title->isElided());
        // Too long for one line beside the count and the action: it takes a second one.
        QVERIFY(title->height() >= title->heightForWidth(title->width()));
        // At an unlimited width the label needs one line, so a height above that one proves the
        // wrap.
        QVERIFY(title->height() > title->heightForWidth(QWIDGETSIZE_MAX));
        const QList<QWidget *> parts{title, shown(header, QStringLiteral("homePriorityHeader-count")),
                                     shown(header, QStringLiteral("homePriorityHeader-action"))};
        // geometry() is in the parent's coordinates, so the comparison with header->rect() takes
        // the parts as direct children of the header. A part that was not found is null and fails
        // before it is used.
        for (QWidget *part : parts) {
            QVERIFY(part);
            QVERIFY2(header->rect().contains(part->geometry()), qPrintable(part->objectName()));
        }
        // Checks each pair for overlap, leaving out a part against itself.
        for (QWidget *a : parts)
            for (QWidget *b : parts) QVERIFY(a == b || !a->geometry().intersects(b->geometry()));
    }

    // The section is cut to three cards, while its pill and the tile for today count all five.
    // Both counts are written in Persian digits.
    void fiveDueTodayShowThreeUnderTheCount() {
        HomeFixture f;
        f.dueToday(5);
        f.open(600);
        QVERIFY(f.showsData());
        QVERIFY(processEventsUntil([&] { return f.countShown(QStringLiteral("homeInstallment")) == 3; }));
        auto *count = shown<TessaroStatusPill>(f.screen.get(), QStringLiteral("homePriorityHeader-count"));
        QVERIFY(count);
        QCOMPARE(count->labelText()->text(), QStringLiteral("۵"));
        QCOMPARE(f.tile("tile-today")->valueText()->text(), QStringLiteral("۵"));
        // "مشاهده همه" of the section opens the due installments.
        shown<QAbstractButton>(f.screen.get(), QStringLiteral("homePriorityHeader-action"))->click();
        QCOMPARE(f.opened.last(), QStringLiteral("/buyer/duty-installments"));
    }

    // A priority card is titled with its seller's name (the relation's, when no contact row holds
    // one) and tells an assistive technology everything it shows: the amount and the status too.
    void priorityCardNamesTheSellerAndReadsWhole() {
        HomeFixture f;
        f.dueToday(1);
        // Set after dueToday(), which puts a relation with the default name in place.
        f.relations = QJsonArray{sellerRelation(QStringLiteral("S"), QStringLiteral("فروشگاه مهر"))};
        f.open(600);
        QVERIFY(f.showsData());
        QVERIFY(processEventsUntil([&] { return f.countShown(QStringLiteral("homeInstallment")) == 1; }));
        QWidget *card = shown(f.screen.get(), QStringLiteral("homeInstallment"));
        QVERIFY(KitAccessibility::visibleText(card).contains(QStringLiteral("فروشگاه مهر")));
        QString heard;
        // Gathers the name and description of each accessible node of the card; the loop at the
        // end then looks for each visible text of the card in it.
        probe::walk(probe::of(card), [&](QAccessibleInterface *node, const QString &) {
            heard += probe::name(node) + QLatin1Char('\n') + probe::description(node) + QLatin1Char('\n');
        });
        // The card's press target announces the seller, the amount and the status in its name.
        const QList<QAccessibleInterface *> targets = probe::pressable(card);
        // The whole card is one press target, so its name alone has to carry the seller, the
        // amount and the status.
        QCOMPARE(targets.size(), 1);
        const QString announced = probe::name(targets.first());
        QVERIFY2(announced.startsWith(QStringLiteral("فروشگاه مهر")), qPrintable(announced));
        QVERIFY2(announced.contains(BuyerTexts::statusPending), qPrintable(announced));
        QVERIFY2(announced.contains(QStringLiteral("تومان")), qPrintable(announced));
        for (StyledText *text : card->findChildren<StyledText *>()) {
            if (!text->isVisibleTo(card) || text->text().trimmed().isEmpty()) continue;
            QVERIFY2(heard.contains(text->text().trimmed()), qPrintable(text->text() + QStringLiteral(" | ") + heard));
        }
    }

    // With a relation but no sale, the sellers' tile reads 1 while today's reads 0, so the zero is
    // a loaded count and not a page that failed to fill.
    void nothingDueShowsZeroAndTheEmptyWeek() {
        HomeFixture f;
        f.relations = QJsonArray{sellerRelation(QStringLiteral("S"))};
        f.open(600);
        QVERIFY(f.showsData());
        QVERIFY(!shown(f.screen.get(), QStringLiteral("homePriorityHeader")));
        QCOMPARE(f.tile("tile-today")->valueText()->text(), QStringLiteral("۰"));
        QCOMPARE(f.tile("tile-sellers")->valueText()->text(), QStringLiteral("۱"));
        QVERIFY(KitAccessibility::visibleText(f.screen.get()).contains(BuyerTexts::noUpcoming));
    }

    // Both shortcuts must start the refresh. F5 is proved by a new balance request, Ctrl+R by the
    // refreshing flag directly after the key.
    void f5RunsTheRefresh() {
        HomeFixture f;
        f.open(900);
        QVERIFY(f.showsData());
        f.screen->activateWindow();
        f.screen->setFocus();
        const int before = f.requestsTo(kWalletPath);
        QTest::keyClick(f.screen.get(), Qt::Key_F5);
        QVERIFY(processEventsUntil([&] { return f.requestsTo(kWalletPath) > before; }));
        // The first refresh has to end before Ctrl+R is pressed, or its flag would still be set
        // and the next check would prove nothing.
        QVERIFY(processEventsUntil([&] { return !f.screen->pullToRefresh()->isRefreshing(); }));
        QTest::keyClick(f.screen.get(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(f.screen->pullToRefresh()->isRefreshing());
        QVERIFY(processEventsUntil([&] { return !f.screen->pullToRefresh()->isRefreshing(); }));
    }

    // The buyer's access token expired and the API refuses it on every read. A renewal that
    // cannot be done (a 503, a lost answer) refuses nothing: the home shows it cannot reach
    // the server, and the buyer stays signed in with his tokens. Only the API's refusal of the
    // refresh ends the session, through the token stage.
    void anExpiredTokenThatCannotBeRenewedEndsNothing_data() {
        QTest::addColumn<QString>("refresh"); // "503", "lost", "refused"
        QTest::newRow("refresh answers 503") << QStringLiteral("503");
        QTest::newRow("refresh answer lost") << QStringLiteral("lost");
        QTest::newRow("refresh refused") << QStringLiteral("refused");
    }
    void anExpiredTokenThatCannotBeRenewedEndsNothing() {
        QFETCH(QString, refresh);
        // AccountManager is one shared instance, so the store fixture is declared before its first
        // use and outlives everything else in the test.
        AccountStoreFixture accounts;
        AccountManager &manager = AccountManager::instance();
        const QString buyer = QStringLiteral("B");
        awaitTask(manager.addAccount(QStringLiteral("خریدار"), buyer, QStringLiteral("2233"), QStringLiteral("buyer")));
        awaitTask(manager.saveTokens(buyer, QStringLiteral("buyer-access"), QStringLiteral("buyer-r")));
        HomeFixture f;
        // One hour before the fixture's clock. That clock exists only once the kit does, so the
        // expired token replaces the first one here.
        const QString expired = accessTokenExpiringAt(f.clock.nowUtc().addSecs(-3600));
        awaitTask(manager.saveTokens(buyer, expired, QStringLiteral("buyer-r")));
        QStringList forcedSignIns;
        HomeTokenStage tokens(f.server, f.client, [&forcedSignIns](const QString &to) { forcedSignIns << to; });
        f.server.injectFault(ServerFault::unauthorized, "GET");
        const QString refreshPath = AuthInterceptor::refreshPath;
        if (refresh == QLatin1String("503")) {
            f.server.injectFault(ServerFault::serviceUnavailable, "POST", refreshPath);
        } else if (refresh == QLatin1String("lost")) {
            // The route has a good answer, but the connection closes before it is sent: the
            // renewal reaches the server and the new token never reaches the buyer.
            f.server.on("POST", refreshPath,
                        ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("new")}}));
            f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", refreshPath);
        } else {
            f.server.on(
                "POST", refreshPath,
                ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("revoked")}}, 401));
        }
        f.dueToday(1);
        f.open(600);
        const bool refused = refresh == QLatin1String("refused");
        // Here the session does end: one forced sign-in however many reads were refused, then no
        // active account and no stored access token. What follows this branch applies to the two
        // outcomes that keep the session.
        if (refused) {
            QVERIFY(processEventsUntil([&] { return !forcedSignIns.isEmpty(); }));
            QCOMPARE(forcedSignIns, QStringList{QStringLiteral("/login")});
            QVERIFY(processEventsUntil([&] { return !manager.activeAccountId(); }));
            QVERIFY(!awaitTask(manager.accessToken(buyer)));
            return;
        }
        QVERIFY(processEventsUntil(
            [&] { return f.screen->bootLoadDone() && f.screen->shownState() == QLatin1String("error"); }));
        QVERIFY(KitAccessibility::visibleText(f.screen.get()).contains(BuyerTexts::connectionError));
        // Proves that a renewal was tried; otherwise the session could have lasted simply because
        // nothing asked for a new token.
        QVERIFY(f.server.countOf(refreshPath) > 0);
        // The next checks are about things that must not happen, so calls still under way get
        // their chance to do them first.
        f.settleCalls();
        QVERIFY(forcedSignIns.isEmpty());
        QVERIFY(!f.opened.contains(QStringLiteral("/login")));
        QCOMPARE(manager.activeAccountId(), std::optional<QString>(buyer));
        QVERIFY(manager.activeAccount() && manager.activeAccount()->isLoggedIn);
        // The stored pair is untouched, still the expired access token and the old refresh token,
        // so a later attempt has what it needs to renew.
        QCOMPARE(awaitTask(manager.accessToken(buyer)), std::optional<QString>(expired));
        QCOMPARE(awaitTask(manager.refreshToken(buyer)), std::optional<QString>(QStringLiteral("buyer-r")));
    }

    // A session the API refuses (its refresh refused after a 401 on the home's read) ends on
    // the real sign-in page, and the sign-in page signs every local account out: the seller
    // stored beside the buyer as well.
    void aRefusedSessionEndsOnTheSignInPageWithEveryAccountSignedOut() {
        AccountStoreFixture accounts;
        AccountManager &manager = AccountManager::instance();
        awaitTask(manager.addAccount(QStringLiteral("فروشنده"), QStringLiteral("S1"), QStringLiteral("4567"),
                                     QStringLiteral("seller")));
        awaitTask(
            manager.saveTokens(QStringLiteral("S1"), QStringLiteral("seller-access"), QStringLiteral("seller-r")));
        awaitTask(manager.addAccount(QStringLiteral("خریدار"), QStringLiteral("B"), QStringLiteral("2233"),
                                     QStringLiteral("buyer")));
        awaitTask(manager.saveTokens(QStringLiteral("B"), QStringLiteral("buyer-access"), QStringLiteral("buyer-r")));
        HomeFixture f;
        // Only the ledger's read is refused here; together with the refused refresh below, that is
        // enough to end the session.
        f.server.on("GET", kLedgerPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("expired")}}, 401));
        f.server.on("POST", AuthInterceptor::refreshPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("revoked")}}, 401));
        ProviderContainer *container = &f.container;
        // Two routes are enough: the real home and the real sign-in page, both over the kit's
        // container, so that the forced sign-in lands on a working page.
        RouteTable table;
        RouteDefinition home;
        home.path = QStringLiteral("/buyer/home");
        home.screen = QStringLiteral("BuyerHomeScreen");
        home.arguments = [](const RouterState &) { return QVariantMap(); };
        home.builder = [container](const RouterState &, const QVariantMap &) -> QWidget * {
            BuyerHomeScreen::Options o;
            o.sessionCheck = sessionHolds;
            return new BuyerHomeScreen(container, o);
        };
        // Copied from the home route, so the empty arguments function carries over and only path,
        // screen and builder are replaced.
        RouteDefinition login = home;
        login.path = QStringLiteral("/login");
        login.screen = QStringLiteral("LoginScreen");
        login.builder = [container](const RouterState &, const QVariantMap &) -> QWidget * {
            return new LoginScreen(container, false, false);
        };
        table.add(home);
        table.add(login);
        Router router(std::move(table));
        QWidget window;
        window.resize(600, 900);
        router.view()->setParent(&window);
        router.view()->resize(600, 900);
        window.show();
        Router *shown = &router;
        // Declared after the router it calls, so the callback is cleared while the router still
        // exists.
        HomeTokenStage tokens(f.server, f.client, [shown](const QString &to) { shown->go(to); });
        QVERIFY(awaitTask(router.navigate(Router::NavigationKind::Go, QStringLiteral("/buyer/home"))));
        // The test itself never goes to /login, so reaching this page can only come from the
        // session's end.
        QVERIFY(processEventsUntil([&] { return qobject_cast<LoginScreen *>(router.currentScreen()) != nullptr; }));
        // The accounts are removed after the page has appeared, so this is a wait of its own. An
        // empty list covers both accounts, and the checks below show that neither access token
        // stays behind.
        QVERIFY(processEventsUntil([&] { return manager.accounts().isEmpty(); }));
        QVERIFY(!manager.activeAccountId());
        QVERIFY(!awaitTask(manager.accessToken(QStringLiteral("B"))));
        QVERIFY(!awaitTask(manager.accessToken(QStringLiteral("S1"))));
    }

    // Compares the five destinations with their labels and icon pairs first, then runs the real
    // shell at a desktop width and presses Home while Home is already open.
    void shellNamesItsBranchesAndReselectingHomeScrollsUp() {
        const QList<AppNavDestination> d = BuyerShellScreen::destinations();
        QCOMPARE(d.size(), 5);
        const QStringList labels{BuyerTexts::home, BuyerTexts::sellers, BuyerTexts::transactions, BuyerTexts::credit,
                                 BuyerTexts::settings};
        const QStringList icons{QStringLiteral("home"), QStringLiteral("storefront"), QStringLiteral("swap_horiz"),
                                QStringLiteral("analytics"), QStringLiteral("settings")};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(d[i].label, labels[i]);
            QCOMPARE(d[i].icon, icons[i] + QStringLiteral("_outlined"));
            QCOMPARE(d[i].selectedIcon, icons[i] + QStringLiteral("_rounded"));
        }

        AccountStoreFixture accounts;
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("خریدار"), QStringLiteral("B"),
                                                        QStringLiteral("2233"), QStringLiteral("buyer")));
        awaitTask(AccountManager::instance().saveTokens(QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("r")));
        BuyerKit k;
        // The checker's state is static: the mark lets the home route open without a sign-in, and
        // reset() at the end removes it for the tests that follow.
        SessionChecker::markValidAfterLogin(QStringLiteral("B"));
        AnimationClock animation;
        {
            // The inner scope destroys the router and its screens before the session state is
            // reset and the kit goes away.
            auto router = createAppRouter();
            router->view()->resize(1280, 800);
            router->view()->show();
            QVERIFY(QCoro::waitFor(router->navigate(Router::NavigationKind::Go, QStringLiteral("/buyer/home"))));
            auto *shell = router->view()->findChild<BuyerShellScreen *>();
            QVERIFY(shell);
            AdaptiveNavShell *nav = shell->navShell();
            QVERIFY(processEventsUntil([&] { return nav->isDesktop(); }));
            QVERIFY(processEventsUntil([&] { return router->view()->findChild<BuyerHomeScreen *>() != nullptr; }));
            const auto controller = k.container.read(buyerHomeScrollControllerProvider);
            // A scroll area of the test's own has a known range: content 3000 high in a window of
            // 300 leaves room for the offset 900, whatever the home itself contains.
            QScrollArea area;
            auto *tall = new QWidget;
            tall->setFixedSize(200, 3000);
            area.setWidget(tall);
            area.resize(220, 300);
            area.show();
            controller->attach(&area);
            area.verticalScrollBar()->setValue(900);
            // Restarted directly before the click, so the 340 below is counted from the start of
            // the scroll.
            animation.restartTimeline();
            nav->findChild<QAbstractButton *>(QStringLiteral("sidebarItem0"))->click();
            // An animation under the controller shows that the list glides up and does not jump;
            // once the time has passed the offset is 0.
            QVERIFY(!controller->findChildren<QVariantAnimation *>().isEmpty());
            animation.advanceBy(340);
            QCOMPARE(area.verticalScrollBar()->value(), 0);
            QCOMPARE(router->currentLocation(), QStringLiteral("/buyer/home"));
            // Detached while the area still exists, since the area ends with this scope and the
            // controller belongs to the container.
            controller->detach(&area);
            // Gives the home's boot load time to end, so the router is not torn down in the middle
            // of it. A home that is already gone counts as done.
            processEventsUntil([&] {
                auto *home = router->view()->findChild<BuyerHomeScreen *>();
                return !home || home->bootLoadDone();
            });
        }
        SessionChecker::reset();
    }
};

// The installments list, its rows and the due installments.
class BuyerInstallmentScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Three purchases of 10, 10 and 3 installments make 23 rows, which fill pages of 10, 10 and 3.
    // They are dated 1, 2 and 3 March, so newest first begins with purchase 3, at its installment
    // 1.
    void twentyThreeRowsPageAndReverse() {
        BuyerKit k;
        const int counts[] = {10, 10, 3};
        for (int t = 0; t < 3; ++t) {
            QJsonArray installments;
            for (int n = 1; n <= counts[t]; ++n)
                installments.append(
                    installment(n, 100000, QStringLiteral("2024-04-%1T08:00:00Z").arg(n, 2, 10, QLatin1Char('0'))));
            k.ledger.append(
                sale(t + 1, QStringLiteral("S"), installments, QStringLiteral("2024-03-0%1T10:00:00").arg(t + 1)));
        }
        BuyerInstallmentsScreen screen(&k.container);
        screen.resize(600, 900);
        screen.show();
        QVERIFY(processEventsUntil([&] { return screen.shownState() == QLatin1String("list"); }));
        PaginatedListViewBase *list = screen.list();
        QCOMPARE(list->totalPages(), 3);
        QList<int> sizes;
        for (int page = 1; page <= 3; ++page) {
            // Only the current page's rows exist as widgets, so they are counted after each turn
            // of the page.
            list->goToPage(page);
            sizes.append(int(list->rowWidgets().size()));
        }
        QCOMPARE(sizes, (QList<int>{10, 10, 3}));
        const QList<InstallmentWithTransaction> newest = screen.sortedRows();
        QCOMPARE(newest.first().transaction.id, 3);
        QCOMPARE(newest.first().installment.number, 1);
        // Oldest first turns the purchases round; each one's installments still read 1, 2, 3.
        screen.setNewestFirst(false);
        const QList<InstallmentWithTransaction> oldest = screen.sortedRows();
        QList<qint64> purchases;
        QList<int> numbers;
        for (const InstallmentWithTransaction &row : oldest) {
            // An id is added only when it differs from the one before, so purchases whose rows
            // were mixed would appear twice and fail the comparison.
            if (purchases.isEmpty() || purchases.last() != row.transaction.id) purchases.append(row.transaction.id);
            numbers.append(row.installment.number);
        }
        QCOMPARE(purchases, (QList<qint64>{1, 2, 3}));
        QList<int> inNumberOrder;
        for (const int count : counts)
            for (int n = 1; n <= count; ++n) inNumberOrder.append(n);
        QCOMPARE(numbers, inNumberOrder);
        QCOMPARE(screen.list()->totalPages(), 3);
    }

    // Builds the tiles from plain structs, without a server or a database. The clock stands at 20
    // March 10:00 and the late installment was due on 17 March 08:30, hence the three days of
    // delay in its chip.
    void rowsShowPaidAndOverdue() {
        ManualClock clock{QDateTime(QDate(2024, 3, 20), QTime(10, 0))};
        Transaction tx;
        tx.id = 9;
        tx.counterpartyHash = QStringLiteral("S");
        Installment paid;
        paid.transactionId = 9;
        paid.number = 1;
        paid.amount = 100000;
        paid.dueDate = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        paid.status = InstallmentStatus::paid;
        // Copied from the paid one, so the transaction and the amount agree and only number, due
        // date and status differ.
        Installment late = paid;
        late.number = 2;
        late.dueDate = QDateTime(QDate(2024, 3, 17), QTime(8, 30));
        late.status = InstallmentStatus::overdue;
        tx.installments = {paid, late};
        QStringList opened;
        InstallmentListTile::Options o;
        o.item = {paid, tx};
        o.open = [&](const QString &location) { opened.append(location); };
        InstallmentListTile paidRow(o);
        auto *title = qobject_cast<StyledText *>(paidRow.titleView());
        QVERIFY(title && title->textStyle().strikeThrough);
        QCOMPARE(paidRow.leadingIcon(), QStringLiteral("check_rounded"));
        QCOMPARE(paidRow.chip()->label()->text(), BuyerTexts::statusPaid);
        QCOMPARE(paidRow.chip()->color(), QColor::fromRgba(0xFF22C55E));
        paidRow.tap();
        // The path ends in the installment's number; the query names the transaction and the
        // seller's hash, which together identify the sale.
        QCOMPARE(opened, QStringList{QStringLiteral("/buyer/installment/1?tx=9&cp=S")});

        o.item = {late, tx};
        InstallmentListTile lateRow(o);
        QCOMPARE(lateRow.leadingIcon(), QStringLiteral("event_rounded"));
        QCOMPARE(lateRow.chip()->label()->text(), QStringLiteral("تأخیر ۳ روزه"));
        QCOMPARE(lateRow.chip()->color(), QColor::fromRgba(0xFFE74C3C));
        QVERIFY(!qobject_cast<StyledText *>(lateRow.titleView())->textStyle().strikeThrough);
    }

    void dutyPagesWithoutRowsShowTheEmptyText_data() {
        QTest::addColumn<bool>("lackingLedger");
        QTest::newRow("total 0") << false;
        QTest::newRow("rows of transactions the ledger lacks") << true;
    }
    // With ten schedules whose sales the ledger lacks, the server still reports a total of 10, yet
    // the page shows neither rows nor pager, only the empty text. The ledger does answer in this
    // test, which is what allows the rows to be dropped.
    void dutyPagesWithoutRowsShowTheEmptyText() {
        QFETCH(bool, lackingLedger);
        BuyerKit k;
        if (lackingLedger)
            for (int i = 1; i <= 10; ++i) k.duty.append(schedule(100 + i, QStringLiteral("S"), i, 1, "pending"));
        BuyerDutyInstallmentsScreen screen(&k.container);
        screen.show();
        QVERIFY(processEventsUntil([&] { return !screen.isLoading(); }));
        QVERIFY(screen.items().isEmpty());
        QVERIFY(!screen.pagerShown());
        QVERIFY(
            processEventsUntil([&] { return KitAccessibility::visibleText(&screen).contains(BuyerTexts::noDuty); }));
    }

    // A failed read says nothing about which sales exist, so the row is kept; in the test above, a
    // read that succeeds without the sale drops it.
    void dutyRowsStayWhenTheLedgerCannotBeRead() {
        BuyerKit k;
        k.duty.append(schedule(101, QStringLiteral("S"), 4, 1, "pending"));
        k.server.on("GET", kLedgerPath, ScriptedResponse::json(QJsonObject{}, 500));
        BuyerDutyInstallmentsScreen screen(&k.container);
        screen.show();
        QVERIFY(processEventsUntil([&] { return !screen.isLoading(); }));
        QCOMPARE(screen.items().size(), 1);
        QVERIFY(!KitAccessibility::visibleText(&screen).contains(BuyerTexts::noDuty));
        auto *tile = screen.findChild<DutyInstallmentTile *>(QStringLiteral("dutyRow"));
        QVERIFY(tile);
        // No ledger data arrived, so the route comes from the schedule alone: number 1,
        // transaction 4, seller S.
        QCOMPARE(tile->route(), std::optional<QString>(QStringLiteral("/buyer/installment/1?tx=4&cp=S")));
    }

    // The ledger has installment 1 as paid while the wallet's copy still waits: the due page
    // reads the ledger's rule, as the home does, and neither lists it.
    void anInstallmentPaidOnTheLedgerIsNotDueWhileTheWalletLags() {
        BuyerKit k;
        k.relations = QJsonArray{sellerRelation(QStringLiteral("S"))};
        k.ledger = QJsonArray{sale(4, QStringLiteral("S"),
                                   QJsonArray{installment(1, 1000000, kBuyerScreensToday, QStringLiteral("confirmed")),
                                              installment(2, 1000000, kBuyerScreensToday)})};
        // The same lagging row goes to the due list and to the wallet, because the due page reads
        // the first and the home the second.
        for (const int number : {1, 2}) {
            const QJsonObject lagging = schedule(100 + number, QStringLiteral("S"), 4, number, "pending");
            k.duty.append(lagging);
            k.addWallet(lagging);
        }
        const BuyerDashboard home = k.loadDashboard();
        QCOMPARE(home.priorityCount, 1);
        QCOMPARE(home.priorityItems.first().installmentNumber, 2);

        BuyerDutyInstallmentsScreen screen(&k.container);
        screen.show();
        QVERIFY(processEventsUntil([&] { return !screen.isLoading(); }));
        QCOMPARE(screen.items().size(), 1);
        QCOMPARE(screen.items().first().installmentNumber, 2);
        // The count is the server's: the pages go by it.
        QCOMPARE(screen.total(), 2);
    }

    // Twelve purchases are due on the wallet, some of them paid on the ledger while the wallet
    // lags. The due page goes by the server's pages and count, leaving out of each page only
    // what it shows: every purchase the home counts as due is reached, those on the server's
    // last page too, also past a page the ledger leaves nothing of.
    void everyDueInstallmentTheHomeCountsIsReached_data() {
        QTest::addColumn<QList<int>>("paid");
        QTest::newRow("three paid on the first page") << QList<int>{2, 5, 7};
        QTest::newRow("the whole first page paid") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    }
    // The numbers 1 to 12 are the sale ids, with schedules 101 to 112. With 2, 5 and 7 paid nine
    // stay due, seven on page one and two on page two. With 1 to 10 paid page one shows nothing,
    // and 11 and 12 wait on page two.
    void everyDueInstallmentTheHomeCountsIsReached() {
        QFETCH(QList<int>, paid);
        BuyerKit k;
        k.relations = QJsonArray{sellerRelation(QStringLiteral("S"))};
        QSet<qint64> unpaid;
        for (int i = 1; i <= 12; ++i) {
            const QString status = paid.contains(i) ? QStringLiteral("confirmed") : QStringLiteral("pending");
            k.ledger.append(
                sale(i, QStringLiteral("S"), QJsonArray{installment(1, 100000, kBuyerScreensToday, status)}));
            const QJsonObject lagging = schedule(100 + i, QStringLiteral("S"), i, 1, "pending");
            k.duty.append(lagging);
            k.addWallet(lagging);
            if (!paid.contains(i)) unpaid.insert(i);
        }
        // The home is loaded first, and its count is the measure that the due page has to meet.
        const BuyerDashboard home = k.loadDashboard();
        QCOMPARE(home.priorityCount, qsizetype(unpaid.size()));

        BuyerDutyInstallmentsScreen screen(&k.container);
        screen.show();
        QVERIFY(processEventsUntil([&] { return !screen.isLoading(); }));
        QCOMPARE(screen.total(), 12);
        QCOMPARE(screen.totalPages(), 2);
        QVERIFY(screen.pagerShown());
        QSet<qint64> reached;
        // Reads each page before it presses for the next one. The loop ends at the last page, and
        // a failed check inside it returns from the test.
        for (int page = 1;; ++page) {
            QCOMPARE(screen.page(), page);
            for (const ServerInstallment &row : screen.items()) {
                QVERIFY(unpaid.contains(row.localTransactionId));
                reached.insert(row.localTransactionId);
            }
            if (page == screen.totalPages()) break;
            auto *next = screen.findChild<QAbstractButton *>(QStringLiteral("dutyNext"));
            QVERIFY(next && next->isEnabled());
            next->click();
            // The page number is part of the condition, since isLoading() alone could still be
            // false just after the click.
            QVERIFY(processEventsUntil([&] { return !screen.isLoading() && screen.page() == page + 1; }));
        }
        // Equal sets mean that no due purchase was missed; the check inside the loop has already
        // shown that no paid one was listed.
        QCOMPARE(reached, unpaid);
        QCOMPARE(qsizetype(reached.size()), home.priorityCount);
    }

    // 25 rows make pages of 10, 10 and 5. A rise of the generation means the rows may have
    // changed, so the screen goes back to page one and does not reload page three.
    void aRiseOfTheGenerationOnPageThreeReloadsPageOne() {
        BuyerKit k;
        for (int i = 1; i <= 25; ++i) {
            k.ledger.append(sale(i, QStringLiteral("S"), QJsonArray{installment(1, 100000, kBuyerScreensToday)}));
            k.duty.append(schedule(100 + i, QStringLiteral("S"), i, 1, "pending"));
        }
        BuyerDutyInstallmentsScreen screen(&k.container);
        screen.show();
        QVERIFY(processEventsUntil([&] { return !screen.isLoading(); }));
        QCOMPARE(screen.totalPages(), 3);
        // Awaited, so page three is complete before the generation rises and the return to page
        // one is a real change.
        awaitTask(screen.loadPage(3));
        QCOMPARE(screen.page(), 3);
        QCOMPARE(screen.items().size(), 5);
        dutyInstallmentsGenerationProvider.update(k.container, [](int v) { return v + 1; });
        QVERIFY(processEventsUntil([&] { return !screen.isLoading() && screen.page() == 1; }));
        QCOMPARE(screen.items().size(), 10);
    }
};

// Both classes are registered here, and the single moc include below serves the two of them.
TESSARO_TEST(BuyerHomeTest)
TESSARO_TEST(BuyerInstallmentScreensTest)
#include "buyer_screens_test.moc"
