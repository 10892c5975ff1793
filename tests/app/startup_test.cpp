/*
 * Runs the application's start-up from the command line to the routed main window, with secrets
 * held in memory and files in a temporary directory. Most tests take the same path:
 * prepareApplication() fills a StartupContext, its container and remote config go to a TessaroApp,
 * and events are pumped until that is ready and the router or a service reaches the expected
 * state. The secure store, connectivity service, account manager, key-value store and router are
 * shared by the whole process, so init() installs or resets what a test needs and cleanup() takes
 * it down in a fixed order. Tests about delays create a ManualClock before start-up begins.
 */
#include "app/app_lock_gate.h"
#include "app/app_router.h"
#include "app/app_startup.h"
#include "app/global_layers.h"
#include "app/tessaro_app.h"
#include "core/account/account_manager.h"
#include "core/config/remote_config.h"
#include "core/connectivity/connectivity_service.h"
#include "core/crash/crash_reporter.h"
#include "core/deeplink/deep_link_source.h"
#include "core/device/device_capability.h"
#include "core/device/device_id.h"
#include "core/device/frame_budget_monitor.h"
#include "core/providers/provider_container.h"
#include "core/realtime/realtime_service.h"
#include "core/settings/runtime_settings.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "core/sync/page_sync.h"
#include "shared/navigation/placeholder_screen.h"
#include "shared/navigation/router.h"
#include "support/fake_connectivity.h"
#include "support/in_memory_secret_storage.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Answers every key at once with no value, so the remote config can finish initialising without a
// network.
QCoro::Task<std::optional<QString>> noRemoteValue(QString) { co_return std::nullopt; }

// Has the shape of the factory that StartupOptions::remoteConfig takes. The container is not
// needed, as the config gets its values from noRemoteValue.
std::shared_ptr<RemoteConfig> offlineRemoteConfig(ProviderContainer *) {
    return std::make_shared<RemoteConfig>(noRemoteValue);
}

// Completes without suspending, so a sync that uses it is over as soon as it has started.
QCoro::Task<void> finished() { co_return; }

// A command line split into arguments as Windows splits the registered command once the
// browser put the link in place of "%1": quotes group, spaces separate.
QStringList splitLikeWindows(const QString &line) {
    QStringList out;
    QString word;
    bool quoted = false;
    // Tells an empty quoted argument from no argument at all: a pair of quotes with nothing
    // between them yields an empty word, while two spaces in a row yield nothing.
    bool started = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            // A quote only switches grouping and is not copied, and it does not end the word: a"b
            // c"d becomes the single argument ab cd.
            quoted = !quoted;
            started = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (started) out << word;
            word.clear();
            started = false;
        } else {
            word += c;
            started = true;
        }
    }
    // The last word has no space after it, so it is added here. A quote left open simply runs to
    // the end of the line.
    if (started) out << word;
    return out;
}

// The platform's link source as a test drives it.
class ScriptedLinks : public DeepLinkSource {
public:
    explicit ScriptedLinks(std::optional<QUrl> initial) : m_initial(std::move(initial)) {}
    // give() is static and takes the link by value, so the task holds its own copy and does not
    // refer back to this object while it is pending.
    QCoro::Task<std::optional<QUrl>> initialLink() override { return give(m_initial); }
    void send(const QUrl &link) { Q_EMIT linkReceived(link); }
    void launchAgain() { Q_EMIT activationRequested(); }

private:
    static QCoro::Task<std::optional<QUrl>> give(std::optional<QUrl> link) { co_return link; }
    std::optional<QUrl> m_initial;
};

