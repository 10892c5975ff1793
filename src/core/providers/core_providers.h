#pragma once

#include "core/providers/provider.h"
#include "core/settings/runtime_settings.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AccountDataCipher;
class ActionProcessor;
class AppDatabase;
class AuthInterceptor;
class ConnectivityGateInterceptor;
class ContactsSyncService;
class DioClient;
class FilesApi;
class HttpClient;
class InvoicePartyResolver;
class LedgerSyncService;
class OfflineInterceptor;
class QueueManager;
class RemoteConfig;
class SyncCoordinator;
class UserCounterpartyApi;
struct AppSecretStorage;
struct QueuedAction;
struct SyncResult;

// The core entries of the registry: API addresses, secure storage, the stages of the shared
// HTTP client (the client itself is core's alone: core/network/unbound_http_client.h), the
// offline queue, the field cipher, the sync services and their coordinator, remote
// configuration and a few API clients. Through appDatabaseProvider (and
// activeAccountHashProvider) everything built on the active account's database is built
// again when the active account changes.

extern Provider<QString> apiBaseUrlProvider;
extern Provider<QString> wsBaseUrlProvider;
extern Provider<const AppSecretStorage *> secureStorageProvider;
extern Provider<std::shared_ptr<ConnectivityGateInterceptor>> connectivityGateProvider;
extern Provider<std::shared_ptr<OfflineInterceptor>> offlineInterceptorProvider;
extern Provider<std::shared_ptr<AuthInterceptor>> authInterceptorProvider;
extern Provider<std::shared_ptr<QueueManager>> queueManagerProvider;
extern StreamProvider<QList<QueuedAction>> offlineQueueListProvider;
extern StreamProvider<int> offlinePendingCountProvider;
extern Provider<std::shared_ptr<ActionProcessor>> actionProcessorProvider;
// None while no account is active.
extern Provider<std::shared_ptr<AccountDataCipher>> accountDataCipherProvider;
extern Provider<std::shared_ptr<LedgerSyncService>> ledgerSyncServiceProvider;
extern Provider<std::shared_ptr<ContactsSyncService>> contactsSyncServiceProvider;
extern Provider<std::shared_ptr<SyncCoordinator>> syncCoordinatorProvider;
extern Provider<std::shared_ptr<RemoteConfig>> remoteConfigProvider;
extern Provider<std::shared_ptr<FilesApi>> filesApiProvider;
extern Provider<std::shared_ptr<UserCounterpartyApi>> userCounterpartyApiProvider;
extern Provider<std::shared_ptr<InvoicePartyResolver>> invoicePartyResolverProvider;
// The per-account setting "user.national_id_hash" of the active database.
extern FutureProvider<std::optional<QString>> accountNationalIdHashProvider;

// The full sync of the active account, waited for at most 20 s. Gives none when the limit
// passes (the sync is not cancelled and may finish in the background) or the sync fails.
QCoro::Task<std::optional<SyncResult>> runConnectivitySync(ProviderContainer *container, bool forceRelations = false);
