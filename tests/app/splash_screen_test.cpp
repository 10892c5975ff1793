/*
 * Drives the splash screen through a fixture that brings together a scripted server, a hand-moved
 * clock, a connectivity switch and a router, and checks which location the application ends up at.
 * Server answers, stored sign-ins and the offline state are set before "/" is opened, because the
 * screen starts its work from there. A test then moves the clock over the 500 ms splash delay and
 * pumps events until the router's location, the splash's text or a dialog shows the expected
 * outcome. init() builds a new fixture and cleanup() drops it, so scripted answers do not carry
 * over between tests.
 */
#include "auth_screen_fixture.h"
#include "core/auth/session_checker.h"
#include "core/sync/page_sync.h"
#include "core/version/app_version_info.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/screens/splash_screen.h"
#include "shared/navigation/router.h"
#include "shared/widgets/glass_overlay.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kVersion = QStringLiteral("/api/v1/auth/version");
const QString kSplashProfile = QStringLiteral("/api/v1/users/profile");

} // namespace

// The splash decides where the application opens, against the stand-in server.
class SplashScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenFixture> f;

    void answerVersion(const QJsonObject &body) { f->server.on("GET", kVersion, ScriptedResponse::json(body)); }

    // Opens "/" in a shown window.
    SplashScreen *openSplash() {
        RouteTable table;
        RouteDefinition splash =
            AuthScreenFixture::placeholderRoute(QStringLiteral("/"), QStringLiteral("SplashScreen"));
        ProviderContainer *container = &f->container;
        // The builder captures the container pointer by value and nothing of the local table,
        // which is moved into the router before this function returns. The container belongs to
        // the fixture and so outlasts the call.
        splash.builder = [container](const RouterState &, const QVariantMap &) -> QWidget * {
            return new SplashScreen(container);
        };
        table.add(splash);
        table.add(AuthScreenFixture::placeholderRoute(QStringLiteral("/network-required"),
                                                      QStringLiteral("NetworkRequiredScreen")));
        f->open(std::move(table), QStringLiteral("/"));
        // The cast gives null when the current screen is not a SplashScreen, so a caller that uses
        // the result relies on the "/" route being built by the time open() returns.
        return qobject_cast<SplashScreen *>(f->router->currentScreen());
    }

    QString location() const { return f->location(); }

