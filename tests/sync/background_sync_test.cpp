// The background sync after a connectivity change, and the financial cache flush.

#include "full_sync_fixture.h"
#include "support/fake_connectivity.h"
#include "support/test_registry.h"

#include "core/account/account_providers.h"
#include "core/connectivity/connectivity_service.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/financial_cache_flush.h"
#include "core/sync/page_sync.h"
#include "core/sync/user_refresh.h"
#include "core/wallet/wallet_caches.h"

#include <QTest>

using namespace synctest;
using namespace std::chrono_literals;

namespace {

// Both init() and cleanup() walk this array. A view left out gets no recorder, so dropping it
// would leave no entry in m_dropped and the exact list comparisons below could not notice it.
constexpr CachedView kAllViews[] = {
    CachedView::contactList,          CachedView::contactStream,           CachedView::contactOutstanding,
    CachedView::contactDetail,        CachedView::transactionList,         CachedView::counterpartyInstallments,
    CachedView::transactionDetail,    CachedView::installmentDetail,       CachedView::txInstallments,
    CachedView::sellerDashboard,      CachedView::buyerSellerList,         CachedView::buyerPendingDeletions,
    CachedView::buyerAllInstallments, CachedView::buyerSellerTransactions, CachedView::buyerSellerInstallments,
    CachedView::buyerDashboard,       CachedView::walletOverview,          CachedView::walletBalance,
    CachedView::walletData,           CachedView::walletHistory,
};

using Dropped = QList<QPair<CachedView, CachedViewKey>>;

} // namespace

// Tests the code that drops cached views by putting a recorder behind each view and comparing what
// was recorded. The connectivity instance and the invalidators are set through free or static
// functions and outlive a single test, so init() and cleanup() have to stay symmetrical.
class BackgroundSyncTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeConnectivity> m_connectivity;
    // Kept in call order with repeats, because the flush tests compare the whole list: a view
    // dropped twice must appear twice.
    Dropped m_dropped;

