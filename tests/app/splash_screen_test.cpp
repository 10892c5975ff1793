#include "app/placeholder_screen.h"
#include "core/account/account_manager.h"
#include "core/auth/session_checker.h"
#include "core/connectivity/connectivity_service.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/page_sync.h"
#include "core/version/app_version_info.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/screens/splash_screen.h"
#include "shared/navigation/router.h"
#include "shared/widgets/glass_overlay.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kVersion = QStringLiteral("/api/v1/auth/version");
const QString kProfile = QStringLiteral("/api/v1/users/profile");

RouteDefinition placeholderRoute(const QString &path, const QString &screen) {
    RouteDefinition r;
    r.path = path;
    r.screen = screen;
    r.arguments = [](const RouterState &) { return QVariantMap(); };
    r.builder = [screen](const RouterState &, const QVariantMap &args) -> QWidget * {
        return new PlaceholderScreen(screen, args);
    };
    return r;
}

} // namespace

// The splash decides where the application opens, against the stand-in server.
class SplashScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountStoreFixture> m_store;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<FakeConnectivity> m_connectivity;
    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_window;

    void signIn(const QString &hashId, const QString &role) {
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("a"), hashId, QString(), role));
        awaitTask(AccountManager::instance().saveTokens(hashId, QStringLiteral("token-") + hashId,
                                                        QStringLiteral("refresh-") + hashId));
    }

    void answerVersion(const QJsonObject &body) { m_server->on("GET", kVersion, ScriptedResponse::json(body)); }

    // Opens "/" in a shown window.
    SplashScreen *openSplash() {
        RouteTable table;
        RouteDefinition splash = placeholderRoute(QStringLiteral("/"), QStringLiteral("SplashScreen"));
        ProviderContainer *container = m_container.get();
        splash.builder = [container](const RouterState &, const QVariantMap &) -> QWidget * {
            return new SplashScreen(container);
        };
        table.add(splash);
        table.add(placeholderRoute(QStringLiteral("/landing"), QStringLiteral("LandingScreen")));
        table.add(placeholderRoute(QStringLiteral("/network-required"), QStringLiteral("NetworkRequiredScreen")));
        table.add(placeholderRoute(QStringLiteral("/seller/home"), QStringLiteral("SellerHomeTab")));
        table.add(placeholderRoute(QStringLiteral("/buyer/home"), QStringLiteral("BuyerHomeScreen")));
        m_router = std::make_unique<Router>(std::move(table));
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        auto *view = m_router->view();
        view->setParent(m_window.get());
        view->resize(800, 600);
        m_window->show();
        awaitTask(m_router->navigate(Router::NavigationKind::Go, QStringLiteral("/")));
        return qobject_cast<SplashScreen *>(m_router->currentScreen());
    }

    QString location() const { return m_router->currentLocation(); }

