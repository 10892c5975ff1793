/*
 * Checks what the app-wide provider entries hand out for the active account: database, cipher,
 * clients, queue and sync objects, both without an account and after a switch between two. A test
 * first fills the accounts box if it needs accounts, then awaits activeAccountProvider, and reads
 * the derived entries only after that. The sync tests put a slow coordinator into the container
 * and drive runConnectivitySync with a manual clock, so seconds of waiting pass at once. A table
 * test covers how the websocket base follows from the API base.
 */
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/database/app_database_pool.h"
#include "core/database/contacts_dao.h"
#include "core/network/dio_client.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/unbound_http_client.h"
#include "core/offline_queue/queue_manager.h"
#include "core/providers/core_providers.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "core/sync/contacts_sync_service.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/sync_coordinator.h"
#include "support/account_store_fixture.h"
#include "support/in_memory_secret_storage.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A sync that takes `duration` on the active clock and counts how far it got.
class SlowSyncCoordinator : public SyncCoordinator {
public:
    // The base gets four null pointers, so this class may use only its own runFullSync() and
    // nothing that reaches for a database or a client.
    SlowSyncCoordinator(std::chrono::milliseconds duration, int *finished, bool fail = false)
        : SyncCoordinator(nullptr, nullptr, nullptr, nullptr), m_duration(duration), m_finished(finished),
          m_fail(fail) {}

    // The values go by copy into a static coroutine, whose frame therefore holds no `this`. A sync
    // that is still sleeping does not depend on the coordinator object being alive.
    QCoro::Task<SyncResult> runFullSync(bool forceRelations) override {
        return run(m_duration, m_finished, m_fail, forceRelations);
    }

private:
    // The count goes up before the throw, so it records that a run reached its end even when that
    // run fails. `force` is passed back in the first field: a forced run gives {1, 2, 3}, an
    // unforced one {0, 2, 3}.
    static QCoro::Task<SyncResult> run(std::chrono::milliseconds duration, int *finished, bool fail, bool force) {
        co_await sleepFor(duration);
        ++*finished;
        if (fail) throw std::runtime_error("sync failed");
        co_return SyncResult{force ? 1 : 0, 2, 3};
    }

    std::chrono::milliseconds m_duration;
    // Belongs to the test. It is written after the sleep, so it has to outlive a sync that runs on
    // in the background.
    int *m_finished;
    bool m_fail;
};

// Both ids hold a character that does not appear in the database name: "seller-1" belongs to
// "tessaro_seller_1" and "buyer/2" to "tessaro_buyer_2". The cipher, in contrast, keeps the id
// unchanged.
const QString kTwoAccounts =
    QStringLiteral("[{\"hashId\":\"seller-1\",\"role\":\"seller\",\"displayName\":\"فروشگاه\",\"phoneLast4\":\"1234\","
                   "\"isLoggedIn\":true,\"lastLoginAt\":null},"
                   "{\"hashId\":\"buyer/2\",\"role\":\"buyer\",\"displayName\":\"خریدار\",\"phoneLast4\":\"5678\","
                   "\"isLoggedIn\":true,\"lastLoginAt\":null}]");

} // namespace

class CoreProvidersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before each test function and data row. When the check fails, the test
    // itself is not run, so the tests can use the fixture without checking it again.
    void init() {
        m_store = std::make_unique<AccountStoreFixture>();
        QVERIFY(m_store->isValid());
        m_secrets = &m_store->secrets;
        m_box = m_store->emptyAccountsBox();
    }
    // The box and the borrowed pointer are let go before the fixture they came from is destroyed.
    void cleanup() {
        m_box.reset();
        m_secrets = nullptr;
        m_store.reset();
    }

    void webSocketBase_data() {
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("ws");
        QTest::newRow("https") << QStringLiteral("https://api.example.ir") << QStringLiteral("wss://api.example.ir");
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8080") << QStringLiteral("ws://127.0.0.1:8080");
        QTest::newRow("only at the start") << QStringLiteral("ftp://https://x") << QStringLiteral("ftp://https://x");
        QTest::newRow("no scheme") << QStringLiteral("api.example.ir") << QStringLiteral("api.example.ir");
    }
    void webSocketBase() {
        QFETCH(QString, api);
        QFETCH(QString, ws);
        QCOMPARE(wsBaseFromApiBase(api), ws);
    }

    void withoutAnActiveAccountEverythingUsesThePreloginDatabase() {
        ProviderContainer container;
        // Awaited first, so that the reads below see a settled answer (no account) and not one
        // that is still loading.
        QCoro::waitFor(activeAccountProvider.future(container));
        // The pool returns the same object for the same name, so comparing addresses is enough to
        // tell which database an entry uses.
        AppDatabase *prelogin = &AppDatabasePool::open(QStringLiteral("tessaro_prelogin"));
        QCOMPARE(container.read(activeAccountHashProvider), std::nullopt);
        QCOMPARE(container.read(appDatabaseProvider), prelogin);
        QCOMPARE(container.read(accountDataCipherProvider), nullptr);
        QCOMPARE(container.read(ledgerSyncServiceProvider)->database(), prelogin);
        QCOMPARE(&container.read(contactsSyncServiceProvider)->contactsDao()->attachedDatabase(), prelogin);
        QCOMPARE(container.read(syncCoordinatorProvider)->database(), prelogin);
        QCOMPARE(container.read(syncCoordinatorProvider)->cipher(), nullptr);
        // The token-refresh stage and the shared client are wired together.
        auto dioClient = container.read(dioClientProvider);
        QVERIFY(dioClient->authInterceptor()->repeatsThrough(container.read(dioProvider).get()));
        QCOMPARE(container.read(dioProvider)->options().connectTimeout, 15000ms);
    }

    void anAccountSwitchRebuildsTheAccountScopedEntries() {
        // Both keys are written before the container resolves the active account. The second must
        // name an id from the list in the first.
        m_box->put(AccountManager::accountsKey, kTwoAccounts);
        m_box->put(AccountManager::activeAccountKey, QStringLiteral("seller-1"));
        ProviderContainer container;
        QCoro::waitFor(activeAccountProvider.future(container));

        QCOMPARE(container.read(appDatabaseProvider), &AppDatabasePool::open(QStringLiteral("tessaro_seller_1")));
        const auto cipher = container.read(accountDataCipherProvider);
        QVERIFY(cipher);
        QCOMPARE(cipher->accountHash(), QStringLiteral("seller-1"));
        // These copies keep the old objects alive across the switch. If they were freed, a new
        // object could get the same address and look unchanged in the comparisons below.
        const auto dio = container.read(dioProvider);
        const auto queue = container.read(queueManagerProvider);
        const auto sync = container.read(syncCoordinatorProvider);
        const auto auth = container.read(authInterceptorProvider);
        const auto remote = container.read(remoteConfigProvider);
        // Reading again without a change gives the same objects.
        QCOMPARE(container.read(dioProvider), dio);
        QCOMPARE(container.read(syncCoordinatorProvider), sync);

        // The order matters: the manager switches first, then the entry is invalidated so that it
        // asks again, and its new future is awaited before anything derived from it is read.
        QCoro::waitFor(AccountManager::instance().switchTo(QStringLiteral("buyer/2")));
        container.invalidate(activeAccountProvider);
        QCoro::waitFor(activeAccountProvider.future(container));

        AppDatabase *buyerDb = &AppDatabasePool::open(QStringLiteral("tessaro_buyer_2"));
        QCOMPARE(container.read(appDatabaseProvider), buyerDb);
        QVERIFY(container.read(dioProvider) != dio);
        QVERIFY(container.read(queueManagerProvider) != queue);
        QVERIFY(container.read(syncCoordinatorProvider) != sync);
        QVERIFY(container.read(remoteConfigProvider) != remote);
        QCOMPARE(container.read(syncCoordinatorProvider)->database(), buyerDb);
        QCOMPARE(container.read(accountDataCipherProvider)->accountHash(), QStringLiteral("buyer/2"));
        // The token-refresh stage does not depend on the account; it gets the new client.
        QCOMPARE(container.read(authInterceptorProvider), auth);
        QVERIFY(auth->repeatsThrough(container.read(dioProvider).get()));
        // The earlier account's database stays in the pool.
        QCOMPARE(&AppDatabasePool::open(QStringLiteral("tessaro_seller_1")), sync->database());
    }

    // A sync of 25 s meets a limit of 20 s. At 19 s the caller still waits, at 20 s it gets no
    // result while `finished` is 0, and at 25 s the sync reaches its end and `finished` becomes 1.
    void connectivitySyncGivesUpAfterTwentySecondsWithoutCancelling() {
        ManualClock clock;
        int finished = 0;
        ProviderContainer container;
        auto coordinator = std::make_shared<SlowSyncCoordinator>(25s, &finished);
        container.overrideWith(syncCoordinatorProvider,
                               [coordinator](Ref &) -> std::shared_ptr<SyncCoordinator> { return coordinator; });
        bool returned = false;
        // Starts out holding a value, so that the empty result checked below must come from the
        // call.
        std::optional<SyncResult> result{SyncResult{}};
        // A coroutine lambda reaches its captures through the closure object. It is kept in a
        // named variable because a temporary would be gone when the coroutine resumes.
        auto waiter = [&]() -> QCoro::Task<void> {
            result = co_await runConnectivitySync(&container);
            returned = true;
        };
        // The task runs at once up to its first wait, so the sync and its time limit both start at
        // the clock's present time.
        auto task = waiter();
        clock.advance(19s);
        QVERIFY(!returned);
        clock.advance(1s);
        QVERIFY(returned);
        QCOMPARE(result, std::nullopt);
        QCOMPARE(finished, 0);
        clock.advance(5s); // still running in the background
        QCOMPARE(finished, 1);
    }

    // A forced run passes its numbers through. A run that throws ends in an empty optional, as a
    // timeout does, and the exception does not reach the caller.
    void connectivitySyncPassesTheResultOrNone() {
        ManualClock clock;
        int finished = 0;
        ProviderContainer container;
        auto good = std::make_shared<SlowSyncCoordinator>(1s, &finished);
        container.overrideWith(syncCoordinatorProvider,
                               [good](Ref &) -> std::shared_ptr<SyncCoordinator> { return good; });
        auto task = runConnectivitySync(&container, true);
        // The clock has to move before waitFor(): the sleep follows manual time, and nothing would
        // advance it while waitFor() blocks.
        clock.advance(1s);
        QCOMPARE(QCoro::waitFor(task), std::optional<SyncResult>(SyncResult{1, 2, 3}));

        auto failing = std::make_shared<SlowSyncCoordinator>(1s, &finished, true);
        // A second override replaces the first, although the container has already handed out the
        // earlier coordinator.
        container.overrideWith(syncCoordinatorProvider,
                               [failing](Ref &) -> std::shared_ptr<SyncCoordinator> { return failing; });
        auto failed = runConnectivitySync(&container);
        clock.advance(1s);
        QCOMPARE(QCoro::waitFor(failed), std::nullopt);
    }

private:
    std::unique_ptr<AccountStoreFixture> m_store;
    // Points into m_store and is valid only between init() and cleanup().
    InMemorySecretStorage *m_secrets = nullptr;
    std::shared_ptr<KeyValueBox> m_box;
};

TESSARO_TEST(CoreProvidersTest)
#include "core_providers_test.moc"
