#pragma once

#include "core/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>

class ProviderContainer;

// Raised by one when synced data may have changed; lists, details and totals read again.
extern StateProvider<int> syncGenerationProvider;
// Raised by one when installments may have changed; the due-installment views read again.
extern StateProvider<int> dutyInstallmentsGenerationProvider;

// The quiet full sync started at every connectivity change that reports a connection.
// At most one runs or waits at a time: a request while one is pending or running is
// dropped, not queued.
void scheduleBackgroundSync(ProviderContainer *container);
// The background sync itself: nothing while one runs or without a connection; otherwise
// the full sync of the active account (at most 20 s), its errors swallowed. The sync
// counter rises by one when the sync reports a count above 0.
QCoro::Task<void> triggerBackgroundSync(ProviderContainer *container);

// Replaces what the background sync runs (tests); an empty runner restores the full sync.
using BackgroundSyncRunner = std::function<QCoro::Task<void>(ProviderContainer *container)>;
void setBackgroundSyncRunner(BackgroundSyncRunner runner);

bool isBackgroundSyncPending();
bool isBackgroundSyncInFlight();

// The page keys whose pages have scheduled their automatic sync, for the life of the
// process; a key removed here schedules again when its page is next shown.
QSet<QString> &syncedPageKeys();
