#include "core/sync/page_sync.h"

#include "core/async/detached.h"
#include "core/connectivity/connectivity_service.h"

#include <QCoreApplication>
#include <QTimer>

StateProvider<int> syncGenerationProvider("syncGenerationProvider", [](Ref &) { return 0; });
StateProvider<int> dutyInstallmentsGenerationProvider("dutyInstallmentsGenerationProvider", [](Ref &) { return 0; });

namespace {

struct BackgroundSyncFlags {
    bool pending = false;
    bool inFlight = false;
    BackgroundSyncRunner runner;
};

BackgroundSyncFlags &flags() {
    static BackgroundSyncFlags f;
    return f;
}

QCoro::Task<void> runScheduled(ProviderContainer *container) {
    try {
        co_await triggerBackgroundSync(container);
    } catch (...) {
        flags().pending = false;
        throw;
    }
    flags().pending = false;
}

} // namespace

void setBackgroundSyncRunner(BackgroundSyncRunner runner) { flags().runner = std::move(runner); }
bool isBackgroundSyncPending() { return flags().pending; }
bool isBackgroundSyncInFlight() { return flags().inFlight; }

void scheduleBackgroundSync(ProviderContainer *container) {
    if (flags().inFlight || flags().pending) return;
    flags().pending = true;
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [container] { runDetached(runScheduled(container), QStringLiteral("background sync")); });
}

QCoro::Task<void> triggerBackgroundSync(ProviderContainer *container) {
    if (flags().inFlight) co_return;
    flags().inFlight = true;
    if (!ConnectivityService::isConnected()) {
        flags().inFlight = false;
        co_return;
    }
    try {
        if (flags().runner) co_await flags().runner(container);
    } catch (...) {
    }
    flags().inFlight = false;
}