private Q_SLOTS:
    void init() {
        m_store = std::make_unique<AccountStoreFixture>();
        QVERIFY(m_store->isValid());
        m_store->emptyAccountsBox();
        m_clock = std::make_unique<ManualClock>();
        m_connectivity = std::make_unique<FakeConnectivity>();
        ConnectivityService::setInstance(m_connectivity.get());
        m_server = std::make_unique<StandInServer>();
        QVERIFY(m_server->listen());
        m_server->on("GET", kProfile,
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("s-1")},
                                                        {QStringLiteral("status"), QStringLiteral("active")}}));
        SessionChecker::reset();
        m_container = std::make_unique<ProviderContainer>();
        const QString base = m_server->baseUrl().toString();
        m_container->overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
    }

    void cleanup() {
        m_window.reset();
        m_router.reset();
        m_container.reset();
        SessionChecker::reset();
        m_server.reset();
        ConnectivityService::setInstance(nullptr);
        m_connectivity.reset();
        m_clock.reset();
        m_store.reset();
    }

    void withoutSessionOpensTheLanding() {
        answerVersion(QJsonObject{{QStringLiteral("min_version"), QStringLiteral("0.0.1")}});
        SplashScreen *splash = openSplash();
        QVERIFY(splash);
        QCOMPARE(splash->statusText(), AuthTexts::splashLoading);
        m_clock->advance(499ms);
        QCOMPARE(location(), QStringLiteral("/"));
        m_clock->advance(1ms);
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/landing"); }));
        QCOMPARE(m_server->countOf(QStringLiteral("/api/v1/sync/ledger"), "*"), 0);
    }

    void storedSellerOnlineChecksVersionSyncsAndOpensHome() {
        signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        answerVersion(QJsonObject{{QStringLiteral("min_version"), QStringLiteral("0.0.1")}});
        SplashScreen *splash = openSplash();
        QSignalSpy statuses(splash, &SplashScreen::statusTextChanged);
        m_clock->advance(500ms);
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/seller/home"); }, 20000));
        QVERIFY(m_server->countOf(kVersion) > 0);
        QVERIFY(m_server->countOf(kProfile) > 0);
        QVERIFY(m_container->read(appVersionInfoProvider).has_value());
        QList<QString> seen;
        for (const auto &args : statuses) seen << args.first().toString();
        QVERIFY(seen.contains(AuthTexts::splashSyncing));
        // Marked valid: the router's check answers without asking the server again.
        QVERIFY(processEventsUntil([&] { return m_server->countOf(kProfile) > 0; }));
        const int probes = m_server->countOf(kProfile);
        QVERIFY(awaitTask(SessionChecker::isSessionValid(m_server->baseUrl())));
        QCOMPARE(m_server->countOf(kProfile), probes);
    }

    void storedSellerOfflineOpensNetworkRequired() {
        signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        m_connectivity->setOffline();
        openSplash();
        m_clock->advance(500ms);
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/network-required"); }));
    }

    void forcedUpdateKeepsTheSplash() {
        answerVersion(QJsonObject{{QStringLiteral("min_version"), QStringLiteral("99.0.0")}});
        SplashScreen *splash = openSplash();
        QPointer<SplashScreen> alive(splash);
        m_clock->advance(500ms);
        QVERIFY(processEventsUntil([&] { return alive && alive->statusText() == AuthTexts::splashCheckingVersion; }));
        QCOMPARE(location(), QStringLiteral("/"));
        const auto info = m_container->read(appVersionInfoProvider);
        QVERIFY(info && info->forceUpdate);
    }

    void softUpdateAsksFirst() {
        answerVersion(QJsonObject{{QStringLiteral("min_version"), QStringLiteral("0.0.1")},
                                  {QStringLiteral("latest_version"), QStringLiteral("99.0.0")},
                                  {QStringLiteral("upgrade_url"), QStringLiteral("")}});
        SplashScreen *splash = openSplash();
        m_clock->advance(500ms);
        OverlayHost *host = OverlayHost::of(splash);
        QVERIFY(processEventsUntil([&] { return host->topRoute() != nullptr; }));
        auto *dialog = m_window->findChild<GlassAlertDialog *>(QStringLiteral("softUpdateDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("laterButton")));
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("updateButton"))); // no link, no update button
        processEventsFor(50);
        QCOMPARE(location(), QStringLiteral("/")); // waits for the dialog
        host->topRoute()->dismiss();
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/landing"); }));
    }

    void slowLaunchDecisionFallsBackToStoredSession() {
        signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        m_server->on("GET", kProfile, ScriptedResponse::silence());
        SplashScreen *splash = openSplash();
        QPointer<SplashScreen> alive(splash);
        m_clock->advance(500ms);
        QVERIFY(processEventsUntil([&] { return m_server->countOf(kProfile) >= 1; }));
        m_clock->advance(12s);
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/buyer/home"); }, 20000));
    }

    void closedDuringTheDelayDoesNothing() {
        SplashScreen *splash = openSplash();
        delete splash;
        m_clock->advance(500ms);
        processEventsFor(50);
        QCOMPARE(m_server->countOf(kVersion), 0);
    }
};

TESSARO_TEST(SplashScreenTest)

#include "splash_screen_test.moc"
