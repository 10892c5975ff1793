// The seller's transaction repository against a stand-in server: saving, status changes,
// the deletion steps and single-transaction reads.

#include "support/fake_connectivity.h"
#include "support/test_registry.h"
#include "sync_test_support.h"

#include "core/connectivity/connectivity_service.h"
#include "core/network/network_error.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/sync/page_sync.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/seller/data/datasources/remote_ds.h"
#include "features/seller/data/repositories/product_repo.h"
#include "features/seller/data/repositories/transaction_repo_impl.h"
#include "features/wallet/data/installments_api.h"

#include <QTest>

using namespace synctest;

namespace {

const QString kSchedulesPath = QStringLiteral("/api/v1/wallet/installment-schedules");
const QString kMetadataPath = QStringLiteral("/api/v1/sync/metadata");

// A ledger server that keeps what is pushed (the seller "S" sells to the pushed
// counterparty) and follows the deletion steps.
struct RepoFixture : LedgerFixture {
    FakeConnectivity connectivity;
    ProviderContainer container;
    std::shared_ptr<LedgerSyncService> ledgerService;
    std::unique_ptr<TransactionRepositoryImpl> repo;

    RepoFixture() {
        ConnectivityService::setInstance(&connectivity);
        AppContainer::instance().container = &container;
        server.on("POST", kLedgerPath, [this](const RecordedRequest &r) {
            QJsonObject pushed = r.json().toObject();
            pushed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
            pushed.insert(QStringLiteral("buyer_hash"), pushed.take(QStringLiteral("counterparty_hash")));
            ledger.append(pushed);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
        server.on("POST", kLedgerPath + QStringLiteral("/*"), [this](const RecordedRequest &r) {
            const qint64 id = r.path.section(QLatin1Char('/'), -2, -2).toLongLong();
            const QString step = r.path.section(QLatin1Char('/'), -1);
            for (qsizetype i = 0; i < ledger.size(); ++i) {
                QJsonObject o = ledger.at(i).toObject();
                if (qint64(o.value(QStringLiteral("local_id")).toDouble()) != id) continue;
                if (step == QLatin1String("approve-deletion")) {
                    ledger.removeAt(i);
                } else {
                    o.insert(QStringLiteral("status"), step == QLatin1String("request-deletion")
                                                           ? QStringLiteral("deletion_requested")
                                                           : QStringLiteral("synced"));
                    ledger.replace(i, o);
                }
                return ScriptedResponse::json(QJsonObject{});
            }
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("not found")}}, 404);
        });
        server.on("POST", kSchedulesPath, ScriptedResponse::json(QJsonObject{}, 201));
        server.on("POST", kMetadataPath, ScriptedResponse::json(QJsonObject{}));
        ledgerService = std::shared_ptr<LedgerSyncService>(std::move(service));
        repo = std::make_unique<TransactionRepositoryImpl>(
            std::make_shared<SellerLocalDataSource>(&db, nullptr), std::make_shared<SellerRemoteDataSource>(client),
            std::make_shared<InstallmentsApi>(client), ledgerService, std::make_shared<ProductRepository>(&db),
            std::make_shared<UserRelationsApi>(client));
    }
    ~RepoFixture() {
        AppContainer::instance().container = nullptr;
        ConnectivityService::setInstance(nullptr);
    }

    // Method and path of each request, in order.
    QStringList trail() const {
        QStringList out;
        for (const RecordedRequest &r : server.requests()) out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        return out;
    }
    QJsonObject lastBodyTo(const QString &path) const { return server.requestsTo(path, "POST").last().json().toObject(); }
};

Transaction sale(double amount, TransactionBusinessType type = TransactionBusinessType::goods) {
    Transaction tx;
    tx.type = TransactionType::credit;
    tx.amount = amount;
    tx.counterpartyHash = QStringLiteral("B");
    tx.businessType = type;
    tx.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    return tx;
}

