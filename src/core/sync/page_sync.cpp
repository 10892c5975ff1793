/*
 * Keeps background syncs from overlapping by means of two flags in one process-wide record.
 * Scheduling raises pending and posts a zero-delay timer; when it fires, a detached coroutine
 * awaits the trigger, which raises inFlight around the runner, and pending drops once the trigger
 * returns. Code that awaits the trigger directly never touches pending, so there inFlight alone
 * turns a second run away.
 */
#include "core/sync/page_sync.h"

#include "core/async/detached.h"
#include "core/connectivity/connectivity_service.h"
#include "core/providers/core_providers.h"
#include "core/sync/sync_coordinator.h"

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

// The full sync through the connectivity path (20 s limit, no result on failure); the
// sync counter rises only when the sync changed something.
QCoro::Task<void> connectivityFullSync(ProviderContainer *container) {
    const std::optional<SyncResult> result = co_await runConnectivitySync(container, false);
    // The counts decide only whether the counter moves, not how far: counts of 0, 0 and 3 raise it
    // by one, while 0, 0 and 0 leave it alone.
    if (result && (result->contactsProcessed > 0 || result->contactsScored > 0 || result->ledgerChanges > 0))
        syncGenerationProvider.update(*container, [](int value) { return value + 1; });
}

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

QSet<QString> &syncedPageKeys() {
    static QSet<QString> keys;
    return keys;
}

void setBackgroundSyncRunner(BackgroundSyncRunner runner) { flags().runner = std::move(runner); }
bool isBackgroundSyncPending() { return flags().pending; }
bool isBackgroundSyncInFlight() { return flags().inFlight; }

void scheduleBackgroundSync(ProviderContainer *container) {
    // A scheduled run keeps pending raised until it has finished, not just until the timer fires.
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
        // The runner is copied into the coroutine frame, so replacing the stored one during a run
        // does not destroy the callable being awaited.
        BackgroundSyncRunner runner = flags().runner ? flags().runner : BackgroundSyncRunner(connectivityFullSync);
        co_await runner(container);
    } catch (...) {
    }
    flags().inFlight = false;
}
