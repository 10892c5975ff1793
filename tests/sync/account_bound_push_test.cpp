// The ledger service's push loops, and the relations that name its list, stay with the
// account the service belongs to.

#include "support/account_store_fixture.h"
#include "support/fake_connectivity.h"
#include "support/test_registry.h"
#include "sync_test_support.h"

#include "core/account/account_providers.h"
#include "core/account/account_work.h"
#include "core/connectivity/connectivity_service.h"
#include "core/device/device_id.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_relations_api.h"

#include <QTest>

using namespace synctest;
using namespace std::chrono_literals;

namespace {

const QString kSellerA = QStringLiteral("seller-a");
const QString kSellerB = QStringLiteral("seller-b");

// Two signed-in sellers, A active, the application's HTTP client on the stand-in server
// (its token stage and all), and A's ledger service over a database of A's, given the
// relations API over the shared client as the registry gives it. The server holds every
// push's answer until the clock moves on by a second.
struct TwoSellersLedger {
    ManualClock clock{QDateTime(QDate(2024, 3, 20), QTime(10, 0))};
    AccountStoreFixture store;
    FakeConnectivity connectivity;
    StandInServer server;
    ProviderContainer container;
    AppDatabase db{AppDatabase::openConnection()};
    std::shared_ptr<HttpClient> dio;
    std::unique_ptr<LedgerSyncService> service;

    TwoSellersLedger() {
        ConnectivityService::setInstance(&connectivity);
        DeviceId::resetForTesting();
        if (!server.listen()) qFatal("the stand-in server did not start");
        const QString base = server.baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        server.on("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}}).after(1s));
        AccountManager &accounts = AccountManager::instance();
        awaitTask(accounts.init());
        awaitTask(
            accounts.addAccount(QStringLiteral("دوم"), kSellerB, QStringLiteral("0002"), QStringLiteral("seller")));
        awaitTask(accounts.saveTokens(kSellerB, QStringLiteral("tok-B"), QStringLiteral("r-B")));
        awaitTask(
            accounts.addAccount(QStringLiteral("اول"), kSellerA, QStringLiteral("0001"), QStringLiteral("seller")));
        awaitTask(accounts.saveTokens(kSellerA, QStringLiteral("tok-A"), QStringLiteral("r-A")));
        awaitTask(activeAccountProvider.future(container));
        dio = container.read(dioProvider);
        UserRelationsApi::invalidateAllCache();
        service = std::make_unique<LedgerSyncService>(
            AccountWork(kSellerA), nullptr, &db, dio, std::make_shared<UserRelationsApi>(dio),
            [] { return valueOf(std::make_shared<std::optional<QString>>(kSellerA)); },
            [] { return valueOf(std::make_shared<std::optional<QString>>(QStringLiteral("seller"))); });
    }
    ~TwoSellersLedger() {
        server.close();
        processEventsUntil([this] { return dio->callsInFlight() == 0; });
        ConnectivityService::setInstance(nullptr);
        DeviceId::resetForTesting();
    }

    qint64 addPending(const QString &buyer) {
        const QDateTime now = clock.now();
        auto values = LocalTransactionsCompanion::insert(QStringLiteral("credit"), 1000, buyer, now, now, now);
        values.status = QStringLiteral("pending");
        const qint64 id = db.localTransactions().insert(values);
        db.localInstallments().insert(LocalInstallmentsCompanion::insert(id, 1, 1000, now));
        return id;
    }
    QString statusOf(qint64 id) { return awaitTask(db.transactionsDao().getById(id))->status; }
    int pushes() const { return server.countOf(kLedgerPath, "POST"); }
};

QCoro::Task<void> pushImportedRows(LedgerSyncService *service, QList<qint64> ids) {
    co_await service->pushImportedTransactions(std::move(ids));
}

} // namespace

class AccountBoundPushTest : public QObject {
    Q_OBJECT
private Q_SLOTS:

