/*
 * Wires the network, database, account and sync services together as registry entries. The watches
 * form a dependency graph: a new database gives a new queue manager, which gives new gate and
 * offline interceptors, which give a new DioClient and with it new API objects and sync services.
 * Some entries watch values they do not use, just to be rebuilt along with them. The sync services
 * capture their account's hash when built, so work begun before a switch still belongs to the
 * earlier account. runConnectivitySync starts a full sync from a container, outside the builders.
 */
#include "core/providers/core_providers.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/async/with_timeout.h"
#include "core/config/remote_config.h"
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/database/contacts_dao.h"
#include "core/database/offline_queue_dao.h"
#include "core/database/user_settings_dao.h"
#include "core/export/invoice_party_resolver.h"
#include "core/files/files_api.h"
#include "core/network/connectivity_gate_interceptor.h"
#include "core/network/dio_client.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/interceptors/force_update_interceptor.h"
#include "core/network/interceptors/offline_interceptor.h"
#include "core/network/interceptors/security_headers_interceptor.h"
#include "core/network/unbound_http_client.h"
#include "core/offline_queue/action_processor.h"
#include "core/offline_queue/queue_manager.h"
#include "core/profile/account_identity.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_counterparty_api.h"
#include "core/relations/user_relations_api.h"
#include "core/settings/runtime_settings.h"
#include "core/storage/app_secret_storage.h"
#include "core/sync/contacts_sync_service.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/sync_coordinator.h"

using namespace std::chrono_literals;

// Nothing is watched here, so a changed setting is picked up only when this entry is built again.
Provider<QString> apiBaseUrlProvider("apiBaseUrlProvider", [](Ref &) { return runtime_settings::apiBaseUrl(); });

Provider<QString> wsBaseUrlProvider("wsBaseUrlProvider",
                                    [](Ref &ref) { return wsBaseFromApiBase(ref.watch(apiBaseUrlProvider)); });

Provider<const AppSecretStorage *> secureStorageProvider("secureStorageProvider",
                                                         [](Ref &) { return &kAppSecureStorage(); });