// Starts the preparation without blocking and reports its end through the flag, which lets a test
// move the clock in between. The context and the flag must outlive the run, because the coroutine
// writes through both pointers.
QCoro::Task<void> prepareAndMark(StartupContext *context, StartupOptions options, bool *done) {
    co_await prepareApplication(context, std::move(options));
    *done = true;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<InMemorySecretStorage> m_secrets;
    // Installed in ConnectivityService as a raw pointer while this class keeps ownership, so the
    // instance has to be cleared before the object is freed.
    std::unique_ptr<FakeConnectivity> m_connectivity;

    // The home path is a parameter so that a test can also pass one that cannot be created.
    StartupOptions options(const QString &home) const {
        StartupOptions o;
        o.apiBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        o.keyValueHome = home;
        o.remoteConfig = offlineRemoteConfig;
        return o;
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_secrets = std::make_unique<InMemorySecretStorage>();
        setAppSecureStorage(m_secrets->storage());
        // Begins with no connection, so a test about connectivity can produce the change to online
        // itself.
        m_connectivity = std::make_unique<FakeConnectivity>(QList<ConnectivityKind>{ConnectivityKind::None});
        ConnectivityService::setInstance(m_connectivity.get());
        // A device id kept from an earlier test could answer at once and hide the wait on the
        // store that the silent-store tests measure.
        DeviceId::resetForTesting();
        DeviceCapability::resetForTesting();
        AccountManager::instance().closeForTesting();
    }

    void cleanup() {
        // Calls still held by a store that never answered are let go first and get 20 ms of events
        // to finish, while the services they may use still exist.
        m_secrets->release();
        processEventsFor(20);
        destroyAppRouter();
        setBackgroundSyncRunner({});
        // Both services are detached from the test's objects before those objects are freed below.
        ConnectivityService::setInstance(nullptr);
        setAppSecureStorage(std::nullopt);
        AccountManager::instance().closeForTesting();
        // The boxes live inside the temporary directory, so they are closed before m_dir removes
        // it.
        KeyValueStore::instance().closeAll();
        m_connectivity.reset();
        m_secrets.reset();
        m_dir.reset();
    }

    // Started to open a link, the application takes the link and nothing else from its
    // command line: an option after it (or before it) changes neither the server nor any
    // setting of the toolkit's, which is given the program alone.
    void aLinkIsTheOnlyThingTakenFromItsCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("linkAt"); // the argument that is the link; -1 for none
        const QString program = QStringLiteral("tessaro");
        const QString link = QStringLiteral("tessaro://wallet/charge-result?status=ok");
        const QString server = QStringLiteral("--api-base-url=http://127.0.0.1:9");
        // Positions count the program itself as 0, so a link directly after it is at 1.
        QTest::newRow("a link, then the option as an argument of its own") << QStringList{program, link, server} << 1;
        QTest::newRow("the option before the link") << QStringList{program, server, link} << 2;
        QTest::newRow("after the end of the options") << QStringList{program, QStringLiteral("--"), link, server} << 2;
        QTest::newRow("an option-like word after the end of the options")
            << QStringList{program, QStringLiteral("--"), server, link} << 3;
        // A launcher that leaves a quote in the link unescaped splits the registered command.
        const QString command = DesktopDeepLinkSource::schemeCommand(QStringLiteral("C:\\Tessaro\\tessaro.exe"))
                                    .replace(QStringLiteral("%1"), link + QStringLiteral("\" ") + server +
                                                                       QStringLiteral(" -platformpluginpath \"C:\\x"));
        // The quote added behind the link ends its quoted group early, so the server option and
        // -platformpluginpath split off as arguments of their own. The link stays whole at index
        // 2, with one argument between it and the program.
        QTest::newRow("the registered command split by a quote in the link") << splitLikeWindows(command) << 2;
    }
    void aLinkIsTheOnlyThingTakenFromItsCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, linkAt);
        // As main() is given them.
        QList<QByteArray> bytes;
        for (const QString &a : std::as_const(arguments)) bytes << a.toLocal8Bit();
        // The entries point into the buffers of bytes, which must stay alive and unchanged while
        // argv is in use.
        std::vector<char *> argv;
        for (QByteArray &b : bytes) argv.push_back(b.data());
        const QStringList read = launchArguments(int(argv.size()), argv.data());
        QCOMPARE(read, arguments);

        // A server named in the environment could hide the effect of the command line, so the
        // variable is removed for the measurement. Results go into locals and the variable is put
        // back before the next check, because a failing QVERIFY leaves the function at once.
        const QByteArray savedVariable = qgetenv(runtime_settings::kApiBaseUrlVariable);
        qunsetenv(runtime_settings::kApiBaseUrlVariable);
        runtime_settings::setApiBaseUrl({});
        const bool applied = runtime_settings::applyRequestedApiBaseUrl(read);
        const QString server = runtime_settings::apiBaseUrl();
        runtime_settings::setApiBaseUrl({});
        // A null array means the variable was not set before, and then it stays unset.
        if (!savedVariable.isNull()) qputenv(runtime_settings::kApiBaseUrlVariable, savedVariable);
        QVERIFY(applied);
        QCOMPARE(server, runtime_settings::buildApiBaseUrl()); // the configured server, unchanged
        QCOMPARE(toolkitArgumentCount(read), 1);
        QVERIFY(linkAt > 0);
        // The expected link goes through parseLink() as well, so both sides are compared in the
        // same parsed form.
        QCOMPARE(DesktopDeepLinkSource::linkFromArguments(read),
                 DesktopDeepLinkSource::parseLink(arguments.at(linkAt)));
    }

    // A line of options alone (a developer's run) still chooses the server and reaches the
    // toolkit whole.
    void optionsAloneAreTaken() {
        const QStringList arguments{QStringLiteral("tessaro"), QStringLiteral("--api-base-url=http://127.0.0.1:9/"),
                                    QStringLiteral("-reverse")};
        const QByteArray savedVariable = qgetenv(runtime_settings::kApiBaseUrlVariable);
        qunsetenv(runtime_settings::kApiBaseUrlVariable);
        const bool applied = runtime_settings::applyRequestedApiBaseUrl(arguments);
        const QString server = runtime_settings::apiBaseUrl();
        runtime_settings::setApiBaseUrl({});
        if (!savedVariable.isNull()) qputenv(runtime_settings::kApiBaseUrlVariable, savedVariable);
        QVERIFY(applied);
        QCOMPARE(server, QStringLiteral("http://127.0.0.1:9"));
        // With no link present all three arguments count, -reverse among them; a link would bring
        // the number down to 1.
        QCOMPARE(toolkitArgumentCount(arguments), 3);
        QVERIFY(!DesktopDeepLinkSource::linkFromArguments(arguments));
    }

    void silentSecureStoreStillReachesTheRoutedApplication() {
        ManualClock clock;
        m_secrets->setMode(InMemorySecretStorage::Mode::NeverAnswer);
        StartupContext context;
        bool done = false;
        // Start-up is begun without waiting for it: QCoro::waitFor() would not return to let the
        // clock be moved, and the store never answers in this mode.
        auto task = prepareAndMark(&context, options(m_dir->path()), &done);
        clock.advance(0ms);
        QVERIFY(!done);
        // The limit is 4 s and is checked from both sides: after 3999 ms start-up still waits, and
        // one more millisecond lets it go on without the id.
        clock.advance(3999ms);
        QVERIFY(!done); // the installation id waits for the store
        clock.advance(1ms);
        QVERIFY(processEventsUntil([&] { return done; }));
        QVERIFY(context.container);
        QVERIFY(context.remoteConfig && context.remoteConfig->isInitialised());
        QVERIFY(AccountManager::instance().isOpen());

        // Declared after the context and so destroyed before it, which matters because the
        // container passed here is owned by the context.
        TessaroApp root(context.container.get(), context.remoteConfig);
        root.resize(1000, 700);
        root.show();
        // Either state is right at this moment: the start-up splash is present until the routed
        // pages are ready, and that may already have happened.
        QVERIFY(root.findChild<StartupSplash *>() || root.isReady());
        QVERIFY(processEventsUntil([&] { return root.isReady(); }));
        QVERIFY(processEventsUntil([&] { return appRouter().currentLocation() == QStringLiteral("/"); }));
        QWidget *splash = appRouter().currentScreen();
        QVERIFY(splash);
        QCOMPARE(splash->property("screenName").toString(), QStringLiteral("SplashScreen"));
        // Every page sits under the lock gate, right to left, with the banner and the overlay.
        auto *gate = root.findChild<AppLockGate *>();
        QVERIFY(gate);
        QCOMPARE(gate->layoutDirection(), Qt::RightToLeft);
        QVERIFY(gate->findChild<RealtimeNoticeListener *>());
        // The watcher keeps the realtime connection's lifecycle alive for the application's life.
        QVERIFY(context.container->exists(realtimeLifecycleProvider));
        QVERIFY(gate->findChild<GlobalAnnouncementBanner *>());
        QVERIFY(gate->findChild<ForceUpdateOverlay *>());
        QVERIFY(gate->isAncestorOf(splash));

        // The late installation id still arrives through the same pending request.
        m_secrets->release();
        QVERIFY(processEventsUntil([] { return DeviceId::cached().has_value(); }));
        // Without a stored session the splash opens the landing page after 500 ms.
        clock.advance(500ms);
        QVERIFY(processEventsUntil([&] { return appRouter().currentLocation() == QStringLiteral("/landing"); }));
    }

    // A store that kept the installation-id step waiting past its limit is not waited on
    // again: the splash leaves for the landing page after its 500 ms, not after 12 s more.
    void silentSecureStoreCostsOneLimit() {
        ManualClock clock;
        m_secrets->setMode(InMemorySecretStorage::Mode::NeverAnswer);
        StartupContext context;
        bool done = false;
        auto task = prepareAndMark(&context, options(m_dir->path()), &done);
        clock.advance(4000ms);
        QVERIFY(processEventsUntil([&] { return done; }));
        QVERIFY(isAppSecureStorageSilent());

        TessaroApp root(context.container.get(), context.remoteConfig);
        root.resize(1000, 700);
        root.show();
        QVERIFY(processEventsUntil([&] { return root.isReady(); }));
        QVERIFY(processEventsUntil([&] { return appRouter().currentLocation() == QStringLiteral("/"); }));
        // No more than 500 ms is given. A second wait on the store would need time that the manual
        // clock never supplies, and the wait for the landing page would then fail.
        clock.advance(500ms);
        QVERIFY(processEventsUntil([&] { return appRouter().currentLocation() == QStringLiteral("/landing"); }));

        // The held call answers after all: the store counts as answering again.
        m_secrets->release();
        QVERIFY(processEventsUntil([] { return !isAppSecureStorageSilent(); }));
        // The answer is still put to use: it fills in the id that start-up had gone on without.
        QVERIFY(DeviceId::cached().has_value());
    }

    // A store that answers within the limit is never noted silent.
    void answeringSecureStoreIsNotNotedSilent() {
        StartupContext context;
        // Blocking is possible here because the store answers by itself and no manual clock holds
        // the time still.
        QCoro::waitFor(prepareApplication(&context, options(m_dir->path())));
        QVERIFY(!isAppSecureStorageSilent());
    }

    void unopenableBoxesStillEndTheSplash() {
        // An ordinary file stands where a folder is needed, so the path below it,
        // not-a-folder/home, cannot be created and the boxes cannot be opened.
        const QString blocker = m_dir->filePath(QStringLiteral("not-a-folder"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        StartupContext context;
        QCoro::waitFor(prepareApplication(&context, options(blocker + QStringLiteral("/home"))));
        // The config object exists but holds no initialised state. TessaroApp receives it all the
        // same and must still become ready.
        QVERIFY(!context.remoteConfig->isInitialised());
        TessaroApp root(context.container.get(), context.remoteConfig);
        root.show();
        QVERIFY(processEventsUntil([&] { return root.isReady(); }));
    }

    void quickConnectivityChangesScheduleOneSync() {
        ManualClock clock;
        int runs = 0;
        // Set before start-up, so a background sync scheduled by the application only raises the
        // counter.
        setBackgroundSyncRunner([&runs](ProviderContainer *) {
            ++runs;
            return finished();
        });
        StartupContext context;
        QCoro::waitFor(prepareApplication(&context, options(m_dir->path())));
        TessaroApp root(context.container.get(), context.remoteConfig);
        m_connectivity->set({ConnectivityKind::Wifi});
        // Follows the first change with no events pumped in between, so both fall into one
        // scheduled sync and the counter goes from 0 to 1, not 2.
        m_connectivity->set({ConnectivityKind::Wifi, ConnectivityKind::Mobile});
        // A count of 1 alone would not be enough, since a second run could still be waiting;
        // nothing may be pending either.
        QVERIFY(processEventsUntil([&] { return runs == 1 && !isBackgroundSyncPending(); }));
        clock.advance(1s);
        QCOMPARE(runs, 1);
        // Losing the connection starts no sync, so the counter stays at 1. Coming back over
        // Ethernet is a new change to online and makes it 2.
        m_connectivity->set({ConnectivityKind::None});
        clock.advance(1s);
        QCOMPARE(runs, 1);
        m_connectivity->set({ConnectivityKind::Ethernet});
        QVERIFY(processEventsUntil([&] { return runs == 2; }));
    }

    void chargeResultLinksOpenTheirPage() {
        ManualClock clock;
        StartupContext context;
        QCoro::waitFor(prepareApplication(&context, options(m_dir->path())));
        // Passed to the application by pointer, so it is declared first and outlives it.
        ScriptedLinks links(QUrl(QStringLiteral("tessaro://wallet/charge-result?status=ok&refId=12")));
        TessaroApp root(context.container.get(), context.remoteConfig, &links);
        root.show();
        QVERIFY(processEventsUntil([&] { return root.isReady(); }));
        // The launch link replaces the splash; the page is public, so no session is needed.
        const QString launched = QStringLiteral("/wallet/charge-result?status=ok&refId=12");
        // The count of pending navigations must be back at 0 as well, because the check after the
        // foreign link relies on 0 to show that nothing was started.
        QVERIFY(processEventsUntil(
            [&] { return appRouter().currentLocation() == launched && appRouter().pendingNavigations() == 0; }));
        QCOMPARE(appRouter().currentScreen()->objectName(), QStringLiteral("ChargeResultScreen"));

        // A link from a host that is not ours starts no navigation at all.
        links.send(QUrl(QStringLiteral("https://evil.example/wallet/charge-result?status=forged")));
        clock.advance(1s);
        QCOMPARE(appRouter().pendingNavigations(), 0);
        QCOMPARE(appRouter().currentLocation(), launched);

        // The web form leads to the same page: host and language prefix are dropped while path and
        // query stay, so /fa/wallet/charge-result?status=failed opens
        // /wallet/charge-result?status=failed.
        links.send(QUrl(QStringLiteral("https://www.tessaro.ir/fa/wallet/charge-result?status=failed")));
        QVERIFY(processEventsUntil(
            [&] { return appRouter().currentLocation() == QStringLiteral("/wallet/charge-result?status=failed"); }));
    }

    void aLaterLaunchBringsTheWindowToTheFront() {
        StartupContext context;
        QCoro::waitFor(prepareApplication(&context, options(m_dir->path())));
        ScriptedLinks links(std::nullopt);
        TessaroApp root(context.container.get(), context.remoteConfig, &links);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // Another window takes the focus first, so root becoming active afterwards is the effect
        // of launchAgain() and not a state it already had.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(processEventsUntil([&] { return other.isActiveWindow(); }));
        root.showMinimized();
        QVERIFY(root.isMinimized());

        links.launchAgain();
        // Checked without pumping events: the window is restored while the signal is being
        // emitted. Only becoming active may take longer, as that depends on the window system.
        QVERIFY(!root.isMinimized());
        QVERIFY(root.isVisible());
        QVERIFY(processEventsUntil([&] { return root.isActiveWindow(); }));
    }

    void frameBudgetMonitorWaitsForTheFirstFrame() {
        ManualClock clock;
        // The monitor belongs to the whole process, and an earlier test that showed a window may
        // have left it running.
        FrameBudgetMonitor::resetForTesting();
        StartupContext context;
        QCoro::waitFor(prepareApplication(&context, options(m_dir->path())));
        TessaroApp root(context.container.get(), context.remoteConfig);
        clock.advance(1s);
        QVERIFY(!FrameBudgetMonitor::isRunning()); // not shown, nothing drawn yet
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(processEventsUntil([] { return FrameBudgetMonitor::isRunning(); }));
        // cleanup() does not touch the monitor, so it is stopped and reset here.
        FrameBudgetMonitor::stop();
        FrameBudgetMonitor::resetForTesting();
    }
};

TESSARO_TEST(StartupTest)
#include "startup_test.moc"
