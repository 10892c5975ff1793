// The seller dashboard's first data (totals, due installments and the five newest
// transactions) over a stand-in ledger of 10,000 transactions with 200 active customers,
// against the ledger pull alone (fetching and decoding the same list). Each dashboard run
// starts from new services, so nothing is cached between rounds. Prints seconds and the ratio.
//
// Usage: bench_dashboard [rounds]   (build it without sanitizers, in Release)

#include "core/database/app_database.h"
#include "core/network/dio_client.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/ledger_api.h"
#include "core/sync/ledger_sync_service.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/seller/data/datasources/remote_ds.h"
#include "features/seller/data/repositories/product_repo.h"
#include "features/seller/data/repositories/transaction_repo_impl.h"
#include "features/seller/presentation/providers/seller_dashboard_provider.h"
#include "features/wallet/data/installments_api.h"
#include "raw_sqlite.h"
#include "threaded_stand_in.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <vector>

namespace {

constexpr int kTransactions = 10000;
constexpr int kCounterparties = 200;
constexpr int kDueRows = 50;

QString buyer(int i) { return QStringLiteral("buyer-%1").arg(i % kCounterparties, 4, 10, QLatin1Char('0')); }

QByteArray standInLedger() {
    const QDateTime base(QDate(2024, 3, 20), QTime(6, 30), Qt::UTC);
    QByteArray out = "{\"transactions\":[";
    for (int i = 1; i <= kTransactions; ++i) {
        QJsonArray installments;
        for (int n = 1; n <= 5; ++n)
            installments.append(
                QJsonObject{{QStringLiteral("number"), n},
                            {QStringLiteral("amount_rials"), 20000 + i},
                            {QStringLiteral("due_date"), base.addDays(30 * n - 40).toString(Qt::ISODate)},
                            {QStringLiteral("status"), QStringLiteral("pending")}});
        const QJsonObject record{
            {QStringLiteral("local_id"), i},
            {QStringLiteral("seller_hash"), QStringLiteral("seller-0001")},
            {QStringLiteral("buyer_hash"), buyer(i)},
            {QStringLiteral("type"), i % 3 == 0 ? QStringLiteral("debit") : QStringLiteral("credit")},
            {QStringLiteral("amount_rials"), 5 * (20000 + i)},
            {QStringLiteral("description"), QStringLiteral("فروش اقساطی شماره %1").arg(i)},
            {QStringLiteral("transaction_date"), base.addSecs(-i * 600).toString(Qt::ISODate)},
            {QStringLiteral("status"), QStringLiteral("synced")},
            {QStringLiteral("installments"), installments}};
        if (i > 1) out += ',';
        out += QJsonDocument(record).toJson(QJsonDocument::Compact);
    }
    out += "]}";
    return out;
}

QByteArray relationsPage() {
    QJsonArray items;
    for (int i = 0; i < kCounterparties; ++i)
        items.append(QJsonObject{{QStringLiteral("hash_id"), buyer(i)},
                                 {QStringLiteral("user_hash"), buyer(i)},
                                 {QStringLiteral("display_name"), QStringLiteral("مشتری %1").arg(i)},
                                 {QStringLiteral("status"), QStringLiteral("active")}});
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), kCounterparties}})
        .toJson(QJsonDocument::Compact);
}

QByteArray dutyPage() {
    QJsonArray items;
    for (int i = 1; i <= kDueRows; ++i)
        items.append(QJsonObject{{QStringLiteral("id"), i},
                                 {QStringLiteral("seller_hash"), QStringLiteral("seller-0001")},
                                 {QStringLiteral("buyer_hash"), buyer(i)},
                                 {QStringLiteral("installment_number"), 1},
                                 {QStringLiteral("amount_rials"), 20000 + i},
                                 {QStringLiteral("due_date"), QStringLiteral("2024-03-20T06:30:00Z")},
                                 {QStringLiteral("status"), QStringLiteral("pending")},
                                 {QStringLiteral("local_transaction_id"), i}});
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), kDueRows}})
        .toJson(QJsonDocument::Compact);
}

QCoro::Task<std::optional<QString>> fixed(QString value) { co_return std::optional<QString>(value); }

double dashboardOnce(const std::shared_ptr<HttpClient> &client, int *dueRows) {
    UserRelationsApi::invalidateAllCache();
    AppDatabase db(AppDatabase::openConnection());
    db.connection();
    auto relations = std::make_shared<UserRelationsApi>(client);
    auto ledger = std::make_shared<LedgerSyncService>(
        nullptr, &db, client, relations, [] { return fixed(QStringLiteral("seller-0001")); },
        [] { return fixed(QStringLiteral("seller")); });
    auto repo = std::make_shared<TransactionRepositoryImpl>(
        std::make_shared<SellerLocalDataSource>(&db, nullptr), std::make_shared<SellerRemoteDataSource>(client),
        std::make_shared<InstallmentsApi>(client), ledger, std::make_shared<ProductRepository>(&db), relations);
    QElapsedTimer timer;
    timer.start();
    const DashboardData data = QCoro::waitFor(SellerDashboardNotifier::load(repo));
    const double seconds = timer.nsecsElapsed() / 1e9;
    *dueRows = data.dutyTotal;
    return seconds;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QByteArray json = standInLedger();
    const ThreadedStandIn server([&json](StandInServer &s) {
        s.on("GET", "/api/v1/sync/ledger/transactions", ScriptedResponse::bytes(json, "application/json"));
        s.on("GET", "/api/v1/users/me/relations", ScriptedResponse::bytes(relationsPage(), "application/json"));
        s.on("GET", "/api/v1/wallet/installment-schedules/duty",
             ScriptedResponse::bytes(dutyPage(), "application/json"));
    });
    if (!server.isListening()) return 1;
    const QString baseUrl = server.baseUrl();
    auto client = std::make_shared<HttpClient>(DioClient::baseOptions(baseUrl));

    std::vector<double> pull, dashboard;
    int dueRows = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool dashboardFirst = round % 2 == 1;
        if (dashboardFirst) dashboard.push_back(dashboardOnce(client, &dueRows));
        QElapsedTimer timer;
        timer.start();
        const auto records = QCoro::waitFor(LedgerApi(client).pullTransactions());
        pull.push_back(timer.nsecsElapsed() / 1e9);
        if (records.size() != kTransactions) return 1;
        if (!dashboardFirst) dashboard.push_back(dashboardOnce(client, &dueRows));
    }
    if (dueRows != kDueRows) {
        std::printf("unexpected due rows: %d\n", dueRows);
        return 1;
    }
    const double p = rawsqlite::median(pull);
    const double d = rawsqlite::median(dashboard);
    std::printf("%d transactions, %d customers, %d due rows, median of %d rounds\n", kTransactions, kCounterparties,
                kDueRows, rounds);
    std::printf("ledger pull alone %8.3f s   dashboard first data %8.3f s   ratio %.2fx\n", p, d, d / p);
    return 0;
}
