#include "app/app_startup.h"
#include "core/async/detached.h"
#include "shared/widgets/app_update_actions.h"
#include "shared/widgets/home_header.h"

#include "app/app_redirect.h"
#include "app/app_router.h"
#include "app/app_texts.h"
#include "app/application_fonts.h"
#include "app/tessaro_app.h"
#include "build_config.h"
#include "core/account/account_manager.h"
#include "core/account/account_scope.h"
#include "core/async/with_timeout.h"
#include "core/config/remote_config.h"
#include "core/crash/crash_reporter.h"
#include "core/deeplink/deep_link_source.h"
#include "core/device/device_capability.h"
#include "core/device/device_id.h"
#include "core/files/private_temp_file.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/settings/runtime_settings.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "core/storage/theme_mode_store.h"
#include "core/utils/process_heap.h"

#include "shared/navigation/router.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/first_frame_probe.h"
#include "shared/widgets/frame_timing_filter.h"
#include "shared/widgets/kit_accessibility.h"

#include <QApplication>
#include <QLibraryInfo>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTranslator>

namespace {

// The home header's update check and mobile-application sheet run as detached work.
void installHomeHeaderActions() {
    HomeHeaderBar::setActions({
        [](QWidget *context, ProviderContainer *container) {
            runDetached(checkForAppUpdate(context, container), QStringLiteral("home_header.update_check"));
        },
        [](QWidget *context, ProviderContainer *container) {
            runDetached(showMobileAppDownloadSheet(context, container), QStringLiteral("home_header.mobile_app"));
        },
    });
}

} // namespace

namespace {

// How long a later launch tries to reach the running copy.
constexpr int HandOverLimitMs = 5000;

QCoro::Task<void> setKeyValueHome(QString folder) {
    KeyValueStore::instance().setHome(folder);
    co_return;
}

// Reads (or creates) the installation id, the first step that asks the secure store. The
// store counts as silent from the moment the step passes its limit until it answers.
QCoro::Task<void> loadDeviceId(std::shared_ptr<bool> finished) {
    try {
        co_await DeviceId::get(kAppSecureStorage());
    } catch (...) {
    }
    *finished = true;
    setAppSecureStorageSilent(false);
}

QCoro::Task<void> initAccounts() { co_await AccountManager::instance().init(); }

QCoro::Task<void> initRemoteConfig(std::shared_ptr<RemoteConfig> config) {
    if (config) co_await config->init();
}

// Waits for one step at most `limit`; a failure or a late step is ignored.
QCoro::Task<void> limited(QCoro::Task<void> step, std::chrono::milliseconds limit) {
    try {
        co_await withTimeout(std::move(step), limit);
    } catch (...) {
    }
}

// Waits for the first paint of the start-up splash, at most a quarter of a second.
QCoro::Task<void> firstFrameOf(StartupSplash *splash) {
    if (!splash->hasPainted()) co_await qCoro(splash, &StartupSplash::firstPainted, std::chrono::milliseconds(250));
}

} // namespace

StartupContext::StartupContext() = default;

StartupContext::~StartupContext() {
    if (crashReporter) {
        if (CrashReporter::instance() == crashReporter.get()) CrashReporter::setInstance(nullptr);
        crashReporter->uninstall();
    }
    if (AppContainer::instance().container == container.get()) AppContainer::instance().container = nullptr;
}

StartupOptions defaultStartupOptions() {
    StartupOptions o;
    o.apiBaseUrl = QUrl(runtime_settings::apiBaseUrl());
    o.remoteConfig = [](ProviderContainer *container) { return container->read(remoteConfigProvider); };
    return o;
}

QCoro::Task<void> prepareApplication(StartupContext *context, StartupOptions options) {
    // 1. Crash reports first, on a small client of their own.
    context->crashReporter =
        std::make_unique<CrashReporter>(CrashReporter::createClient(options.apiBaseUrl), kAppSecureStorage());
    context->crashReporter->setup();
    CrashReporter::setInstance(context->crashReporter.get());

    // 2. The five preparation steps, each limited.
    const QString home = options.keyValueHome.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                             : options.keyValueHome;
    co_await limited(setKeyValueHome(home), options.stepLimit);
    co_await limited(ThemeModeStore::instance().init(), options.stepLimit);
    auto deviceIdFinished = std::make_shared<bool>(false);
    co_await limited(loadDeviceId(deviceIdFinished), options.stepLimit);
    if (!*deviceIdFinished) setAppSecureStorageSilent(true);
    co_await limited(initAccounts(), options.stepLimit);
    co_await limited(DeviceCapability::init(), options.stepLimit);

    // 3. The registry, also for code outside the view tree.
    context->container = std::make_unique<ProviderContainer>();
    AppContainer::instance().container = context->container.get();
    // Nothing of one account outlives its change, on every road that changes it.
    AccountScope::followActiveAccount(*context->container);

    // 4. The remote configuration (this builds the shared HTTP client behind it).
    try {
        if (options.remoteConfig) context->remoteConfig = options.remoteConfig(context->container.get());
        co_await limited(initRemoteConfig(context->remoteConfig), options.stepLimit);
    } catch (...) {
    }
}