Installment dueOn(int number, double amount, int month) {
    Installment i;
    i.number = number;
    i.amount = amount;
    i.dueDate = QDateTime(QDate(2024, month, 5), QTime(10, 0));
    return i;
}

} // namespace

class TransactionRepoTest : public QObject {
    Q_OBJECT
private slots:
    void creditSaleIsPushedScheduledAndPulled() {
        RepoFixture f;
        ProductRepository products(&f.db);
        const SellerProduct tea = awaitTask(products.addByExactName(QStringLiteral("Green Tea")));
        Transaction tx = sale(2468.9);
        tx.lineItems = {TransactionLineItem{std::nullopt, QStringLiteral("green tea"), std::nullopt, 2, 1234.45, std::nullopt}};
        tx.installments = {dueOn(1, 1234.45, 4), dueOn(2, 1234.45, 5)};
        const int generation = f.container.read(syncGenerationProvider);

        const TransactionSaveResult result = awaitTask(f.repo->save(tx));
        QVERIFY(result.complete());
        QCOMPARE(f.trail(), (QStringList{QStringLiteral("POST ") + kLedgerPath, QStringLiteral("POST ") + kSchedulesPath,
                                        QStringLiteral("GET ") + kLedgerPath}));
        QCOMPARE(QString::fromUtf8(f.server.requestsTo(kSchedulesPath, "POST").last().body),
                 QStringLiteral("{\"buyer_hash\":\"B\",\"local_transaction_id\":%1,\"transaction_is_credit\":true,"
                                "\"installments\":[{\"number\":1,\"amount_rials\":12345,\"due_date\":\"2024-04-05T06:30:00.000Z\"},"
                                "{\"number\":2,\"amount_rials\":12345,\"due_date\":\"2024-05-05T06:30:00.000Z\"}]}")
                     .arg(result.id));
        const QJsonObject pushed = f.lastBodyTo(kLedgerPath);
        QCOMPARE(pushed.value(QStringLiteral("local_id")).toInteger(), result.id);
        QCOMPARE(pushed.value(QStringLiteral("status")).toString(), QStringLiteral("synced"));
        QCOMPARE(pushed.value(QStringLiteral("line_items")).toArray().size(), 1);
        QCOMPARE(f.transaction(result.id)->status, QStringLiteral("synced"));
        QCOMPARE(f.installmentsOf(result.id).size(), 2);
        const SellerProduct sold = awaitTask(products.searchPage(1, {})).items.value(0);
        QCOMPARE(sold.id, tea.id);
        QCOMPARE(sold.totalSoldQty, 2);
        QCOMPARE(sold.totalRevenueToman, 2468.9);
        QVERIFY(f.container.read(syncGenerationProvider) > generation);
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
    void onlyGoodsKeepTheirLines() {
        QFETCH(TransactionBusinessType, type);
        RepoFixture f;
        Transaction tx = sale(700, type);
        tx.lineItems = {TransactionLineItem{std::nullopt, QStringLiteral("x"), std::nullopt, 1, 700, std::nullopt}};
        const qint64 id = awaitTask(f.repo->save(tx)).id;
        const QJsonObject pushed = f.lastBodyTo(kLedgerPath);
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
    void refusedPushLeavesNoRow() {
        QFETCH(int, status);
        RepoFixture f;
        f.server.enqueue("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{}, status));
        bool insufficient = false;
        std::optional<int> networkStatus;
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

    void offlineSavesAndStatusChangesSendNothing() {
        RepoFixture f;
        f.connectivity.setOffline();
        QVERIFY_THROWS_EXCEPTION(OnlineRequiredException, awaitTask(f.repo->save(sale(100))));
        QVERIFY_THROWS_EXCEPTION(OnlineRequiredException, awaitTask(f.repo->updateStatus(1, TransactionStatus::confirmed)));
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(f.transactions().isEmpty());
    }

    void walletRefusalAfterAcceptedPushKeepsTheSale() {
        RepoFixture f;
        f.server.enqueue("POST", kSchedulesPath, ScriptedResponse::json(QJsonObject{}, 500));
        const TransactionSaveResult result = awaitTask(f.repo->save(sale(100)));
        QVERIFY(!result.complete());
        QVERIFY(!result.queued);
        QVERIFY(result.followUpError);
        QVERIFY_THROWS_EXCEPTION(NetworkError, std::rethrow_exception(result.followUpError));
        QCOMPARE(f.transaction(result.id)->status, QStringLiteral("synced"));
        QCOMPARE(f.trail().last(), QStringLiteral("GET ") + kLedgerPath);
    }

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
        awaitTask(f.repo->updateStatus(31, TransactionStatus::confirmed));
        const RecordedRequest sent = f.server.requestsTo(kMetadataPath, "POST").last();
        QCOMPARE(QString::fromUtf8(sent.body),
                 QStringLiteral("{\"local_id\":31,\"counterparty_hash\":\"C\",\"type\":\"credit\","
                                "\"transaction_date\":\"2024-03-05T06:30:00.000Z\",\"status\":\"confirmed\"}"));
        QCOMPARE(f.trail().last(), QStringLiteral("GET ") + kLedgerPath);
        QVERIFY(!f.transaction(31) || f.transaction(31)->status == QStringLiteral("synced"));

        f.server.clearLog();
        QCOMPARE(stateErrorOf(f.repo->updateStatus(99, TransactionStatus::confirmed)), QStringLiteral("transaction_not_found"));
        QCOMPARE(f.server.countOf(kMetadataPath), 0);
    }

    void deletionStepsSendTheirBodiesThenPull() {
        RepoFixture f;
        f.ledger.append(record(50, QStringLiteral("B"), 1000)); // keeps the counterparty on the list
        const qint64 id = awaitTask(f.repo->save(sale(100))).id;
        QVERIFY(f.transaction(id));

        f.server.clearLog();
        awaitTask(f.repo->requestTransactionDeletion(QStringLiteral("B"), id));
        QCOMPARE(f.trail(), (QStringList{QStringLiteral("POST %1/%2/request-deletion").arg(kLedgerPath).arg(id),
                                        QStringLiteral("GET ") + kLedgerPath}));
        QCOMPARE(f.server.requests().first().body, QByteArray("{\"counterparty_hash\":\"B\"}"));
        QCOMPARE(f.transaction(id)->status, QStringLiteral("deletion_requested"));

        awaitTask(f.repo->rejectTransactionDeletion(QStringLiteral("B"), id));
        QCOMPARE(f.transaction(id)->status, QStringLiteral("synced"));
        awaitTask(f.repo->approveTransactionDeletion(QStringLiteral("B"), id));
        QVERIFY(!f.transaction(id));

        // A refused step pulls nothing.
        f.server.clearLog();
        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(f.repo->approveTransactionDeletion(QStringLiteral("B"), 777)));
        QCOMPARE(f.trail(), QStringList{QStringLiteral("POST %1/777/approve-deletion").arg(kLedgerPath)});
    }

    void readsPreferTheServerThenTheDatabase() {
        RepoFixture f;
        f.ledger.append(record(31, QStringLiteral("C"), 50000));
        const std::optional<Transaction> remote = awaitTask(f.repo->getById(31));
        QVERIFY(remote);
        QCOMPARE(remote->amount, 5000.0);
        QCOMPARE(remote->counterpartyHash, QStringLiteral("C"));

        const qint64 local = f.addLocal(QStringLiteral("D"), QStringLiteral("pending"));
        const std::optional<Transaction> fromDb = awaitTask(f.repo->getById(local));
        QVERIFY(fromDb);
        QCOMPARE(fromDb->counterpartyHash, QStringLiteral("D"));
        QCOMPARE(fromDb->amount, 1000.0);
        QVERIFY(!awaitTask(f.repo->getById(4242)));
    }
};

TESSARO_TEST(TransactionRepoTest)
#include "transaction_repo_test.moc"