    // B becomes active while one of A's pushes waits for its answer. That push was A's and
    // is settled as A's; the loop stops there: no later push leaves (with B's token or any
    // other) and A's other rows keep waiting.
    void aSwitchStopsThePushLoopAtItsNextWait_data() {
        QTest::addColumn<bool>("imported");
        QTest::addColumn<int>("switchAt"); // the push whose answer the switch comes before
        for (const bool imported : {false, true}) {
            const char *loop = imported ? "imported" : "pending";
            for (int at = 0; at < 3; ++at) QTest::addRow("%s, during push %d", loop, at + 1) << imported << at;
        }
    }
    void aSwitchStopsThePushLoopAtItsNextWait() {
        QFETCH(bool, imported);
        QFETCH(int, switchAt);
        TwoSellersLedger f;
        const QList<qint64> ids{f.addPending(QStringLiteral("b1")), f.addPending(QStringLiteral("b2")),
                                f.addPending(QStringLiteral("b3"))};

        auto outcome = std::make_shared<async_detail::Outcome<void>>();
        if (imported) {
            async_detail::driveInto<void>(pushImportedRows(f.service.get(), ids), outcome);
        } else {
            async_detail::driveInto<void>(f.service->pushAllPending(), outcome);
        }
        for (int push = 0; push <= switchAt; ++push) {
            QVERIFY(processEventsUntil([&] { return f.pushes() == push + 1; }));
            if (push == switchAt) awaitTask(AccountManager::instance().switchTo(kSellerB));
            f.clock.advance(1s);
        }
        // A later push (there must be none) is answered too, so that the loop ends either way.
        // The clock moves only for a new push: the one answered last must not time out.
        int answered = switchAt + 1;
        QVERIFY(processEventsUntil([&] {
            if (f.pushes() > answered) {
                ++answered;
                f.clock.advance(1s);
            }
            return outcome->done;
        }));

        QCOMPARE(f.pushes(), switchAt + 1);
        for (const RecordedRequest &push : f.server.requestsTo(kLedgerPath, "POST"))
            QCOMPARE(push.header("Authorization"), QByteArray("Bearer tok-A"));
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(f.statusOf(ids.at(i)), i <= switchAt ? QStringLiteral("synced") : QStringLiteral("pending"));
        bool stopped = false;
        try {
            outcome->take();
        } catch (const AccountChangedError &error) {
            stopped = error.account() == kSellerA;
        }
        // The loop learns of the switch at its next row; after its last row there is none.
        QCOMPARE(stopped, switchAt < ids.size() - 1);
    }

    // B becomes active while A's ledger list is on its way. The list is A's and is named from
    // A's relations: none are read with B's token, so none of B's names label A's records.
    void theListIsNamedFromTheOwnersRelations() {
        TwoSellersLedger f;
        const QJsonArray sales{record(7, QStringLiteral("b1"), 1000)};
        f.server.on("GET", kLedgerPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), sales}}).after(1s));
        f.server.on("GET", QStringLiteral("/api/v1/users/me/relations"), [](const RecordedRequest &r) {
            const QString name = r.header("Authorization") == QByteArray("Bearer tok-A") ? QStringLiteral("مشتری الف")
                                                                                         : QStringLiteral("مشتری ب");
            const QJsonObject buyer{{QStringLiteral("hash_id"), QStringLiteral("b1")},
                                    {QStringLiteral("display_name"), name}};
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("items"), QJsonArray{buyer}}, {QStringLiteral("total"), 1}});
        });

        auto outcome = std::make_shared<async_detail::Outcome<QList<Transaction>>>();
        async_detail::driveInto<QList<Transaction>>(f.service->listTransactionsForUi(true), outcome);
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kLedgerPath, "GET") == 1; }));
        awaitTask(AccountManager::instance().switchTo(kSellerB));
        f.clock.advance(1s);
        QVERIFY(processEventsUntil([&] { return outcome->done; }));

        const QList<Transaction> listed = outcome->take();
        QCOMPARE(listed.size(), 1);
        QVERIFY(!listed.first().counterpartyName.has_value());
        for (const RecordedRequest &r : f.server.requests())
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-A"));
    }
};

TESSARO_TEST(AccountBoundPushTest)
#include "account_bound_push_test.moc"