private Q_SLOTS:
    void init() {
        f = std::make_unique<AuthScreenFixture>();
        QVERIFY(f->listening);
        f->answerActiveProfile();
    }

    void cleanup() { f.reset(); }

    void withoutSessionOpensTheLanding() {
        answerVersion(QJsonObject{{QStringLiteral("min_version"), QStringLiteral("0.0.1")}});
        SplashScreen *splash = openSplash();
        QVERIFY(splash);
        QCOMPARE(splash->statusText(), AuthTexts::splashLoading);
        // The delay is checked from both sides: at 499 ms the location is still "/", and one more
        // millisecond makes 500 and lets the splash leave.
        f->clock.advance(499ms);
        QCOMPARE(location(), QStringLiteral("/"));
        f->clock.advance(1ms);
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/landing"); }));
        QCOMPARE(f->server.countOf(QStringLiteral("/api/v1/sync/ledger"), "*"), 0);
    }

    void storedSellerOnlineChecksVersionSyncsAndOpensHome() {
        f->signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        answerVersion(QJsonObject{{QStringLiteral("min_version"), QStringLiteral("0.0.1")}});
        SplashScreen *splash = openSplash();
        // The syncing text is gone again once home has opened, so the changes are recorded. The
        // spy has to be attached before the clock moves.
        QSignalSpy statuses(splash, &SplashScreen::statusTextChanged);
        f->clock.advance(500ms);
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/seller/home"); }, 20000));
        QVERIFY(f->server.countOf(kVersion) > 0);
        QVERIFY(f->server.countOf(kSplashProfile) > 0);
        QVERIFY(f->container.read(appVersionInfoProvider).has_value());
        QList<QString> seen;
        for (const auto &args : statuses) seen << args.first().toString();
        QVERIFY(seen.contains(AuthTexts::splashSyncing));
        // Marked valid: the router's check answers without asking the server again.
        QVERIFY(processEventsUntil([&] { return f->server.countOf(kSplashProfile) > 0; }));
        // Taken as a baseline instead of expecting exactly 1, since the launch itself may ask for
        // the profile more than once.
        const int probes = f->server.countOf(kSplashProfile);
        QVERIFY(awaitTask(SessionChecker::isSessionValid(f->server.baseUrl())));
        QCOMPARE(f->server.countOf(kSplashProfile), probes);
    }

    void storedSellerOfflineOpensNetworkRequired() {
        f->signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        // Cut before the splash opens, so the decision made after the delay already finds no
        // connection.
        f->connectivity.setOffline();
        openSplash();
        f->clock.advance(500ms);
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/network-required"); }));
    }

    void forcedUpdateKeepsTheSplash() {
        answerVersion(QJsonObject{{QStringLiteral("min_version"), QStringLiteral("99.0.0")}});
        SplashScreen *splash = openSplash();
        // The pointer turns null if the splash is deleted, so leaving the page makes the wait
        // below fail instead of reading a destroyed widget.
        QPointer<SplashScreen> alive(splash);
        f->clock.advance(500ms);
        QVERIFY(processEventsUntil([&] { return alive && alive->statusText() == AuthTexts::splashCheckingVersion; }));
        QCOMPARE(location(), QStringLiteral("/"));
        const auto info = f->container.read(appVersionInfoProvider);
        QVERIFY(info && info->forceUpdate);
    }

    void softUpdateAsksFirst() {
        // The minimum 0.0.1 is met but the latest 99.0.0 is not, so the update is offered and not
        // forced.
        answerVersion(QJsonObject{{QStringLiteral("min_version"), QStringLiteral("0.0.1")},
                                  {QStringLiteral("latest_version"), QStringLiteral("99.0.0")},
                                  {QStringLiteral("upgrade_url"), QStringLiteral("")}});
        SplashScreen *splash = openSplash();
        f->clock.advance(500ms);
        OverlayHost *host = OverlayHost::of(splash);
        QVERIFY(processEventsUntil([&] { return host->topRoute() != nullptr; }));
        auto *dialog = f->window->findChild<GlassAlertDialog *>(QStringLiteral("softUpdateDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("laterButton")));
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("updateButton"))); // no link, no update button
        // A navigation started too early needs time to show, so events run for 50 ms before the
        // location is compared.
        processEventsFor(50);
        QCOMPARE(location(), QStringLiteral("/")); // waits for the dialog
        host->topRoute()->dismiss();
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/landing"); }));
    }

    void slowLaunchDecisionFallsBackToStoredSession() {
        f->signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        f->server.on("GET", kSplashProfile, ScriptedResponse::silence());
        SplashScreen *splash = openSplash();
        QPointer<SplashScreen> alive(splash);
        f->clock.advance(500ms);
        // The clock may jump 12 s only after the request has arrived. Moved earlier, the time
        // could pass before the limit on the wait had begun.
        QVERIFY(processEventsUntil([&] { return f->server.countOf(kSplashProfile) >= 1; }));
        f->clock.advance(12s);
        // The page follows the stored role: buyer leads to /buyer/home, as seller leads to
        // /seller/home above.
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/buyer/home"); }, 20000));
    }

    void closedDuringTheDelayDoesNothing() {
        SplashScreen *splash = openSplash();
        // The 500 ms wait is still pending here. When it ends, the work behind it must neither
        // touch the deleted screen nor ask for the version, hence the count of zero.
        delete splash;
        f->clock.advance(500ms);
        processEventsFor(50);
        QCOMPARE(f->server.countOf(kVersion), 0);
    }
};

TESSARO_TEST(SplashScreenTest)

#include "splash_screen_test.moc"