private slots:
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts with an empty record and a fresh fake connectivity.
    void init() {
        m_connectivity = std::make_unique<FakeConnectivity>();
        ConnectivityService::setInstance(m_connectivity.get());
        m_dropped.clear();
        for (const CachedView view : kAllViews)
            setCachedViewInvalidator(view, [this, view](ProviderContainer &, const CachedViewKey &key) {
                // The key is stored with the view, which lets a test tell a drop for one hash or
                // transaction from a drop of all entries.
                m_dropped.append({view, key});
            });
    }
    void cleanup() {
        // The recorders capture this object, so they are replaced by empty functions rather than
        // left installed after the test.
        for (const CachedView view : kAllViews) setCachedViewInvalidator(view, {});
        // The service was given a raw pointer to the fake. It is cleared first, so that it does
        // not dangle once the fake is destroyed on the next line.
        ConnectivityService::setInstance(nullptr);
        m_connectivity.reset();
    }

    // Two schedules one millisecond apart must collapse into a single run, seen as one relations
    // page and one ledger request.
    void quickConnectivityChangesRunOneSync() {
        FullSyncFixture f;
        f.addRelations(1);
        ProviderContainer container;
        // The override captures a copy of the shared pointer, so the container shares ownership of
        // the coordinator and does not refer back to the fixture. The other tests follow the same
        // pattern.
        std::shared_ptr<SyncCoordinator> coordinator = f.coordinator;
        container.overrideWith(syncCoordinatorProvider, [coordinator](Ref &) { return coordinator; });
        scheduleBackgroundSync(&container);
        f.clock.advance(1ms);
        scheduleBackgroundSync(&container);
        QVERIFY(isBackgroundSyncPending());
        // Both flags are needed: a run that has left the waiting state may still be in flight, and
        // the counts below would then be read too early.
        QVERIFY(processEventsUntil([] { return !isBackgroundSyncPending() && !isBackgroundSyncInFlight(); }));
        QCOMPARE(f.relationPages(), 1);
        QCOMPARE(f.ledgerRequests(), 1);
        // One contact merged: the lists read again.
        QCOMPARE(container.read(syncGenerationProvider), 1);
    }

    // The generation counter follows merged changes, not completed runs. The first sync asks for
    // an empty ledger and leaves it at 0; the second finds one new record and moves it to 1.
    void aSyncWithoutChangesLeavesTheCounter() {
        FullSyncFixture f;
        ProviderContainer container;
        std::shared_ptr<SyncCoordinator> coordinator = f.coordinator;
        container.overrideWith(syncCoordinatorProvider, [coordinator](Ref &) { return coordinator; });
        awaitTask(triggerBackgroundSync(&container));
        QCOMPARE(f.ledgerRequests(), 1);
        QCOMPARE(container.read(syncGenerationProvider), 0);
        f.ledger.append(record(3, QStringLiteral("B"), 1000));
        f.later();
        awaitTask(triggerBackgroundSync(&container));
        QCOMPARE(container.read(syncGenerationProvider), 1);
        // A background sync leaves the duty installments counter alone even when it merges
        // something. The flush, tested further down, raises both counters.
        QCOMPARE(container.read(dutyInstallmentsGenerationProvider), 0);
    }

    // One relation is waiting on the server, which would raise the counter if the sync ran, so a
    // counter of 0 together with no requests shows that it stopped before doing anything.
    void offlineMakesNoRequest() {
        FullSyncFixture f;
        f.addRelations(1);
        ProviderContainer container;
        std::shared_ptr<SyncCoordinator> coordinator = f.coordinator;
        container.overrideWith(syncCoordinatorProvider, [coordinator](Ref &) { return coordinator; });
        m_connectivity->setOffline();
        awaitTask(triggerBackgroundSync(&container));
        // The early return must leave the in-flight flag cleared as well, since other tests wait
        // on that flag.
        QVERIFY(!isBackgroundSyncInFlight());
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(container.read(syncGenerationProvider), 0);
    }

    // Each row lists in "keyed" only the drops that depend on the scope, in the order the flush
    // makes them. The test itself appends the drops common to all scopes. A transaction id of 0
    // stands for no known transaction.
    void flushDropsTheViewsOfItsScope_data() {
        QTest::addColumn<int>("transactionId");
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<QString>("seller");
        QTest::addColumn<QString>("buyer");
        QTest::addColumn<Dropped>("keyed");
        QTest::addColumn<bool>("everyDetail");
        const auto hash = [](CachedView v, const char *h) {
            return qMakePair(v, CachedViewKey::forHash(QString::fromLatin1(h)));
        };
        // Once any party is known, the flush follows the keyed drops with these three views for
        // all keys. The row with nothing known has no such tail, hence its empty list.
        const auto scopeTail = [] {
            return Dropped{{CachedView::buyerSellerList, CachedViewKey::all()},
                           {CachedView::buyerSellerTransactions, CachedViewKey::all()},
                           {CachedView::buyerSellerInstallments, CachedViewKey::all()}};
        };
        // With an empty scope only the common drops remain: ten views, the two detail views and
        // the last three, 15 entries in all.
        QTest::newRow("nothing known") << 0 << QString() << QString() << QString() << Dropped{} << true;
        // The padded " C " must come out as key "C". With neither seller nor buyer given, the
        // counterparty is treated as both, so its contactOutstanding and contactDetail entries are
        // dropped twice: eight keyed drops, three from the tail and 15 common ones make 26.
        QTest::newRow("only a counterparty: both sides of it")
            << 0 << QStringLiteral(" C ") << QString() << QString()
            << (Dropped{hash(CachedView::transactionList, "C"), hash(CachedView::counterpartyInstallments, "C"),
                        hash(CachedView::contactOutstanding, "C"), hash(CachedView::contactDetail, "C"),
                        hash(CachedView::buyerSellerTransactions, "C"), hash(CachedView::buyerSellerInstallments, "C"),
                        hash(CachedView::contactOutstanding, "C"), hash(CachedView::contactDetail, "C")} +
                scopeTail())
            << true;
        // A given seller takes the seller side and leaves the counterparty as the buyer, so the
        // first four keys are "C" and the next four "S".
        QTest::newRow("a seller and another counterparty")
            << 0 << QStringLiteral("C") << QStringLiteral("S") << QString()
            << (Dropped{hash(CachedView::transactionList, "C"), hash(CachedView::counterpartyInstallments, "C"),
                        hash(CachedView::contactOutstanding, "C"), hash(CachedView::contactDetail, "C"),
                        hash(CachedView::buyerSellerTransactions, "S"), hash(CachedView::buyerSellerInstallments, "S"),
                        hash(CachedView::contactOutstanding, "S"), hash(CachedView::contactDetail, "S")} +
                scopeTail())
            << true;
        // A known transaction puts its own two entries first, one of them keyed by transaction and
        // buyer together. No seller is known, so no buyerSeller view is dropped by hash, and the
        // detail views of other transactions are left alone.
        QTest::newRow("one transaction") << 7 << QString() << QString() << QStringLiteral("B")
                                         << (Dropped{{CachedView::transactionDetail, CachedViewKey::forTransaction(7)},
                                                     {CachedView::txInstallments,
                                                      CachedViewKey::forTransactionAndHash(7, QStringLiteral("B"))},
                                                     hash(CachedView::transactionList, "B"),
                                                     hash(CachedView::counterpartyInstallments, "B"),
                                                     hash(CachedView::contactOutstanding, "B"),
                                                     hash(CachedView::contactDetail, "B")} +
                                             scopeTail())
                                         << false;
    }
    void flushDropsTheViewsOfItsScope() {
        QFETCH(int, transactionId);
        QFETCH(QString, counterparty);
        QFETCH(QString, seller);
        QFETCH(QString, buyer);
        QFETCH(Dropped, keyed);
        QFETCH(bool, everyDetail);
        ProviderContainer container;
        // The scope is filled by position and three of its fields are strings, so swapping two of
        // them would still compile. The order is transaction id, counterparty, seller, buyer.
        flushFinancialCaches(container, {transactionId, counterparty, seller, buyer});
        Dropped expected = keyed;
        // These drops come right after the keyed ones whatever the scope. Some views, such as
        // buyerSellerList, therefore appear a second time with the same key.
        for (const CachedView view :
             {CachedView::contactList, CachedView::contactStream, CachedView::contactOutstanding,
              CachedView::buyerSellerList, CachedView::buyerPendingDeletions, CachedView::buyerAllInstallments,
              CachedView::buyerSellerTransactions, CachedView::buyerSellerInstallments,
              CachedView::counterpartyInstallments, CachedView::contactDetail})
            expected.append({view, CachedViewKey::all()});
        // Without a transaction id the flush cannot tell which detail is stale, so it drops the
        // details of all transactions. With id 7 these two entries are absent.
        if (everyDetail) {
            expected.append({CachedView::transactionDetail, CachedViewKey::all()});
            expected.append({CachedView::installmentDetail, CachedViewKey::all()});
        }
        for (const CachedView view :
             {CachedView::buyerDashboard, CachedView::sellerDashboard, CachedView::txInstallments})
            expected.append({view, CachedViewKey::all()});
        // The comparison covers order and repeats, so a view added to the flush has to be added
        // here at the same position.
        QCOMPARE(m_dropped, expected);
        // However many views were dropped, one flush raises each counter by exactly one.
        QCOMPARE(container.read(syncGenerationProvider), 1);
        QCOMPARE(container.read(dutyInstallmentsGenerationProvider), 1);
    }

    // The flush must also reach the list held by the ledger service, but only when the container
    // has already built that service.
    void flushDropsTheLedgerServicesLists() {
        FullSyncFixture f;
        f.ledger.append(record(3, QStringLiteral("B"), 1000));
        ProviderContainer container;
        std::shared_ptr<LedgerSyncService> service = f.ledgerService;
        container.overrideWith(ledgerSyncServiceProvider, [service](Ref &) { return service; });
        // Never built: nothing to drop, and the flush builds nothing.
        flushFinancialCaches(container);
        QVERIFY(!container.exists(ledgerSyncServiceProvider));
        // This first read is what builds the provider. From here on the next flush finds the
        // service and can drop its list.
        QCOMPARE(container.read(ledgerSyncServiceProvider), service);
        awaitTask(service->listTransactionsForUi());
        // The second call is answered from the list the first one fetched, so the request count
        // stays at 1.
        awaitTask(service->listTransactionsForUi());
        QCOMPARE(f.ledgerRequests(), 1);
        flushFinancialCaches(container);
        // After the flush the same call has to go to the server again, which brings the count to
        // 2.
        awaitTask(service->listTransactionsForUi());
        QCOMPARE(f.ledgerRequests(), 2);
        // Both flushes count, including the first one, which found no service to clear.
        QCOMPARE(container.read(syncGenerationProvider), 2);
        QCOMPARE(container.read(dutyInstallmentsGenerationProvider), 2);
    }

    // The screens that read again after a refresh are served the list its pull fetched,
    // unless something dropped the lists while the refresh ran.
    void aRefreshKeepsTheLedgerListItPulled_data() {
        // refreshFetches is the number of ledger requests when the refresh ends, fetches the
        // number after one more list read. Equal values mean that the read was served from the
        // kept list.
        QTest::addColumn<bool>("droppedMeanwhile");
        QTest::addColumn<int>("refreshFetches");
        QTest::addColumn<int>("fetches");
        QTest::newRow("nothing dropped it") << false << 1 << 1;
        // The full sync's own pull fetches again; the flush then drops that list too.
        QTest::newRow("dropped during the full sync") << true << 2 << 3;
    }
    void aRefreshKeepsTheLedgerListItPulled() {
        QFETCH(bool, droppedMeanwhile);
        QFETCH(int, refreshFetches);
        QFETCH(int, fetches);
        FullSyncFixture f;
        f.addRelations(1);
        f.ledger.append(record(3, QStringLiteral("B"), 1000));
        ProviderContainer container;
        std::shared_ptr<SyncCoordinator> coordinator = f.coordinator;
        std::shared_ptr<LedgerSyncService> service = f.ledgerService;
        container.overrideWith(syncCoordinatorProvider, [coordinator](Ref &) { return coordinator; });
        container.overrideWith(ledgerSyncServiceProvider, [service](Ref &) { return service; });
        // This handler replaces the fixture's own for the relations path and drops the ledger list
        // in the middle of the refresh. Its fixed total of 1 matches the single relation added
        // above.
        if (droppedMeanwhile) {
            // The contacts pull of the full sync, after the refresh's pull.
            f.server.on("GET", kRelationsPath, [&f, service](const RecordedRequest &) {
                service->invalidateLedgerCache();
                return ScriptedResponse::json(
                    QJsonObject{{QStringLiteral("items"), f.allRelations}, {QStringLiteral("total"), 1}});
            });
        }
        awaitTask(refreshUserData(&container));
        QCOMPARE(f.ledgerRequests(), refreshFetches);
        // The list must hold the one record in both rows; only the number of requests it took
        // differs. In the second row the refresh's pull, the full sync's pull and this read make
        // three.
        QCOMPARE(awaitTask(service->listTransactionsForUi()).size(), 1);
        QCOMPARE(f.ledgerRequests(), fetches);
        // The refresh merges a contact and also flushes, yet the counter moves only once, so the
        // screens are not told to read again twice.
        QCOMPARE(container.read(syncGenerationProvider), 1);
    }

    // The refresh goes on after its caller is gone: the container it was asked for may be
    // torn down while the pull is on its way (the application closing, the next test run).
    void aRefreshOutlivesItsContainer() {
        FullSyncFixture f;
        f.addRelations(1);
        f.ledger.append(record(3, QStringLiteral("B"), 1000));
        // Created on the heap so that the test can destroy it while the refresh is still
        // suspended.
        auto *container = new ProviderContainer;
        std::shared_ptr<SyncCoordinator> coordinator = f.coordinator;
        std::shared_ptr<LedgerSyncService> service = f.ledgerService;
        container->overrideWith(syncCoordinatorProvider, [coordinator](Ref &) { return coordinator; });
        container->overrideWith(ledgerSyncServiceProvider, [service](Ref &) { return service; });
        // A QCoro task starts running when it is called, so the refresh is already under way when
        // the container is deleted on the next line.
        QCoro::Task<void> refreshing = refreshUserData(container);
        delete container;
        // Awaiting to the end shows that the rest of the refresh does not need the container. The
        // coordinator and the service stay alive through the shared pointers held here and in the
        // fixture.
        awaitTask(std::move(refreshing));
        QCOMPARE(f.ledgerRequests(), 1);
    }

    void userRefreshPullsSyncsAndFlushes() {
        FullSyncFixture f;
        f.addRelations(2);
        ProviderContainer container;
        std::shared_ptr<SyncCoordinator> coordinator = f.coordinator;
        std::shared_ptr<LedgerSyncService> service = f.ledgerService;
        container.overrideWith(syncCoordinatorProvider, [coordinator](Ref &) { return coordinator; });
        container.overrideWith(ledgerSyncServiceProvider, [service](Ref &) { return service; });
        // An unforced pull first, so that the contacts window is running when the refresh begins.
        // It accounts for the first of the two relation pages counted below.
        awaitTask(f.contacts->pullAndMerge(false));
        // Offline and within the contacts window: the refresh forces its way all the same.
        m_connectivity->setOffline();
        awaitTask(refreshUserData(&container));
        // Two relations fit in one page, so a second page request can only come from a second
        // pull: neither the window nor the offline state held the refresh back.
        QCOMPARE(f.relationPages(), 2);
        QCOMPARE(container.read(syncGenerationProvider), 1);
        QCOMPARE(container.read(dutyInstallmentsGenerationProvider), 1);
        // The wallet views are not among those dropped by flushFinancialCaches, so this entry
        // shows that the refresh clears the wallet caches too.
        QVERIFY(m_dropped.contains(qMakePair(CachedView::walletBalance, CachedViewKey::all())));
    }

    // The signed-in account is "ME" and the other party "C". Which of them is the buyer depends on
    // the role: a seller account makes "C" the buyer, a buyer account makes it the seller.
    void transactionScopeNamesBothParties_data() {
        QTest::addColumn<bool>("seller");
        QTest::addColumn<QString>("buyerKey");
        QTest::addColumn<QString>("sellerKey");
        QTest::newRow("seller account") << true << QStringLiteral("C") << QStringLiteral("ME");
        QTest::newRow("buyer account") << false << QStringLiteral("ME") << QStringLiteral("C");
    }
    void transactionScopeNamesBothParties() {
        QFETCH(bool, seller);
        QFETCH(QString, buyerKey);
        QFETCH(QString, sellerKey);
        FullSyncFixture f;
        ProviderContainer container;
        std::shared_ptr<LedgerSyncService> service = f.ledgerService;
        container.overrideWith(ledgerSyncServiceProvider, [service](Ref &) { return service; });
        container.overrideWith(activeAccountIsSellerProvider, [seller](Ref &) { return seller; });
        container.overrideWith(activeAccountHashProvider,
                               [](Ref &) { return std::optional<QString>(QStringLiteral("ME")); });
        // Marks the transaction's page as already synced, so that the check after the deletion can
        // see the mark being removed.
        syncedPageKeys().insert(QStringLiteral("tx.9"));
        Transaction tx;
        tx.id = 9;
        tx.counterpartyHash = QStringLiteral("C");
        awaitTask(refreshAfterTransactionDeletion(&container, tx));
        QVERIFY(!syncedPageKeys().contains(QStringLiteral("tx.9")));
        QCOMPARE(f.ledgerRequests(), 1);
        QVERIFY(m_dropped.contains(
            qMakePair(CachedView::txInstallments, CachedViewKey::forTransactionAndHash(9, buyerKey))));
        QVERIFY(m_dropped.contains(qMakePair(CachedView::transactionList, CachedViewKey::forHash(buyerKey))));
        QVERIFY(m_dropped.contains(qMakePair(CachedView::buyerSellerTransactions, CachedViewKey::forHash(sellerKey))));
        // The flush alone ends with txInstallments for all keys, so a contactStream entry in last
        // place comes from a further drop made after the flush.
        QCOMPARE(m_dropped.last(), qMakePair(CachedView::contactStream, CachedViewKey::all()));
        // One flush raises this counter by one; the deletion refresh has to raise it once more.
        QCOMPARE(container.read(dutyInstallmentsGenerationProvider), 2);
        QCOMPARE(walletBuyerHashFor(tx, QStringLiteral("ME"), seller), buyerKey);
        // With no hash for the signed-in account, a buyer account falls back to the counterparty's
        // hash instead of returning an empty key.
        QCOMPARE(walletBuyerHashFor(tx, QString(), false), QStringLiteral("C"));
    }

    // Exactly these four views are dropped, each for all keys and in this order. Unlike the flush,
    // no other view is touched.
    void walletCachesAreDroppedByName() {
        ProviderContainer container;
        invalidateWalletCaches(container);
        QCOMPARE(m_dropped, (Dropped{{CachedView::walletOverview, CachedViewKey::all()},
                                     {CachedView::walletBalance, CachedViewKey::all()},
                                     {CachedView::walletData, CachedViewKey::all()},
                                     {CachedView::walletHistory, CachedViewKey::all()}}));
    }
};

TESSARO_TEST(BackgroundSyncTest)
#include "background_sync_test.moc"
