#pragma once

// The whole application in one process against the demo server (tools/demo_server), with
// everything it reaches from outside replaced: a temporary folder for its files, an in-memory
// secret store, a network that is always up and a manual clock. Test classes of this folder
// derive from it, start the application in init() and stop it in cleanup().

#include "demo_api.h"

#include "app/app_router.h"
#include "app/app_startup.h"
#include "app/tessaro_app.h"
#include "core/account/account_manager.h"
#include "core/auth/session_checker.h"
#include "core/config/remote_config.h"
#include "core/connectivity/connectivity_service.h"
#include "core/device/device_capability.h"
#include "core/device/device_id.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/provider_container.h"
#include "core/settings/runtime_settings.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "core/sync/page_sync.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "support/await_task.h"
#include "support/fake_connectivity.h"
#include "support/in_memory_secret_storage.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"

#include <QHash>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace whole_app {

inline QCoro::Task<std::optional<QString>> noRemoteValue(QString) { co_return std::nullopt; }

// Remote configuration that answers nothing: every flag keeps its built-in value.
inline std::shared_ptr<RemoteConfig> quietRemoteConfig(ProviderContainer *) {
    return std::make_shared<RemoteConfig>(noRemoteValue);
}

} // namespace whole_app

class WholeAppFixture : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<InMemorySecretStorage> m_secrets;
    std::unique_ptr<FakeConnectivity> m_connectivity;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<DemoApi> m_demo;
    std::unique_ptr<StartupContext> m_context;
    std::unique_ptr<TessaroApp> m_app;
    // The one-time codes the demo server sent, by phone number.
    QHash<QString, QString> m_codes;
    QString m_oldBaseUrl;

    ProviderContainer &container() { return *m_context->container; }
    Router &router() { return appRouter(); }
    bool settled() { return router().pendingNavigations() == 0; }

    // Starts the application at 1280×800 and waits until it is ready (a QVERIFY fails the test).
    void startApp() {
        PageStackView::setAnimationsEnabled(false);
        m_dir = std::make_unique<QTemporaryDir>();
        m_secrets = std::make_unique<InMemorySecretStorage>();
        setAppSecureStorage(m_secrets->storage());
        m_connectivity = std::make_unique<FakeConnectivity>(QList<ConnectivityKind>{ConnectivityKind::Wifi});
        ConnectivityService::setInstance(m_connectivity.get());
        DeviceId::resetForTesting();
        DeviceCapability::resetForTesting();
        AccountManager::instance().closeForTesting();
        SessionChecker::reset();
        m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        m_server = std::make_unique<StandInServer>();
        m_demo = std::make_unique<DemoApi>();
        m_demo->onCodeSent = [this](const QString &phone, const QString &code) { m_codes.insert(phone, code); };
        m_demo->install(*m_server);
        QVERIFY(m_server->listen());
        m_oldBaseUrl = runtime_settings::apiBaseUrl();
        runtime_settings::setApiBaseUrl(m_server->baseUrl().toString());
        AuthInterceptor::setLoginNavigator([](const QString &location) { appRouter().go(location); });
        m_context = std::make_unique<StartupContext>();
        StartupOptions options;
        options.apiBaseUrl = m_server->baseUrl();
        options.keyValueHome = m_dir->path();
        options.remoteConfig = whole_app::quietRemoteConfig;
        QCoro::waitFor(prepareApplication(m_context.get(), options));
        m_app = std::make_unique<TessaroApp>(m_context->container.get(), m_context->remoteConfig);
        m_app->resize(1280, 800);
        m_app->show();
        QVERIFY(processEventsUntil([&] { return m_app->isReady(); }));
    }

    void stopApp() {
        processEventsUntil([&] { return router().pendingNavigations() == 0; }, 2000);
        m_app.reset();
        // Calls still on their way would resume against what is freed below.
        m_server->close();
        std::shared_ptr<HttpClient> client = container().read(dioProvider);
        processEventsUntil([&] { return client->callsInFlight() == 0; });
        processEventsFor(20);
        destroyAppRouter();
        m_context.reset();
        AuthInterceptor::setLoginNavigator({});
        runtime_settings::setApiBaseUrl(m_oldBaseUrl);
        setBackgroundSyncRunner({});
        m_server.reset();
        m_demo.reset();
        m_clock.reset();
        SessionChecker::reset();
        ConnectivityService::setInstance(nullptr);
        setAppSecureStorage(std::nullopt);
        AccountManager::instance().closeForTesting();
        KeyValueStore::instance().closeAll();
        m_connectivity.reset();
        m_secrets.reset();
        m_dir.reset();
        m_codes.clear();
        PageStackView::setAnimationsEnabled(true);
    }
};
