/*
 * Checks the views a seller or buyer opens on the ledger: transactions and installments per
 * counterparty, one installment's details, customer balances, credit lookup, the local contact
 * stream, and the small rules for viewer side, addresses and keys. The ledger tests fill a
 * LedgerFixture with records, point a container at it with useLedger() and read a provider through
 * settled(), which waits for it to finish loading. The fixture is declared before the container in
 * these tests, because the container holds unowned pointers to the fixture's service and database.
 * The remaining tests need only a SellerKit, a bare container or plain values.
 */
#include "seller_kit.h"
#include "sync/sync_test_support.h"

#include "core/connectivity/connectivity_service.h"
#include "core/credit/credit_defaults.h"
#include "core/database/contacts_dao.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/cached_views.h"
#include "core/sync/page_sync.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/providers/seller_view_context.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "support/fake_connectivity.h"
#include "support/test_registry.h"

#include <QTest>

using namespace sellertest;

namespace {

// The fixture's ledger service, lent to a registry (the fixture keeps it).
std::shared_ptr<LedgerSyncService> lent(synctest::LedgerFixture &f) {
    // The empty deleter stops the shared pointer from deleting a service it doesn't own. The
    // fixture therefore has to outlive the container and each copy of this pointer.
    return std::shared_ptr<LedgerSyncService>(f.service.get(), [](LedgerSyncService *) {});
}

// Call this before reading a provider that depends on the ledger. The empty repository makes the
// views read the lent service, and the database goes in as a raw pointer that the fixture still
// owns.
void useLedger(ProviderContainer &container, synctest::LedgerFixture &f) {
    auto service = lent(f);
    AppDatabase *db = &f.db;
    container.overrideWith(ledgerSyncServiceProvider, [service](Ref &) { return service; });
    container.overrideWith(appDatabaseProvider, [db](Ref &) { return db; });
    container.overrideWith(accountDataCipherProvider, [](Ref &) { return std::shared_ptr<AccountDataCipher>(); });
    container.overrideWith(transactionRepoProvider, [](Ref &) { return std::shared_ptr<TransactionRepository>(); });
}

template<typename P>
auto settled(ProviderContainer &container, const P &provider) {
    // The listener is attached before the wait, so the provider is in use while events are
    // processed. The outcome of the wait isn't passed on: a provider that never finishes comes
    // back still loading, which a caller can tell by checking hasValue().
    container.listen(provider, &container, [](const auto &) {});
    processEventsUntil([&] { return !container.read(provider).isLoading(); });
    return container.read(provider);
}

// The counter is taken by value, so the coroutine shares its ownership. The co_return is what
// makes this a coroutine, and so a valid task for the reload callback, though it awaits nothing.
QCoro::Task<void> countUp(std::shared_ptr<int> count) {
    ++*count;
    co_return;
}

QStringList sellerViewsHashesOf(const QList<domain::Contact> &contacts) {
    QStringList out;
    for (const domain::Contact &c : contacts) out.append(c.hashId);
    return out;
}

// Keeps the list order, which lets a test check sorting by comparing ids.
QList<qint64> idsOf(const QList<Transaction> &list) {
    QList<qint64> out;
    for (const Transaction &t : list) out.append(t.id);
    return out;
}

} // namespace