namespace {

// Always present; typed as possibly absent like the stage it feeds.
Provider<std::shared_ptr<SecurityHeadersInterceptor>> securityHeadersInterceptorProvider(
    "_securityHeadersInterceptorProvider", [](Ref &) { return std::make_shared<SecurityHeadersInterceptor>(); });

// Options for the separate client that the auth interceptor receives. That client cannot come from
// dioProvider: dioClientProvider watches authInterceptorProvider, so the two entries would depend
// on each other.
HttpClient::Options refreshClientOptions(const QString &apiBaseUrl) {
    return DioClient::jsonOptions(apiBaseUrl, 10s, 15s, 15s);
}

// The hash id and role of the account a service was built for, whichever is active now;
// none for the single-session keys or an account no longer listed.
QCoro::Task<std::optional<LocalAccount>> listedAccount(QString hashId) {
    // An empty hash is what the services pass when they were built with no active account.
    if (hashId.isEmpty()) co_return std::nullopt;
    // The account list is read only after init has finished. An error while reading it counts as
    // "not listed".
    co_await AccountManager::instance().init();
    try {
        for (const LocalAccount &account : AccountManager::instance().accounts())
            if (account.hashId == hashId) co_return account;
    } catch (...) {
    }
    co_return std::nullopt;
}

// Looks the account up again on each call instead of trusting the captured hash, so the answer
// turns to none once the account has left the list.
QCoro::Task<std::optional<QString>> ownerHashId(QString hashId) {
    const std::optional<LocalAccount> account = co_await listedAccount(hashId);
    if (!account) co_return std::nullopt;
    co_return account->hashId;
}

QCoro::Task<std::optional<QString>> ownerRole(QString hashId) {
    const std::optional<LocalAccount> account = co_await listedAccount(hashId);
    if (!account) co_return std::nullopt;
    // The role comes from the list at the time of the call, so a role changed after the service
    // was built is seen.
    co_return account->role;
}

// A failed request and an unreadable answer both end as no value, so callers cannot tell them
// apart from the result. The client is held by value and stays alive across the await.
QCoro::Task<std::optional<QString>> fetchRemoteConfigValue(std::shared_ptr<HttpClient> dio, QString key) {
    try {
        const HttpResponse response = co_await dio->get(RemoteConfigApi::pathFor(key));
        co_return RemoteConfigApi::parseValue(response.body);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Keeps the coordinator alive for as long as its sync runs.
QCoro::Task<SyncResult> runFullSyncOf(std::shared_ptr<SyncCoordinator> coordinator, bool forceRelations) {
    co_return co_await coordinator->runFullSync(forceRelations);
}

} // namespace

Provider<std::shared_ptr<ConnectivityGateInterceptor>> connectivityGateProvider(
    "connectivityGateProvider", [](Ref &ref) {
        // The value is not used: the watch replaces the gate whenever the queue manager is
        // replaced, and so whenever the database is. offlineInterceptorProvider does the same.
        ref.watch(queueManagerProvider);
        return std::make_shared<ConnectivityGateInterceptor>();
    });

Provider<std::shared_ptr<OfflineInterceptor>> offlineInterceptorProvider("offlineInterceptorProvider", [](Ref &ref) {
    ref.watch(queueManagerProvider);
    return std::make_shared<OfflineInterceptor>();
});

Provider<std::shared_ptr<AuthInterceptor>> authInterceptorProvider("authInterceptorProvider", [](Ref &ref) {
    const QString base = ref.watch(apiBaseUrlProvider);
    const AppSecretStorage *storage = ref.watch(secureStorageProvider);
    return std::make_shared<AuthInterceptor>(std::make_shared<HttpClient>(refreshClientOptions(base)), *storage);
});

Provider<std::shared_ptr<DioClient>> dioClientProvider("dioClientProvider", [](Ref &ref) {
    const QString base = ref.watch(apiBaseUrlProvider);
    auto auth = ref.watch(authInterceptorProvider);
    auto offline = ref.watch(offlineInterceptorProvider);
    auto gate = ref.watch(connectivityGateProvider);
    auto headers = ref.watch(securityHeadersInterceptorProvider);
    auto client =
        std::make_shared<DioClient>(auth, base, gate, std::make_shared<ForceUpdateInterceptor>(ref), offline, headers);
    // Must come after the client is built, because the client takes the interceptor in its
    // constructor. The interceptor depends only on the base address and the storage, so it can
    // outlast a client; when a new queue manager brings a new client, this call points the same
    // interceptor at the new one.
    auth->setRetryClient(client->dio);
    return client;
});

Provider<std::shared_ptr<HttpClient>> dioProvider("dioProvider",
                                                  [](Ref &ref) { return ref.watch(dioClientProvider)->dio; });

Provider<std::shared_ptr<QueueManager>> queueManagerProvider("queueManagerProvider", [](Ref &ref) {
    // Watched because the queue lives in the account's database: another database needs a manager
    // on its own DAO.
    AppDatabase *database = ref.watch(appDatabaseProvider);
    return std::make_shared<QueueManager>(database->offlineQueueDao());
});

StreamProvider<QList<QueuedAction>> offlineQueueListProvider(
    "offlineQueueListProvider", [](Ref &ref, StreamSink<QList<QueuedAction>> sink) {
        auto manager = ref.watch(queueManagerProvider);
        // Both callbacks hold a copy of the sink, so it stays valid after the builder returns.
        // Errors are passed on too, and reach the entry as an error instead of ending silently.
        auto connection = manager->watchAllVisible().listen(
            sink.context(), [sink](const QList<QueuedAction> &actions) { sink.add(actions); },
            [sink](std::exception_ptr error) { sink.addError(error); });
        // Cuts the listener when the entry is disposed, so that a former queue manager cannot go
        // on feeding the sink. offlinePendingCountProvider needs this for the same reason.
        ref.onDispose([connection] { QObject::disconnect(connection); });
    });

StreamProvider<int> offlinePendingCountProvider("offlinePendingCountProvider", [](Ref &ref, StreamSink<int> sink) {
    auto manager = ref.watch(queueManagerProvider);
    auto connection = manager->watchPendingCount().listen(
        sink.context(), [sink](const int &count) { sink.add(count); },
        [sink](std::exception_ptr error) { sink.addError(error); });
    ref.onDispose([connection] { QObject::disconnect(connection); });
});

Provider<std::shared_ptr<ActionProcessor>> actionProcessorProvider("actionProcessorProvider", [](Ref &ref) {
    // None of the four is handed to the processor. They are watched so that a change in the
    // database, queue, client or ledger service yields a new processor.
    ref.watch(appDatabaseProvider);
    ref.watch(queueManagerProvider);
    ref.watch(dioProvider);
    ref.watch(ledgerSyncServiceProvider);
    return std::make_shared<ActionProcessor>();
});

Provider<std::shared_ptr<AccountDataCipher>> accountDataCipherProvider(
    "accountDataCipherProvider", [](Ref &ref) -> std::shared_ptr<AccountDataCipher> {
        const auto hashId = ref.watch(activeAccountHashProvider);
        // No active account means no cipher, and the entries that watch this one pass the null
        // pointer on to their services. The database and storage are not watched in that case; the
        // account hash alone triggers the next build.
        if (!hashId) return nullptr;
        AppDatabase *database = ref.watch(appDatabaseProvider);
        const AppSecretStorage *storage = ref.watch(secureStorageProvider);
        return std::make_shared<AccountDataCipher>(*storage, database->userSettingsDao(), *hashId);
    });

Provider<std::shared_ptr<LedgerSyncService>> ledgerSyncServiceProvider("ledgerSyncServiceProvider", [](Ref &ref) {
    AppDatabase *database = ref.watch(appDatabaseProvider);
    auto dio = ref.watch(dioProvider);
    ref.watch(queueManagerProvider);
    auto cipher = ref.watch(accountDataCipherProvider);
    auto relations = ref.watch(userRelationsApiProvider);
    // The service belongs to the account whose database it holds.
    const QString owner = ref.watch(activeAccountHashProvider).value_or(QString());
    // The callbacks capture the hash, not the active account. A service built for account A, still
    // running after a switch to B, goes on asking for the hash and role of A; with an empty owner
    // both answer none.
    return std::make_shared<LedgerSyncService>(
        AccountWork(owner), cipher, database, dio, relations, [owner] { return ownerHashId(owner); },
        [owner] { return ownerRole(owner); });
});

Provider<std::shared_ptr<ContactsSyncService>> contactsSyncServiceProvider("contactsSyncServiceProvider", [](Ref &ref) {
    AppDatabase *database = ref.watch(appDatabaseProvider);
    auto cipher = ref.watch(accountDataCipherProvider);
    auto relations = ref.watch(userRelationsApiProvider);
    // The service belongs to the account whose contacts table it fills: every page of its
    // pull carries that account.
    const QString owner = ref.watch(activeAccountHashProvider).value_or(QString());
    // The service receives plain addresses of DAOs that belong to the database and does not own
    // them, so the database must outlive it. Watching the database gives a new service with new
    // addresses when it changes.
    return std::make_shared<ContactsSyncService>(AccountWork(owner), relations, &database->contactsDao(),
                                                 &database->userSettingsDao(), cipher);
});

Provider<std::shared_ptr<SyncCoordinator>> syncCoordinatorProvider("syncCoordinatorProvider", [](Ref &ref) {
    // Not passed on, but watching it makes sure the processor exists before the coordinator does,
    // and replaces the coordinator whenever the processor is replaced.
    ref.watch(actionProcessorProvider);
    auto contacts = ref.watch(contactsSyncServiceProvider);
    auto ledger = ref.watch(ledgerSyncServiceProvider);
    AppDatabase *database = ref.watch(appDatabaseProvider);
    auto cipher = ref.watch(accountDataCipherProvider);
    return std::make_shared<SyncCoordinator>(contacts, ledger, database, cipher);
});

Provider<std::shared_ptr<RemoteConfig>> remoteConfigProvider("remoteConfigProvider", [](Ref &ref) {
    std::shared_ptr<HttpClient> dio = ref.watch(dioProvider);
    // The callback shares ownership of the client, so a lookup still works if dioProvider has
    // moved on to another client in the meantime.
    return std::make_shared<RemoteConfig>([dio](QString key) { return fetchRemoteConfigValue(dio, std::move(key)); });
});

Provider<std::shared_ptr<FilesApi>> filesApiProvider("filesApiProvider", [](Ref &ref) {
    return std::make_shared<FilesApi>(ref.watch(dioProvider));
});

Provider<std::shared_ptr<UserCounterpartyApi>> userCounterpartyApiProvider("userCounterpartyApiProvider", [](Ref &ref) {
    return std::make_shared<UserCounterpartyApi>(ref.watch(dioProvider));
});

Provider<std::shared_ptr<InvoicePartyResolver>> invoicePartyResolverProvider(
    "invoicePartyResolverProvider", [](Ref &ref) {
        AppDatabase *database = ref.watch(appDatabaseProvider);
        auto cipher = ref.watch(accountDataCipherProvider);
        auto relations = ref.watch(userRelationsApiProvider);
        // Copied as a plain bool at build time; it is the watch that brings a new resolver when
        // the active side changes between seller and buyer.
        const bool activeIsSeller = ref.watch(activeAccountIsSellerProvider);
        return std::make_shared<InvoicePartyResolver>(database, cipher, relations, activeIsSeller);
    });

FutureProvider<std::optional<QString>> accountNationalIdHashProvider("accountNationalIdHashProvider", [](Ref &ref) {
    // Watching the database reads the hash again after a switch, so the value of one account is
    // not kept for the next.
    return readAccountNationalIdHash(ref.watch(appDatabaseProvider));
});

// The container must not be null: the catch covers thrown errors only, and turns a coordinator
// that cannot be built or a sync that throws into an empty result.
QCoro::Task<std::optional<SyncResult>> runConnectivitySync(ProviderContainer *container, bool forceRelations) {
    try {
        std::shared_ptr<SyncCoordinator> coordinator = container->read(syncCoordinatorProvider);
        // The wait is limited to 20 seconds. runFullSyncOf holds its own shared pointer, so the
        // coordinator stays alive while its sync runs, even if this function has returned or the
        // registry has replaced the entry.
        co_return co_await withTimeout(runFullSyncOf(coordinator, forceRelations), 20s);
    } catch (...) {
        co_return std::nullopt;
    }
}