bool installToolkitTranslations(QCoreApplication &app) {
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_fa"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

// The command line as the system gave it. On Windows `argv` is in the ANSI code page, which
// loses letters of a link outside it: the wide command line is read there, as the toolkit does.
QStringList launchArguments(int argc, char **argv) {
    QStringList arguments;
#ifdef Q_OS_WIN
    int count = 0;
    if (LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) arguments.append(QString::fromWCharArray(wide[i]));
        LocalFree(wide);
        if (count == argc) return arguments;
        arguments.clear();
    }
#endif
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

int toolkitArgumentCount(const QStringList &arguments) {
    if (runtime_settings::carriesOperands(arguments)) return qMin<int>(int(arguments.size()), 1);
    return int(arguments.size());
}

int runTessaro(int argc, char **argv) {
    FirstFrameProbe::mark("static initialisers");
    configureProcessHeap();
    // The line is read before the toolkit takes its own options out of it. A line that opens
    // a link gives the link and nothing else: no option beside it, neither ours nor the
    // toolkit's, changes a setting (a launcher that splits a link at a stray quote hands the
    // rest over as further arguments).
    const QStringList arguments = launchArguments(argc, argv);
    int toolkitArgc = qMin(argc, toolkitArgumentCount(arguments));
    QApplication app(toolkitArgc, argv);
    FirstFrameProbe::mark("QApplication");
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationDisplayName(AppTexts::appTitle);
    // Ties the windows to the installed desktop entry (its name and icon in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSARO_APP_ID));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    if (!installToolkitTranslations(app)) qWarning("Qt's Persian translations (qtbase_fa) were not found");
    FirstFrameProbe::mark("toolkit translations");

    // One copy per user: a later launch hands its link (if any) to the running copy, which
    // comes to the front, and ends. The copy that runs receives the links from now on.
    DesktopDeepLinkSource deepLinks(arguments, DesktopDeepLinkSource::defaultServerName());
    if (deepLinks.isSecondInstance()) {
        if (deepLinks.handOverToRunningInstance(HandOverLimitMs)) return 0;
        qWarning("Tessaro is already running but did not answer");
        return 1;
    }
    FirstFrameProbe::mark("single-copy check");

    // Before the first widget: assistive technology that already listens describes every
    // widget through the kit from the start.
    KitAccessibility::install();
    // The window comes up at once with the navy start-up splash; the preparation steps (the
    // secure store, the accounts, the configuration) run behind it.
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("TessaroWindow"));
    window->setWindowTitle(AppTexts::appTitle);
    auto *pages = new QStackedLayout(window.get());
    pages->setContentsMargins(0, 0, 0, 0);
    auto *early = new StartupSplash(window.get());
    pages->addWidget(early);
    window->resize(1280, 800);
    FirstFrameProbe::installIfAsked(window.get());
    window->show();
    FirstFrameProbe::mark("window built and shown");
    // Everything else waits until the splash is on screen (or a moment has passed without it).
    QCoro::waitFor(firstFrameOf(early));
    // Documents an earlier run left in the private folder (it ended before removing them).
    private_temp::removeLeftovers();

    DesktopDeepLinkSource::registerUrlScheme();
    registerApplicationFonts();
    applyApplicationTheme(app);
    installHomeHeaderActions();
    DesktopFileDialogs::install();

    if (!runtime_settings::applyRequestedApiBaseUrl(arguments))
        qWarning("Tessaro: the API address given is not an http(s) URL; using %s",
                 qPrintable(runtime_settings::buildApiBaseUrl()));
    const StartupOptions options = defaultStartupOptions();
    // A forced sign-out of the HTTP client's token stage opens the sign-in page.
    AuthInterceptor::setLoginNavigator([](const QString &location) { appRouter().go(location); });
    AppRedirect::setApiBaseUrlSource([url = options.apiBaseUrl] { return url; });
    StartupContext context;
    QCoro::waitFor(prepareApplication(&context, options));

    auto *root = new TessaroApp(context.container.get(), context.remoteConfig, &deepLinks, window.get());
    pages->addWidget(root);
    pages->setCurrentWidget(root);
    delete early;
    // Frame timings of the window feed the frame-budget monitor the root view starts.
    FrameTimingFilter::installForFrameBudget(window.get());
    const int code = QApplication::exec();
    FrameBudgetMonitor::stop();
    FrameBudgetMonitor::setTimingsSource(nullptr);
    window.reset();
    AuthInterceptor::setLoginNavigator({});
    destroyAppRouter();
    return code;
}