// The seller's per-counterparty and per-installment views over a stand-in ledger.
class SellerViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Records 1 and 3 belong to B1 and are dated 1 and 9 March, so the newest-first order is 3, 1;
    // record 2 belongs to another customer and must not show. The blanks around the hash in the
    // key have to be ignored.
    void counterpartyTransactionsNewestFirstAndAgainOnEveryGeneration() {
        synctest::LedgerFixture f;
        f.ledger = {synctest::record(1, QStringLiteral("B1"), 1000, {}, QStringLiteral("2024-03-01T10:00:00")),
                    synctest::record(2, QStringLiteral("B2"), 1000),
                    synctest::record(3, QStringLiteral("B1"), 1000, {}, QStringLiteral("2024-03-09T10:00:00"))};
        ProviderContainer container;
        useLedger(container, f);
        int emitted = 0;
        QList<qint64> last;
        container.listen(transactionListProvider(QStringLiteral("  B1 ")), &container,
                         [&](const AsyncValue<QList<Transaction>> &v) {
                             // Loading states also reach the listener. Only finished lists are
                             // counted, otherwise the exact counts below would not hold.
                             if (v.status() != AsyncValue<QList<Transaction>>::Status::Data) return;
                             ++emitted;
                             last = idsOf(*v.value());
                         });
        QVERIFY(processEventsUntil([&] { return emitted == 1; }));
        QCOMPARE(last, QList<qint64>({3, 1}));
        // Two raises in quick succession: two complete lists.
        syncGenerationProvider.update(container, [](int v) { return v + 1; });
        syncGenerationProvider.update(container, [](int v) { return v + 1; });
        // One list from the start and one for each of the two raises make three. Folding the
        // raises together would stop the count at two.
        QVERIFY(processEventsUntil([&] { return emitted == 3; }));
        QCOMPARE(last, QList<qint64>({3, 1}));
        // An empty hash selects nothing.
        QVERIFY(settled(container, transactionListProvider(QString())).value()->isEmpty());
    }

    // The record lists installments 2, 1 and 2 again. The view has to drop the repeated number and
    // sort the rest, which leaves rows 1 and 2.
    void installmentRowsOnePerTransactionAndNumber() {
        synctest::LedgerFixture f;
        f.ledger = {synctest::record(1, QStringLiteral("B1"), 3000,
                                     {synctest::installment(2, 1000, QStringLiteral("2024-05-01T00:00:00")),
                                      synctest::installment(1, 1000, QStringLiteral("2024-04-01T00:00:00")),
                                      synctest::installment(2, 1000, QStringLiteral("2024-05-01T00:00:00"))})};
        ProviderContainer container;
        useLedger(container, f);
        const auto rows = settled(container, counterpartyInstallmentsProvider(QStringLiteral("B1")));
        QVERIFY(rows.hasValue());
        QCOMPARE(rows.value()->size(), 2);
        QCOMPARE(rows.value()->at(0).installment.number, 1);
        QCOMPARE(rows.value()->at(1).installment.number, 2);
    }

    void installmentDetailOpensExactlyTheInstallmentAsked_data() {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<qint64>("tx");
        QTest::addColumn<int>("expected"); // installment number, 0 for none
        // Transaction 1 has three installments and transaction 2 has one; transaction 99 doesn't
        // exist.
        QTest::newRow("second of three") << qint64(2) << qint64(1) << 2;
        QTest::newRow("beyond the schedule") << qint64(5) << qint64(1) << 0;
        // No silent fallback, not even to a transaction's only installment.
        QTest::newRow("only installment, other number") << qint64(7) << qint64(2) << 0;
        QTest::newRow("only installment, its number") << qint64(1) << qint64(2) << 1;
        QTest::newRow("unknown transaction") << qint64(1) << qint64(99) << 0;
    }
    void installmentDetailOpensExactlyTheInstallmentAsked() {
        QFETCH(qint64, number);
        QFETCH(qint64, tx);
        QFETCH(int, expected);
        synctest::LedgerFixture f;
        QJsonObject three = synctest::record(1, QStringLiteral("B1"), 3000,
                                             {synctest::installment(1, 1000, QStringLiteral("2024-04-01T00:00:00")),
                                              synctest::installment(2, 1000, QStringLiteral("2024-05-01T00:00:00")),
                                              synctest::installment(3, 1000, QStringLiteral("2024-06-01T00:00:00"))});
        // The payments are for different installments: payment 7 pays installment 2 and payment 8
        // pays installment 1. This lets the test see whether the details mix them up.
        three.insert(QStringLiteral("payments"),
                     QJsonArray{synctest::payment(7, 2, 1000), synctest::payment(8, 1, 1000)});
        f.ledger = {three, synctest::record(2, QStringLiteral("B2"), 1000,
                                            {synctest::installment(1, 1000, QStringLiteral("2024-04-01T00:00:00"))})};
        ProviderContainer container;
        useLedger(container, f);
        // The key names the counterparty as well as the transaction, so transaction 2 has to be
        // asked for under B2. The unknown transaction 99 is asked for under B1.
        const auto value = settled(container, installmentDetailProvider(InstallmentDetailKey{
                                                  number, tx, tx == 2 ? QStringLiteral("B2") : QStringLiteral("B1")}));
        QVERIFY(value.hasValue());
        // A missing installment isn't an error: the provider settles with a value, and that value
        // is a null pointer.
        const std::shared_ptr<const InstallmentDetailBundle> bundle = *value.value();
        // Null is turned into 0, the number the table uses for no installment, so found and
        // missing rows share one comparison.
        QCOMPARE(bundle ? bundle->installment().number : 0, expected);
        // Among the rows only the second of three gets here, and its bundle must hold payment 7
        // and not payment 8.
        if (bundle && tx == 1) {
            QCOMPARE(bundle->payments().size(), 1);
            QCOMPARE(bundle->payments()[0].id, std::optional<qint64>(7));
        }
    }

    // Every seller's first sale has local id 1: a buyer opens the installment of the seller
    // his link names, whichever of the two rows holds local id 1.
    void aBuyerWithTwoSellersOpensTheNamedSellersInstallment() {
        synctest::LedgerFixture f;
        *f.userHash = QStringLiteral("B");
        *f.role = QStringLiteral("buyer");
        // Both sales have local id 1, buyer B and an installment number 1. Only the seller hash
        // and the amount, 1000 or 2000 rials, tell them apart.
        for (const auto &[seller, rials] : {std::pair{QStringLiteral("S1"), 1000}, {QStringLiteral("S2"), 2000}}) {
            QJsonObject sale =
                synctest::record(1, QStringLiteral("B"), rials,
                                 {synctest::installment(1, rials, QStringLiteral("2024-04-01T00:00:00"))});
            sale.insert(QStringLiteral("seller_hash"), seller);
            f.ledger.append(sale);
        }
        // The records are pulled into the local ledger before the container is asked for them.
        f.pull();
        ProviderContainer container;
        useLedger(container, f);
        // The sellers are asked for in the reverse of the order they were added, so picking the
        // first row with id 1 fails at once. Amounts come back in toman, a tenth of the rials:
        // 2000 becomes 200.
        for (const auto &[seller, toman] : {std::pair{QStringLiteral("S2"), 200.0}, {QStringLiteral("S1"), 100.0}}) {
            const auto value = settled(container, installmentDetailProvider(InstallmentDetailKey{1, 1, seller}));
            QVERIFY(value.hasValue() && *value.value());
            const std::shared_ptr<const InstallmentDetailBundle> bundle = *value.value();
            // The account is a buyer here, so its counterparty is the seller.
            QCOMPARE(bundle->transaction().counterpartyHash, seller);
            QCOMPARE(bundle->installment().amount, toman);
        }
    }

    // A key without a transaction number is looked up by the installment's local row id, which is
    // not the same as its number within the sale.
    void installmentDetailByLocalId() {
        synctest::LedgerFixture f;
        f.ledger = {synctest::record(1, QStringLiteral("B1"), 2000,
                                     {synctest::installment(1, 1000, QStringLiteral("2024-04-01T00:00:00")),
                                      synctest::installment(2, 1000, QStringLiteral("2024-05-01T00:00:00"))})};
        f.pull();
        const QList<LocalInstallment> local = f.installmentsOf(f.transactions().at(0).id);
        QCOMPARE(local.size(), 2);
        // The order of the local rows isn't assumed; the test picks the row numbered 2 wherever it
        // stands.
        const LocalInstallment second = local[0].installmentNumber == 2 ? local[0] : local[1];
        ProviderContainer container;
        useLedger(container, f);
        const auto found =
            settled(container, installmentDetailProvider(InstallmentDetailKey{second.id, std::nullopt, {}}));
        QVERIFY(found.hasValue() && *found.value());
        QCOMPARE((*found.value())->installment().number, 2);
        // An id with no row settles with a null bundle, the same answer as an unknown installment
        // number.
        const auto missing =
            settled(container, installmentDetailProvider(InstallmentDetailKey{9999, std::nullopt, {}}));
        QVERIFY(missing.hasValue() && !*missing.value());
    }

    // The list reads each customer's balance from the ledger, as the customer's page does:
    // one who bought on credit and has not paid is a debtor, and the debtor filter finds him.
    void customerListCarriesEachCustomersLedgerBalance() {
        // No SellerKit is used here, since the relations come from the ledger fixture's own
        // server. The shared relations cache therefore has to be cleared by hand, or the list
        // could show another test's customers.
        UserRelationsApi::invalidateAllCache();
        synctest::LedgerFixture f;
        f.relations = {relation(QStringLiteral("B1"), QStringLiteral("مریم")),
                       relation(QStringLiteral("B2"), QStringLiteral("رضا"))};
        f.ledger = {synctest::record(1, QStringLiteral("B1"), 27500000,
                                     {synctest::installment(1, 13750000, QStringLiteral("2024-02-01T00:00:00")),
                                      synctest::installment(2, 13750000, QStringLiteral("2024-04-01T00:00:00"))})};
        ProviderContainer container;
        useLedger(container, f);
        std::shared_ptr<HttpClient> client = f.client;
        container.overrideWith(userRelationsApiProvider,
                               [client](Ref &) { return std::make_shared<UserRelationsApi>(client); });
        // The notifier is kept because the filter is set through it after the list has loaded.
        std::shared_ptr<ContactListNotifier> holder = contactListProvider.notifier(container);
        QVERIFY(processEventsUntil([&] { return !container.read(contactListProvider).isLoading(); }));
        const auto value = container.read(contactListProvider);
        QVERIFY(value.hasValue());
        const QList<domain::Contact> contacts = value.value()->contacts;
        QCOMPARE(contacts.size(), 2);
        const LedgerTotals owed = *settled(container, contactOutstandingProvider(QStringLiteral("B1"))).value();
        QVERIFY(owed.totalCredit > 0);
        // The balance is debit minus credit, so unpaid purchases pull it below zero: debit 0 and
        // credit 100 would give -100. The second customer has no records and stays at exactly 0.
        QCOMPARE(contacts[0].balance, owed.totalDebit - owed.totalCredit);
        QCOMPARE(contacts[1].balance, 0.0);
        holder->setFilter(ContactListState::kDebtor);
        // The list is read from the container again because the earlier value is a snapshot from
        // before the filter was set. The customer at balance 0 must not count as a debtor.
        QCOMPARE(sellerViewsHashesOf(container.read(contactListProvider).value()->filtered()),
                 QStringList{QStringLiteral("B1")});
        UserRelationsApi::invalidateAllCache();
    }

    // Looking up a listed customer's credit asks the server once, stores the new score and moves
    // the customer to the head of the list.
    void creditLookupOfAListedCustomer() {
        SellerKit kit;
        kit.relations = {relation(QStringLiteral("h1"), QStringLiteral("مریم")),
                         relation(QStringLiteral("h2"), QStringLiteral("رضا"))};
        std::shared_ptr<HttpClient> client = kit.http;
        kit.container.overrideWith(dioProvider, [client](Ref &) { return client; });
        // The wildcard answers for any hash. A lookup for an unlisted customer would therefore
        // succeed if it were sent, and the request count of 0 shows that it wasn't.
        kit.server.on("GET", "/api/v1/credit/lookup/*",
                      ScriptedResponse::json(QJsonObject{{QStringLiteral("grade"), QStringLiteral("C1")},
                                                         {QStringLiteral("score"), 700}}));
        QVERIFY(kit.loaded());
        // Not listed: nothing is asked.
        QCOMPARE(awaitTask(lookupContactCredit(&kit.container, QStringLiteral("nobody"))), std::nullopt);
        QCOMPARE(kit.server.countOf(QStringLiteral("/api/v1/credit/lookup/nobody")), 0);

        const std::optional<domain::Contact> updated =
            awaitTask(lookupContactCredit(&kit.container, QStringLiteral("h2")));
        QVERIFY(updated);
        QCOMPARE(kit.server.countOf(QStringLiteral("/api/v1/credit/lookup/h2")), 1);
        // The score's own band grade wins over the answer's.
        QCOMPARE(updated->creditScore, std::optional<int>(700));
        // The expected grade is computed from score 700 with the same rule as the app, so the test
        // doesn't fix the bands itself.
        QCOMPARE(updated->creditGrade,
                 std::optional<QString>(CreditDefaults::effective(700, QStringLiteral("C1")).grade));
        const ContactListState state = *kit.list().value();
        // h2 was second and is now first, while the size of two shows that it was moved and not
        // added again.
        QCOMPARE(state.contacts[0].hashId, QStringLiteral("h2"));
        QCOMPARE(state.contacts[0].creditScore, std::optional<int>(700));
        QCOMPARE(state.contacts.size(), 2);
    }

    void contactStreamFollowsTheLocalContactsAndIsDroppedByName() {
        synctest::LedgerFixture f;
        ProviderContainer container;
        useLedger(container, f);
        auto first = settled(container, contactStreamProvider);
        QVERIFY(first.hasValue());
        QVERIFY(first.value()->isEmpty());

        // The row is written straight to the database without touching the provider, so the list
        // can only grow if the stream notices the change.
        awaitTask(f.db.contactsDao().upsert(ContactsCompanion::insert(QStringLiteral("nh-1"), QStringLiteral("مریم"),
                                                                      QStringLiteral("buyer"),
                                                                      QDateTime(QDate(2024, 3, 1), QTime(9, 0)))));
        QVERIFY(processEventsUntil([&] {
            const auto list = container.read(contactStreamProvider);
            return list.hasValue() && list.value()->size() == 1;
        }));
        QCOMPARE(container.read(contactStreamProvider).value()->first().hashId, QStringLiteral("nh-1"));

        // The cache flush and the account switch drop it by name; the next reader builds it afresh.
        invalidateCachedView(container, CachedView::contactStream);
        // The contact is still in the database, so the rebuilt stream has to find it again without
        // another write.
        const auto again = settled(container, contactStreamProvider);
        QCOMPARE(again.value()->size(), 1);
    }

    // A reload must follow a change of the sync generation, not the act of binding or the setting
    // of an equal value.
    void silentReloadOnlyOnARealChange() {
        ProviderContainer container;
        QObject context;
        auto count = std::make_shared<int>(0);
        bindSilentSyncGeneration(container, &context, [count] { return countUp(count); });
        // Events are processed before each check for 0, so a reload that was wrongly queued would
        // have had its chance to run.
        QCoreApplication::processEvents();
        QCOMPARE(*count, 0);
        syncGenerationProvider.set(container, container.read(syncGenerationProvider)); // the same value
        QCoreApplication::processEvents();
        QCOMPARE(*count, 0);
        syncGenerationProvider.update(container, [](int v) { return v + 1; });
        QVERIFY(processEventsUntil([&] { return *count == 1; }));
    }

    // The account's own part in the sale comes first, and its role is used only when it has none.
    // Account S, the seller, gets the seller view even in the buyer role, and B, the buyer,
    // doesn't get it even in the seller role.
    void viewerSideFollowsTheActiveAccount_data() {
        QTest::addColumn<QString>("me");
        QTest::addColumn<bool>("sellerRole");
        QTest::addColumn<QString>("seller");
        QTest::addColumn<QString>("buyer");
        QTest::addColumn<QString>("creator");
        QTest::addColumn<bool>("sellerView");
        QTest::newRow("my sale, buyer role") << "S" << false << "S"
                                             << "B"
                                             << "S" << true;
        QTest::newRow("my purchase, seller role") << "B" << true << "S"
                                                  << "B"
                                                  << "S" << false;
        // With both parties blank, the creator is the only link to the sale, and having recorded
        // it counts as the seller's side.
        QTest::newRow("recorded by me, parties unknown") << "S" << false << ""
                                                         << ""
                                                         << "S" << true;
        // X is neither party nor creator, so this row and the next differ only in the role, and
        // the result follows it.
        QTest::newRow("not mine: the role decides") << "X" << true << "S"
                                                    << "B"
                                                    << "S" << true;
        QTest::newRow("not mine, buyer role") << "X" << false << "S"
                                              << "B"
                                              << "S" << false;
    }
    void viewerSideFollowsTheActiveAccount() {
        QFETCH(QString, me);
        QFETCH(bool, sellerRole);
        QFETCH(QString, seller);
        QFETCH(QString, buyer);
        QFETCH(QString, creator);
        QFETCH(bool, sellerView);
        ProviderContainer container;
        // Account and role are overridden directly, so the rule is tested without signing in or
        // storing an account.
        container.overrideWith(activeAccountHashProvider, [me](Ref &) { return std::optional<QString>(me); });
        container.overrideWith(activeAccountIsSellerProvider, [sellerRole](Ref &) { return sellerRole; });
        QCOMPARE(isSellerView(container, TransactionParties{seller, buyer, creator}), sellerView);
    }

    void savingACustomerNeedsAConnection() {
        FakeConnectivity offline({ConnectivityKind::None});
        // The fake replaces the process-wide service and lives on this function's stack, so it is
        // taken out again before the function ends.
        ConnectivityService::setInstance(&offline);
        ProviderContainer container;
        const auto prepare = container.read(prepareContactSaveProvider);
        // Reading the provider only returns a function. The exception comes from running its task,
        // so it is awaited inside the check.
        QVERIFY_THROWS_EXCEPTION(OnlineRequiredException, awaitTask(prepare()));
        ConnectivityService::setInstance(nullptr);
    }

    // The last argument picks the seller or buyer path. The counterparty hash is percent-encoded,
    // so the blank in "a b" becomes %20 and can't break the query.
    void installmentAddressAndReview() {
        QCOMPARE(installmentDetailLocation(3, LedgerKey(57, QStringLiteral("a b")), true),
                 QStringLiteral("/seller/installment/3?tx=57&cp=a%20b"));
        QCOMPARE(transactionDetailLocation(LedgerKey(57, QStringLiteral("b")), false),
                 QStringLiteral("/buyer/transaction/57?cp=b"));
        Installment i;
        // Unpaid installments can be reviewed whether they are pending, waiting for approval or
        // overdue; a paid one can't.
        for (InstallmentStatus s :
             {InstallmentStatus::pending, InstallmentStatus::awaitingApproval, InstallmentStatus::overdue}) {
            i.status = s;
            QVERIFY(accountCanReviewInstallment(i, {}));
        }
        i.status = InstallmentStatus::paid;
        QVERIFY(!accountCanReviewInstallment(i, {}));
    }

    void keysCompareByTheirParts() {
        QCOMPARE(InstallmentDetailKey({3, 57, QStringLiteral("a")}),
                 InstallmentDetailKey({3, 57, QStringLiteral("a")}));
        // Equal keys must also hash equally, or a hash table could miss an entry that is already
        // there.
        QCOMPARE(qHash(InstallmentDetailKey{3, 57, {}}), qHash(InstallmentDetailKey{3, 57, {}}));
        QVERIFY(!(InstallmentDetailKey{3, 57, {}} == InstallmentDetailKey{3, std::nullopt, {}}));
        // The same two numbers in swapped places make a different key, so an installment and a
        // transaction can't be confused.
        QVERIFY(!(InstallmentDetailKey{3, 57, {}} == InstallmentDetailKey{57, 3, {}}));
        // No transaction and transaction 0 are different keys, because the first means a lookup by
        // local row id.
        QVERIFY(!(InstallmentDetailKey{0, std::nullopt, {}} == InstallmentDetailKey{0, 0, {}}));
        QVERIFY(!(InstallmentDetailKey{1, 1, QStringLiteral("a")} == InstallmentDetailKey{1, 1, QStringLiteral("b")}));
        // The hash is trimmed, so " a " and "a" are one key, and the next line checks that their
        // hash values agree as well.
        QCOMPARE(LedgerKey(57, QStringLiteral(" a ")), LedgerKey(57, QStringLiteral("a")));
        QCOMPARE(qHash(LedgerKey(57, QStringLiteral(" a "))), qHash(LedgerKey(57, QStringLiteral("a"))));
        QVERIFY(!(LedgerKey(57, QStringLiteral("a")) == LedgerKey(57, QStringLiteral("b"))));
        QVERIFY(!(LedgerKey(57, QStringLiteral("a")) == LedgerKey(58, QStringLiteral("a"))));
        // A valid key needs both parts: an id other than 0 and a hash that isn't blank after
        // trimming. A default key has neither.
        QVERIFY(LedgerKey(1, QStringLiteral("a")).isValid());
        QVERIFY(!LedgerKey(1, QStringLiteral(" ")).isValid());
        QVERIFY(!LedgerKey(0, QStringLiteral("a")).isValid());
        QVERIFY(!LedgerKey().isValid());
    }
};

TESSARO_TEST(SellerViewsTest)
#include "seller_views_test.moc"
