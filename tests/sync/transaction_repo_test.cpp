// The seller's transaction repository against a stand-in server: saving, status changes,
// the deletion steps and single-transaction reads.

#include "support/test_registry.h"
#include "transaction_repo_fixture.h"

#include "features/seller/presentation/providers/reports_provider.h"

#include "core/async/detached.h"
#include "core/sync/page_sync.h"

#include <QTest>

using namespace synctest;

namespace {

// Builds an unsaved credit sale to counterparty B, with no line items or installments. Amounts are
// in toman, while the requests carry rials, ten to the toman. The date has no explicit zone, so it
// is local time: the tests expect 10:00 to be sent as 06:30Z, which holds only where the process
// runs at UTC+3:30.
Transaction sale(double amount, TransactionBusinessType type = TransactionBusinessType::goods) {
    Transaction tx;
    tx.type = TransactionType::credit;
    tx.amount = amount;
    tx.counterpartyHash = QStringLiteral("B");
    tx.businessType = type;
    tx.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    return tx;
}

// Gives an installment due on the 5th of the month at 10:00 local time, so month 4 goes out as
// 2024-04-05T06:30:00.000Z. The amount is in toman, like the sale's.
Installment dueOn(int number, double amount, int month) {
    Installment i;
    i.number = number;
    i.amount = amount;
    i.dueDate = QDateTime(QDate(2024, month, 5), QTime(10, 0));
    return i;
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which supply the rows
// for the slot of the same name. Every test builds its own RepoFixture, and a data-driven test
// builds one per row, so no server log, clock or database carries over. A failed QVERIFY or
// QCOMPARE returns from the slot at once, so the checks made before a value is dereferenced also
// guard it.
class TransactionRepoTest : public QObject {
    Q_OBJECT
private slots:
    // Follows a complete save from end to end: the ledger push, the installments, the pull, then
    // the local effects on the row, the product's sales figures and the sync generation.
    void creditSaleIsPushedScheduledAndPulled() {
        RepoFixture f;
        ProductRepository products(&f.db);
        const SellerProduct tea = awaitTask(products.addByExactName(QStringLiteral("Green Tea")));
        Transaction tx = sale(2468.9);
        // The line names the product in lower case, while it was added as Green Tea. The sales
        // figures checked at the end can reach that product only if the name is matched without
        // regard to case. The amounts agree: 2 pieces at 1234.45 make 2468.9.
        tx.lineItems = {
            TransactionLineItem{std::nullopt, QStringLiteral("green tea"), std::nullopt, 2, 1234.45, std::nullopt}};
        tx.installments = {dueOn(1, 1234.45, 4), dueOn(2, 1234.45, 5)};
        // Read before the save, so that the last check can show the save raised the generation.
        const int generation = f.container.read(syncGenerationProvider);

        const TransactionSaveResult result = awaitTask(f.repo->save(tx));
        QVERIFY(result.complete());
        // The order matters: installments are sent only once the ledger has taken the sale, and
        // the pull comes last so that it sees the result of both.
        QCOMPARE(f.trail(),
                 (QStringList{QStringLiteral("POST ") + kLedgerPath, QStringLiteral("POST ") + kSchedulesPath,
                              QStringLiteral("GET ") + kLedgerPath}));
        // The body is compared as text, which also fixes the key order and the date format. Each
        // installment of 1234.45 toman is 12344.5 rials and is sent as the whole number 12345, so
        // the half is rounded up.
        QCOMPARE(
            QString::fromUtf8(f.server.requestsTo(kSchedulesPath, "POST").last().body),
            QStringLiteral(
                "{\"buyer_hash\":\"B\",\"local_transaction_id\":%1,\"transaction_is_credit\":true,"
                "\"installments\":[{\"number\":1,\"amount_rials\":12345,\"due_date\":\"2024-04-05T06:30:00.000Z\"},"
                "{\"number\":2,\"amount_rials\":12345,\"due_date\":\"2024-05-05T06:30:00.000Z\"}]}")
                .arg(result.id));
        const QJsonObject pushed = f.lastBodyTo(kLedgerPath);
        // The pushed record carries the same local id that the save returns, so the id is settled
        // before the request goes out. The server's record and the device's row can be matched by
        // it later.
        QCOMPARE(pushed.value(QStringLiteral("local_id")).toInteger(), result.id);
        QCOMPARE(pushed.value(QStringLiteral("status")).toString(), QStringLiteral("synced"));
        QCOMPARE(pushed.value(QStringLiteral("line_items")).toArray().size(), 1);
        QCOMPARE(f.transaction(result.id)->status, QStringLiteral("synced"));
        QCOMPARE(f.installmentsOf(result.id).size(), 2);
        // value(0) gives a default product when the page is empty, so a missing product fails the
        // comparisons below instead of reading past the end of the list.
        const SellerProduct sold = awaitTask(products.searchPage(1, {})).items.value(0);
        QCOMPARE(sold.id, tea.id);
        QCOMPARE(sold.totalSoldQty, 2);
        QCOMPARE(sold.totalRevenueToman, 2468.9);
        QVERIFY(f.container.read(syncGenerationProvider) > generation);
    }

    // The server took the sale, and the wallet's answer for its installments comes only after
    // the seller cleared the local data (and added his product again). Nothing of the save's
    // answer is written into the emptied database: no status, no sales on the product, no
    // pulled ledger.
    void aSaveAnsweredAfterAClearWritesNothing() {
        RepoFixture f;
        ProductRepository products(&f.db);
        awaitTask(products.addByExactName(QStringLiteral("Green Tea")));
        Transaction tx = sale(2468.9);
        tx.lineItems = {
            TransactionLineItem{std::nullopt, QStringLiteral("green tea"), std::nullopt, 2, 1234.45, std::nullopt}};
        // The answer is held back for five seconds of the fixture's clock, which moves when the
        // test advances it. That leaves the save suspended between the accepted push and the
        // wallet's answer for as long as the test needs.
        f.server.enqueue("POST", kSchedulesPath,
                         ScriptedResponse::json(QJsonObject{}, 201).after(std::chrono::seconds(5)));
        std::optional<TransactionSaveResult> saved;
        // The save is started without waiting for it, because the clear has to happen while it is
        // still in flight. The lambda captures nothing and takes its values as parameters: a
        // coroutine keeps its parameters in its own frame, whereas captures would die with the
        // temporary lambda at the end of this statement.
        runDetached(
            [](TransactionRepositoryImpl *repo, Transaction sold,
               std::optional<TransactionSaveResult> *into) -> QCoro::Task<void> {
                QCoro::Task<TransactionSaveResult> saving = repo->save(std::move(sold));
                *into = co_await std::move(saving);
            }(f.repo.get(), tx, &saved),
            QStringLiteral("save"));
        // Once the installments request has arrived, the push has been accepted and the save is
        // waiting on the wallet. Clearing any earlier would test a different moment.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kSchedulesPath, "POST") == 1; }));

        awaitTask(f.db.wipeAllLocalUserData());
        // A product with the same name exists again after the clear. If the late answer still
        // counted the sale by name, it would land on this one, and the zero totals below would
        // show it.
        const SellerProduct again = awaitTask(products.addByExactName(QStringLiteral("Green Tea")));
        f.clock.advance(std::chrono::seconds(5));
        QVERIFY(processEventsUntil([&] { return saved.has_value(); }));
        // The checks below are about things that must not happen, so work still under way gets its
        // chance to run first. Checked too early, they would pass even if a pull or a write was
        // about to follow.
        f.settleCalls();
        QCOMPARE(f.server.countOf(kLedgerPath, "GET"), 0);
        QCOMPARE(f.db.localTransactions().count(), qint64(0));
        QCOMPARE(f.db.localInstallments().count(), qint64(0));
        const SellerProduct kept = awaitTask(products.searchPage(1, {})).items.value(0);
        QCOMPARE(kept.id, again.id);
        QCOMPARE(kept.totalSoldQty, 0);
        QCOMPARE(kept.totalRevenueToman, 0.0);
    }

    void onlyGoodsKeepTheirLines_data() {
        QTest::addColumn<TransactionBusinessType>("type");
        QTest::newRow("service") << TransactionBusinessType::service;
        QTest::newRow("loan given") << TransactionBusinessType::loanGiven;
        QTest::newRow("loan taken") << TransactionBusinessType::loanTaken;
        QTest::newRow("salary") << TransactionBusinessType::salary;
        QTest::newRow("rent") << TransactionBusinessType::rent;
        QTest::newRow("other") << TransactionBusinessType::other;
    }
    // A sale of any type other than goods drops its line items, both in the pushed record and in
    // the stored row, although the caller supplied one.
    void onlyGoodsKeepTheirLines() {
        QFETCH(TransactionBusinessType, type);
        RepoFixture f;
        Transaction tx = sale(700, type);
        tx.lineItems = {TransactionLineItem{std::nullopt, QStringLiteral("x"), std::nullopt, 1, 700, std::nullopt}};
        const qint64 id = awaitTask(f.repo->save(tx)).id;
        const QJsonObject pushed = f.lastBodyTo(kLedgerPath);
        // toArray() returns an empty array for a missing key as well, so the emptiness check alone
        // would pass if line_items were left out. This check requires the key to be there and to
        // hold an array.
        QVERIFY(pushed.value(QStringLiteral("line_items")).isArray());
        QVERIFY(pushed.value(QStringLiteral("line_items")).toArray().isEmpty());
        QCOMPARE(f.transaction(id)->lineItemsJson, QStringLiteral("[]"));
        // Given no installments, the whole amount falls due on the transaction date.
        const QJsonArray schedules = f.lastBodyTo(kSchedulesPath).value(QStringLiteral("installments")).toArray();
        QCOMPARE(schedules.size(), 1);
        QCOMPARE(schedules[0].toObject().value(QStringLiteral("amount_rials")).toInteger(), 7000);
        QCOMPARE(schedules[0].toObject().value(QStringLiteral("due_date")).toString(),
                 QStringLiteral("2024-03-05T06:30:00.000Z"));
    }

    void refusedPushLeavesNoRow_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("402") << 402;
        QTest::newRow("500") << 500;
    }
    // A push the server refuses must leave nothing behind: no transaction, no installments and no
    // request for schedules. Status 402 surfaces as InsufficientBalanceException, and 500 as a
    // NetworkError that carries the status.
    void refusedPushLeavesNoRow() {
        QFETCH(int, status);
        RepoFixture f;
        f.server.enqueue("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{}, status));
        bool insufficient = false;
        std::optional<int> networkStatus;
        // The outcome is recorded here and compared afterwards, so a save that throws nothing
        // fails both rows: with 402 insufficient stays false, and with 500 networkStatus stays
        // empty.
        try {
            awaitTask(f.repo->save(sale(100)));
        } catch (const InsufficientBalanceException &) {
            insufficient = true;
        } catch (const NetworkError &e) {
            networkStatus = e.statusCode();
        }
        QCOMPARE(insufficient, status == 402);
        QCOMPARE(networkStatus, status == 402 ? std::nullopt : std::optional<int>(status));
        QVERIFY(f.transactions().isEmpty());
        QCOMPARE(f.db.localInstallments().count(), 0);
        QCOMPARE(f.server.countOf(kSchedulesPath), 0);
    }

    void aSaleToACustomerKeptByHisNationalIdHashIsOneRow_data() {
        QTest::addColumn<bool>("lost"); // the push's answer is lost after the server took it
        QTest::newRow("answered") << false;
        QTest::newRow("closed before the answer") << true;
    }
    // The seller keeps a customer under his national-id hash, and the server files that
    // customer's sales under his user hash. A save whose push loses its answer after the
    // server took the sale asks whether the server holds it under either hash: found under
    // the user hash, the save goes on as an answered one does. Either way the server holds one
    // sale and the device one row, the save's own, under the hash the server files it by; the
    // figures read from the device count it once.
    void aSaleToACustomerKeptByHisNationalIdHashIsOneRow() {
        QFETCH(bool, lost);
        RepoFixture f;
        const QString nationalHash = QStringLiteral("national-7");
        const QString userHash = QStringLiteral("user-7");
        // The contact is keyed by the national-id hash and also holds the user hash, which is what
        // links the two names for one customer.
        awaitTask(f.db.contactsDao().upsert(ContactsCompanion::insert(
            nationalHash, QStringLiteral("x"), QStringLiteral("buyer"), f.clock.now(), userHash)));
        // Stands in for the server's filing: counterparty_hash is taken out and replaced by a
        // seller and buyer pair, with the national-id hash turned into the user hash. The record
        // enters the ledger before the answer is returned, so the sale is held even when that
        // answer never arrives.
        f.server.on("POST", kLedgerPath, [&f, nationalHash, userHash](const RecordedRequest &r) {
            QJsonObject pushed = r.json().toObject();
            QString buyer = pushed.take(QStringLiteral("counterparty_hash")).toString();
            if (buyer == nationalHash) buyer = userHash;
            pushed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
            pushed.insert(QStringLiteral("buyer_hash"), buyer);
            f.ledger.append(pushed);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
        if (lost) f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kLedgerPath, 1);
        Transaction tx = sale(100);
        tx.counterpartyHash = nationalHash;

        const TransactionSaveResult saved = awaitTask(f.repo->save(tx));
        QVERIFY(saved.complete());
        // One push in both rows: after a lost answer the save finds the sale by asking, and does
        // not send it a second time.
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 1);
        QCOMPARE(f.ledger.size(), 1);
        // The server's one sale is the save's own, under its row's local id: one row holds it.
        QCOMPARE(f.ledger.at(0).toObject().value(QStringLiteral("local_id")).toInteger(), saved.id);
        QCOMPARE(f.transactions().size(), 1);
        // The sale was saved under the national-id hash, and its row now bears the user hash. The
        // pull in the next step has to match it under that hash rather than add a second row.
        QCOMPARE(f.transaction(saved.id)->counterpartyHash, userHash);
        QCOMPARE(f.transaction(saved.id)->status, QStringLiteral("synced"));

        // Another pull finds the same row.
        f.clock.advance(std::chrono::seconds(10));
        awaitTask(f.ledgerService->pullAndMerge());
        QCOMPARE(f.transactions().size(), 1);

        // The reports page reads the device's rows: one sale of 100, in its month, whether or
        // not the server's summary loads.
        const QList<Transaction> local = awaitTask(f.repo->readAllForTotals());
        QCOMPARE(local.size(), 1);
        const DateRange year{QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QDateTime(QDate(2024, 12, 31), QTime(0, 0))};
        const MonthlyReport report = buildMonthlyReport(local, year, std::nullopt);
        QCOMPARE(report.totalCredit, 100.0);
        // Summing the months shows that the sale falls in a month of the range and is counted
        // once: a total of 100 with a monthly sum of 0 or 200 would fail here.
        double months = 0;
        for (const MonthlyTotal &month : report.months) months += month.credit;
        QCOMPARE(months, 100.0);
    }

    // Being offline is detected before anything is sent or written. The second call names a sale
    // that exists nowhere, yet it reports OnlineRequiredException and not transaction_not_found,
    // so the connection is checked before the sale is looked up.
    void offlineSavesAndStatusChangesSendNothing() {
        RepoFixture f;
        f.connectivity.setOffline();
        QVERIFY_THROWS_EXCEPTION(OnlineRequiredException, awaitTask(f.repo->save(sale(100))));
        QVERIFY_THROWS_EXCEPTION(
            OnlineRequiredException,
            awaitTask(f.repo->updateStatus(LedgerKey(1, QStringLiteral("B")), TransactionStatus::confirmed)));
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(f.transactions().isEmpty());
    }

    // Once the ledger has accepted the sale, a failure on the installments no longer undoes it.
    // The save returns normally with the error in followUpError, the row stays synced, and the
    // pull still runs.
    void walletRefusalAfterAcceptedPushKeepsTheSale() {
        RepoFixture f;
        f.server.enqueue("POST", kSchedulesPath, ScriptedResponse::json(QJsonObject{}, 500));
        const TransactionSaveResult result = awaitTask(f.repo->save(sale(100)));
        QVERIFY(!result.complete());
        QVERIFY(!result.queued);
        QVERIFY(result.followUpError);
        // followUpError is a stored exception pointer, so its type can be checked only by throwing
        // it again.
        QVERIFY_THROWS_EXCEPTION(NetworkError, std::rethrow_exception(result.followUpError));
        QCOMPARE(f.transaction(result.id)->status, QStringLiteral("synced"));
        QCOMPARE(f.trail().last(), QStringLiteral("GET ") + kLedgerPath);
    }

    // A 202 means the push was accepted but waits its turn. It is reported through queued, not as
    // an error, and the row keeps the status queued instead of synced.
    void queuedPushWaitsAsQueued() {
        RepoFixture f;
        f.server.enqueue("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{}, 202));
        const TransactionSaveResult result = awaitTask(f.repo->save(sale(100)));
        QVERIFY(result.queued);
        QVERIFY(!result.followUpError);
        QCOMPARE(f.transaction(result.id)->status, QStringLiteral("queued"));
    }

    void statusChangeSendsMetadataThenPulls() {
        RepoFixture f;
        // On the server only.
        f.ledger.append(record(31, QStringLiteral("C"), 50000));
        // The device holds no row for this sale, so the type and date in the metadata body have to
        // come from the server's record.
        awaitTask(f.repo->updateStatus(LedgerKey(31, QStringLiteral("C")), TransactionStatus::confirmed));
        const RecordedRequest sent = f.server.requestsTo(kMetadataPath, "POST").last();
        QCOMPARE(QString::fromUtf8(sent.body),
                 QStringLiteral("{\"local_id\":31,\"counterparty_hash\":\"C\",\"type\":\"credit\","
                                "\"transaction_date\":\"2024-03-05T06:30:00.000Z\",\"status\":\"confirmed\"}"));
        QCOMPARE(f.trail().last(), QStringLiteral("GET ") + kLedgerPath);
        // The test allows the row to be absent or present after the pull. If present, its status
        // is synced: confirmed goes to the server as metadata and does not replace the row's sync
        // status.
        QVERIFY(!f.transaction(31) || f.transaction(31)->status == QStringLiteral("synced"));

        // Without clearing the log, the metadata request from the first change would be counted
        // below, where none is expected for the unknown sale 99.
        f.server.clearLog();
        QCOMPARE(stateErrorOf(f.repo->updateStatus(LedgerKey(99, QStringLiteral("C")), TransactionStatus::confirmed)),
                 QStringLiteral("transaction_not_found"));
        QCOMPARE(f.server.countOf(kMetadataPath), 0);
    }

    // Walks one sale through its deletion: a request marks the row deletion_requested, a rejection
    // returns it to synced, and an approval after that removes it.
    void deletionStepsSendTheirBodiesThenPull() {
        RepoFixture f;
        f.ledger.append(record(50, QStringLiteral("B"), 1000)); // keeps the counterparty on the list
        const qint64 id = awaitTask(f.repo->save(sale(100))).id;
        QVERIFY(f.transaction(id));

        // Drops the save's own requests, so the trail holds just the deletion request and the pull
        // that follows it.
        f.server.clearLog();
        awaitTask(f.repo->requestTransactionDeletion(LedgerKey(id, QStringLiteral("B"))));
        QCOMPARE(f.trail(), (QStringList{QStringLiteral("POST %1/%2/request-deletion").arg(kLedgerPath).arg(id),
                                         QStringLiteral("GET ") + kLedgerPath}));
        QCOMPARE(f.server.requests().first().body, QByteArray("{\"counterparty_hash\":\"B\"}"));
        QCOMPARE(f.transaction(id)->status, QStringLiteral("deletion_requested"));

        awaitTask(f.repo->rejectTransactionDeletion(LedgerKey(id, QStringLiteral("B"))));
        QCOMPARE(f.transaction(id)->status, QStringLiteral("synced"));
        awaitTask(f.repo->approveTransactionDeletion(LedgerKey(id, QStringLiteral("B"))));
        QVERIFY(!f.transaction(id));

        // A refused step pulls nothing.
        f.server.clearLog();
        QVERIFY_THROWS_EXCEPTION(NetworkError,
                                 awaitTask(f.repo->approveTransactionDeletion(LedgerKey(777, QStringLiteral("B")))));
        QCOMPARE(f.trail(), QStringList{QStringLiteral("POST %1/777/approve-deletion").arg(kLedgerPath)});
    }

    // Every seller's first sale has local id 1: a buyer reaches, reads and changes each sale
    // by the pair (local id, seller), never by the id alone.
    void aBuyerWithTwoSellersReachesEachSaleByItsPair() {
        RepoFixture f;
        *f.userHash = QStringLiteral("B");
        *f.role = QStringLiteral("buyer");
        // Both records have local id 1 and buyer B, and differ in seller and amount. The amounts
        // are in rials: 10000 and 20000 are read back as 1000 and 2000 toman.
        QJsonObject first = record(1, QStringLiteral("B"), 10000);
        first.insert(QStringLiteral("seller_hash"), QStringLiteral("S1"));
        QJsonObject second = record(1, QStringLiteral("B"), 20000);
        second.insert(QStringLiteral("seller_hash"), QStringLiteral("S2"));
        f.ledger = {first, second};
        awaitTask(f.ledgerService->pullAndMerge());
        // Two rows remain although the ids are equal, so the merge does not let the second
        // seller's sale overwrite the first's.
        QCOMPARE(f.transactions().size(), 2);

        for (const auto &[seller, toman] : {std::pair{QStringLiteral("S1"), 1000.0}, {QStringLiteral("S2"), 2000.0}}) {
            const std::optional<Transaction> detail = awaitTask(f.repo->fetchDetailFromServer(LedgerKey(1, seller)));
            QVERIFY(detail);
            // For a buyer the counterparty is the seller, so the hash in the key is also the one
            // the mapped transaction bears.
            QCOMPARE(detail->counterpartyHash, seller);
            QCOMPARE(detail->amount, toman);
            const std::optional<Transaction> read = awaitTask(f.repo->getById(LedgerKey(1, seller)));
            QVERIFY(read);
            QCOMPARE(read->amount, toman);
        }

        awaitTask(f.repo->updateStatus(LedgerKey(1, QStringLiteral("S2")), TransactionStatus::confirmed));
        const QJsonObject sent = f.lastBodyTo(kMetadataPath);
        // S2 is the second of the two records, so a lookup by id alone that stopped at the first
        // match would have named S1 here.
        QCOMPARE(sent.value(QStringLiteral("counterparty_hash")).toString(), QStringLiteral("S2"));
        QCOMPARE(sent.value(QStringLiteral("local_id")).toInteger(), 1);
    }

    // A read finds a sale that is only on the server, falls back to the device's row when the
    // server has none, and returns nothing when neither holds the pair.
    void readsPreferTheServerThenTheDatabase() {
        RepoFixture f;
        f.ledger.append(record(31, QStringLiteral("C"), 50000));
        // No pull has run, so the device has no row for this sale and the answer can come only
        // from the server: 50000 rials, read as 5000 toman.
        const std::optional<Transaction> remote = awaitTask(f.repo->getById(LedgerKey(31, QStringLiteral("C"))));
        QVERIFY(remote);
        QCOMPARE(remote->amount, 5000.0);
        QCOMPARE(remote->counterpartyHash, QStringLiteral("C"));

        // This row was never pushed, so the server's ledger does not hold it and the read has to
        // fall through to the database.
        const qint64 local = f.addLocal(QStringLiteral("D"), QStringLiteral("pending"));
        const std::optional<Transaction> fromDb = awaitTask(f.repo->getById(LedgerKey(local, QStringLiteral("D"))));
        QVERIFY(fromDb);
        QCOMPARE(fromDb->counterpartyHash, QStringLiteral("D"));
        QCOMPARE(fromDb->amount, 1000.0);
        QVERIFY(!awaitTask(f.repo->getById(LedgerKey(4242, QStringLiteral("D")))));
        // The row's id under another counterparty names another record: none.
        QVERIFY(!awaitTask(f.repo->getById(LedgerKey(local, QStringLiteral("E")))));
    }
};

// Registers the class with the test runner. Because a Q_OBJECT class is defined in this .cpp, the
// moc output has to be included after it, or its meta-object code would be missing at link time.
TESSARO_TEST(TransactionRepoTest)
#include "transaction_repo_test.moc"
