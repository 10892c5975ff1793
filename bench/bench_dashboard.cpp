// The seller dashboard's first data (totals, due installments and the five newest
// transactions) with the pull and merge of the ledger that runs beside it, over a stand-in
// ledger of 10,000 transactions (five installments each) with 200 active customers, against
// what a hand-written client does for the same data: fetch the three lists, decode them,
// insert the ledger with raw SQLite and work out the same totals in SQL. Each run starts
// from new services and a new database, so nothing is cached between rounds. Prints the
// seconds, the ratio and the largest lateness of a 5 ms timer during the dashboard runs (how
// long the event loop was kept from running).
//
// Resident memory is measured in processes of their own, one per home and round, which
// this program starts (`--home seller|buyer <server>`) and which talk to its stand-in server
// as the application talks to a server elsewhere: the seller dashboard as above, and the
// buyer's home (totals, credit score, the installments due soon, with the ledger pull it
// starts) over a ledger of 10,000 purchases from 200 sellers. Each prints its peak and its
// settled resident memory, and its private memory (what the process alone holds, without the
// clean pages of the program's and libraries' files) at rest and settled: settled once the
// pull is done, deferred deletions and the workers' releases have run and the home's data,
// services and database are still held, as on the screen. They run with the application's
// allocator settings.
//
// Usage: bench_dashboard [rounds]   (build it without sanitizers, in Release)

#include "bench_timing.h"
#include "core/database/app_database.h"
#include "core/network/dio_client.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/ledger_api.h"
#include "core/sync/ledger_merge_slices.h"
#include "core/sync/ledger_sync_service.h"
#include "core/utils/process_heap.h"
#include "core/utils/process_memory.h"
#include "features/buyer/presentation/providers/buyer_providers.h"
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
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kTransactions = 10000;
constexpr int kCounterparties = 200;
constexpr int kDueRows = 50;
const QString kSeller = QStringLiteral("seller-0001");
const QString kBuyer = QStringLiteral("buyer-0001");

QString buyer(int i) { return QStringLiteral("buyer-%1").arg(i % kCounterparties, 4, 10, QLatin1Char('0')); }
QString seller(int i) { return QStringLiteral("seller-%1").arg(i % kCounterparties, 4, 10, QLatin1Char('0')); }

// The seller's ledger: sales to 200 customers. The buyer's: purchases from 200 sellers.
QByteArray standInLedger(bool buyersLedger) {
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
            {QStringLiteral("seller_hash"), buyersLedger ? seller(i) : kSeller},
            {QStringLiteral("buyer_hash"), buyersLedger ? kBuyer : buyer(i)},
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

QByteArray relationsPage(bool buyersRelations) {
    QJsonArray items;
    for (int i = 0; i < kCounterparties; ++i) {
        const QString party = buyersRelations ? seller(i) : buyer(i);
        items.append(QJsonObject{{QStringLiteral("hash_id"), party},
                                 {QStringLiteral("user_hash"), party},
                                 {QStringLiteral("display_name"), QStringLiteral("مشتری %1").arg(i)},
                                 {QStringLiteral("status"), QStringLiteral("active")}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), kCounterparties}})
        .toJson(QJsonDocument::Compact);
}

// The seller's due installments, or the buyer's installment schedules.
QByteArray dutyPage(bool buyersSchedules) {
    QJsonArray items;
    for (int i = 1; i <= kDueRows; ++i)
        items.append(QJsonObject{{QStringLiteral("id"), i},
                                 {QStringLiteral("seller_hash"), buyersSchedules ? seller(i) : kSeller},
                                 {QStringLiteral("buyer_hash"), buyersSchedules ? kBuyer : buyer(i)},
                                 {QStringLiteral("installment_number"), 1},
                                 {QStringLiteral("amount_rials"), 20000 + i},
                                 {QStringLiteral("due_date"), QStringLiteral("2024-03-20T06:30:00Z")},
                                 {QStringLiteral("status"), QStringLiteral("pending")},
                                 {QStringLiteral("local_transaction_id"), i}});
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), kDueRows}})
        .toJson(QJsonDocument::Compact);
}

// Which party the stand-in answers: the seller, or the buyer of the buyer's home.
std::atomic<bool> g_servesBuyer{false};

QCoro::Task<std::optional<QString>> fixed(QString value) { co_return std::optional<QString>(value); }

QCoro::Task<void> pullQuietly(std::shared_ptr<LedgerSyncService> ledger) {
    try {
        co_await ledger->pullAndMerge();
    } catch (...) {
        std::printf("the pull failed\n");
    }
}

// A line of /proc/self/status in MB ("VmHWM:" the peak resident memory, "VmRSS:" the current).
double statusMb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Lets a finished run come to rest as the application does while the home is shown: the
// pulls done, the decoded server list let go, objects whose deletion was posted deleted,
// and the workers' releases of decoded lists finished; then the process's memory.
ProcessMemory settledMemory(const LedgerSyncService &ledger) {
    while (ledger_sync::pullsInFlight() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The service lets go of the decoded server list 8 s after its fetch once the screens'
    // list is mapped.
    QElapsedTimer waited;
    waited.start();
    while (ledger.holdsServerList() && waited.elapsed() < 12000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
    }
    return readProcessMemory();
}

// One home's run: how long its first data took with the pull, its rows and the memory it
// settled at.
template<typename Data>
struct HomeRun {
    double seconds = 0;
    Data data;
    qint64 rows = 0;
    ProcessMemory settled;
};
using DashboardRun = HomeRun<DashboardData>;
using BuyerHomeRun = HomeRun<BuyerDashboard>;

// What a home reads through, over a fresh in-memory database; no account store is open, so
// the ledger service is the single session's.
struct HomeSession {
    AppDatabase db{AppDatabase::openConnection()};
    std::shared_ptr<UserRelationsApi> relations;
    std::shared_ptr<LedgerSyncService> ledger;
    std::shared_ptr<TransactionRepositoryImpl> repo;

    HomeSession(const std::shared_ptr<HttpClient> &client, const QString &hash, const QString &role) {
        UserRelationsApi::invalidateAllCache();
        db.connection();
        relations = std::make_shared<UserRelationsApi>(client);
        ledger = std::make_shared<LedgerSyncService>(
            AccountWork(QString()), nullptr, &db, client, relations, [hash] { return fixed(hash); },
            [role] { return fixed(role); });
        repo = std::make_shared<TransactionRepositoryImpl>(
            std::make_shared<SellerLocalDataSource>(&db, nullptr), std::make_shared<SellerRemoteDataSource>(client),
            std::make_shared<InstallmentsApi>(client), ledger, std::make_shared<ProductRepository>(&db), relations);
    }

    template<typename Data>
    void finish(HomeRun<Data> &run, const QElapsedTimer &timer) {
        run.seconds = timer.nsecsElapsed() / 1e9;
        run.rows = db.localTransactions().count() + db.localInstallments().count();
        run.settled = settledMemory(*ledger);
    }
};

DashboardRun dashboardOnce(const std::shared_ptr<HttpClient> &client) {
    HomeSession session(client, kSeller, QStringLiteral("seller"));
    QElapsedTimer timer;
    timer.start();
    auto pull = pullQuietly(session.ledger);
    DashboardRun run;
    run.data = QCoro::waitFor(SellerDashboardNotifier::load(session.repo));
    QCoro::waitFor(std::move(pull));
    session.finish(run, timer);
    return run;
}

// The buyer's home as its holder loads it: its reads, then the ledger pull it starts.
BuyerHomeRun buyerHomeOnce(const std::shared_ptr<HttpClient> &client) {
    HomeSession session(client, kBuyer, QStringLiteral("buyer"));
    BuyerDashboardServices services;
    services.client = client;
    services.repository = session.repo;
    services.ledger = session.ledger;
    services.relations = session.relations;
    services.database = &session.db;
    services.activeHash = kBuyer;
    QElapsedTimer timer;
    timer.start();
    BuyerHomeRun run;
    run.data = QCoro::waitFor(BuyerDashboardNotifier::load(services));
    while (ledger_sync::pullsInFlight() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    session.finish(run, timer);
    return run;
}

// ---- the hand-written client ------------------------------------------------------------

struct Totals {
    double credit = 0;
    double debit = 0;
    int customers = 0;
    int dueRows = 0;
    qint64 rows = 0;
};

QByteArray fetchBytes(const std::shared_ptr<HttpClient> &client, const QString &path) {
    RequestOptions request;
    request.path = path;
    request.bytesResponse = true;
    return QCoro::waitFor(client->fetch(std::move(request))).body;
}

qint64 isoSeconds(const QJsonValue &value) {
    return QDateTime::fromString(value.toString(), Qt::ISODate).toSecsSinceEpoch();
}

Totals baselineOnce(const std::shared_ptr<HttpClient> &client, double *seconds) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray ledgerBytes = fetchBytes(client, QStringLiteral("/api/v1/sync/ledger/transactions"));
    const QByteArray relationBytes = fetchBytes(client, QStringLiteral("/api/v1/users/me/relations"));
    const QByteArray dutyBytes = fetchBytes(client, QStringLiteral("/api/v1/wallet/installment-schedules/duty"));

    sqlite3 *db = rawsqlite::openLedgerDatabase();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insTx = rawsqlite::prepare(
        db, "INSERT INTO local_transactions (id, type, amount, counterparty_hash, description, transaction_date, "
            "status, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *insInst = rawsqlite::prepare(
        db, "INSERT INTO local_installments (transaction_id, installment_number, amount, due_date, status) "
            "VALUES (?, ?, ?, ?, ?)");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonArray records =
        QJsonDocument::fromJson(ledgerBytes).object().value(QStringLiteral("transactions")).toArray();
    for (const QJsonValue &value : records) {
        const QJsonObject r = value.toObject();
        const qint64 id = r.value(QStringLiteral("local_id")).toInteger();
        sqlite3_bind_int64(insTx, 1, id);
        rawsqlite::bindText(insTx, 2, r.value(QStringLiteral("type")).toString());
        sqlite3_bind_double(insTx, 3, r.value(QStringLiteral("amount_rials")).toDouble() / 10.0);
        rawsqlite::bindText(insTx, 4, r.value(QStringLiteral("buyer_hash")).toString());
        rawsqlite::bindText(insTx, 5, r.value(QStringLiteral("description")).toString());
        sqlite3_bind_int64(insTx, 6, isoSeconds(r.value(QStringLiteral("transaction_date"))));
        rawsqlite::bindText(insTx, 7, r.value(QStringLiteral("status")).toString());
        sqlite3_bind_int64(insTx, 8, now);
        sqlite3_bind_int64(insTx, 9, now);
        sqlite3_step(insTx);
        sqlite3_reset(insTx);
        for (const QJsonValue &i : r.value(QStringLiteral("installments")).toArray()) {
            const QJsonObject installment = i.toObject();
            sqlite3_bind_int64(insInst, 1, id);
            sqlite3_bind_int64(insInst, 2, installment.value(QStringLiteral("number")).toInteger());
            sqlite3_bind_double(insInst, 3, installment.value(QStringLiteral("amount_rials")).toDouble() / 10.0);
            sqlite3_bind_int64(insInst, 4, isoSeconds(installment.value(QStringLiteral("due_date"))));
            rawsqlite::bindText(insInst, 5, installment.value(QStringLiteral("status")).toString());
            sqlite3_step(insInst);
            sqlite3_reset(insInst);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    // The active customers, then what they owe, the due rows whose transaction is held and
    // the five newest transactions.
    Totals totals;
    QJsonArray active;
    for (const QJsonValue &value :
         QJsonDocument::fromJson(relationBytes).object().value(QStringLiteral("items")).toArray()) {
        const QJsonObject relation = value.toObject();
        if (relation.value(QStringLiteral("status")).toString() != QLatin1String("active")) continue;
        active.append(relation.value(QStringLiteral("hash_id")));
        ++totals.customers;
    }
    const QByteArray activeJson = QJsonDocument(active).toJson(QJsonDocument::Compact);
    sqlite3_stmt *owed =
        rawsqlite::prepare(db, "SELECT t.type, SUM(i.amount) FROM local_transactions t JOIN local_installments i "
                               "ON i.transaction_id = t.id WHERE i.status <> 'paid' AND t.counterparty_hash IN "
                               "(SELECT value FROM json_each(?)) GROUP BY t.type");
    sqlite3_bind_text(owed, 1, activeJson.constData(), int(activeJson.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(owed) == SQLITE_ROW) {
        const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(owed, 0)));
        (type == "credit" ? totals.credit : totals.debit) += sqlite3_column_double(owed, 1);
    }
    sqlite3_stmt *held = rawsqlite::prepare(db, "SELECT 1 FROM local_transactions WHERE id = ?");
    for (const QJsonValue &value :
         QJsonDocument::fromJson(dutyBytes).object().value(QStringLiteral("items")).toArray()) {
        sqlite3_bind_int64(held, 1, value.toObject().value(QStringLiteral("local_transaction_id")).toInteger());
        if (sqlite3_step(held) == SQLITE_ROW) ++totals.dueRows;
        sqlite3_reset(held);
    }
    sqlite3_stmt *recent = rawsqlite::prepare(
        db, "SELECT id, type, amount, counterparty_hash, description, transaction_date FROM local_transactions "
            "ORDER BY transaction_date DESC LIMIT 5");
    int newest = 0;
    while (sqlite3_step(recent) == SQLITE_ROW) newest += sqlite3_column_int64(recent, 0) > 0 ? 1 : 0;
    if (newest != 5) std::printf("unexpected newest rows: %d\n", newest);
    *seconds = timer.nsecsElapsed() / 1e9;
    sqlite3_stmt *count = rawsqlite::prepare(
        db, "SELECT (SELECT COUNT(*) FROM local_transactions) + (SELECT COUNT(*) FROM local_installments)");
    if (sqlite3_step(count) == SQLITE_ROW) totals.rows = sqlite3_column_int64(count, 0);
    for (sqlite3_stmt *s : {insTx, insInst, owed, held, recent, count}) sqlite3_finalize(s);
    sqlite3_close(db);
    return totals;
}

// One home's run in this process, for its memory: prints "home <seconds> <resident MB at rest
// before it> <peak resident MB> <settled resident MB> <private MB at rest> <settled private MB>".
// `buyersHome` picks the buyer's home.
int runHomeAlone(bool buyersHome, const QString &baseUrl) {
    auto client = std::make_shared<HttpClient>(DioClient::baseOptions(baseUrl));
    const ProcessMemory rest = readProcessMemory();
    double seconds = 0;
    ProcessMemory settled;
    bool plausible = false;
    if (buyersHome) {
        const BuyerHomeRun run = buyerHomeOnce(client);
        seconds = run.seconds;
        settled = run.settled;
        plausible =
            run.rows == kTransactions * 6 && run.data.sellerCount == kCounterparties && run.data.totalCredit > 0;
    } else {
        const DashboardRun run = dashboardOnce(client);
        seconds = run.seconds;
        settled = run.settled;
        plausible = run.rows == kTransactions * 6 && run.data.dutyTotal == kDueRows && run.data.totalCredit > 0;
    }
    if (!plausible) return 1;
    std::printf("home %.3f %.1f %.1f %.1f %.1f %.1f\n", seconds, rest.residentMb(),
                readProcessMemory().peakResidentMb(), settled.residentMb(), rest.privateMb(), settled.privateMb());
    return 0;
}

struct HomeFigures {
    std::vector<double> seconds, rest, peak, settled, restPrivate, settledPrivate;
};

// Starts this program for one home's run against the stand-in at `baseUrl`.
bool measureHomeAlone(bool buyersHome, const QString &baseUrl, HomeFigures *into) {
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--home"), buyersHome ? QStringLiteral("buyer") : QStringLiteral("seller"), baseUrl});
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
        return false;
    }
    const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 7 || words[0] != "home") return false;
    into->seconds.push_back(words[1].toDouble());
    into->rest.push_back(words[2].toDouble());
    into->peak.push_back(words[3].toDouble());
    into->settled.push_back(words[4].toDouble());
    into->restPrivate.push_back(words[5].toDouble());
    into->settledPrivate.push_back(words[6].toDouble());
    return true;
}

// "5 runs: 71 72 72 73 75 MB" for a list of figures.
QByteArray runsOf(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    QByteArray out;
    for (double f : figures) out += ' ' + QByteArray::number(f, 'f', 0);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    // The application's allocator settings, so that the memory figures are the application's.
    configureProcessHeap();
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--home") == 0)
        return runHomeAlone(std::strcmp(argv[2], "buyer") == 0, QString::fromLocal8Bit(argv[3]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QByteArray sellersLedger = standInLedger(false);
    const QByteArray buyersLedger = standInLedger(true);
    const ThreadedStandIn server([&sellersLedger, &buyersLedger](StandInServer &s) {
        s.on("GET", "/api/v1/sync/ledger/transactions", [&sellersLedger, &buyersLedger](const RecordedRequest &) {
            return ScriptedResponse::bytes(g_servesBuyer ? buyersLedger : sellersLedger, "application/json");
        });
        s.on("GET", "/api/v1/users/me/relations",
             [sellers = relationsPage(true), buyers = relationsPage(false)](const RecordedRequest &) {
                 return ScriptedResponse::bytes(g_servesBuyer ? sellers : buyers, "application/json");
             });
        s.on("GET", "/api/v1/wallet/installment-schedules/duty",
             ScriptedResponse::bytes(dutyPage(false), "application/json"));
        s.on("GET", "/api/v1/wallet/installment-schedules",
             ScriptedResponse::bytes(dutyPage(true), "application/json"));
        s.on("GET", "/api/v1/credit/score",
             ScriptedResponse::bytes("{\"score\":712,\"grade\":\"B1\"}", "application/json"));
    });
    if (!server.isListening()) return 1;
    const QString baseUrl = server.baseUrl();
    auto client = std::make_shared<HttpClient>(DioClient::baseOptions(baseUrl));

    std::vector<double> baseline, dashboard;
    DashboardRun last;
    Totals plain;
    bench::StallWatch stalls;
    for (int round = 0; round < rounds; ++round) {
        const bool dashboardFirst = round % 2 == 1;
        const auto runDashboard = [&] {
            stalls.run([&] { last = dashboardOnce(client); });
            dashboard.push_back(last.seconds);
        };
        if (dashboardFirst) runDashboard();
        double seconds = 0;
        plain = baselineOnce(client, &seconds);
        baseline.push_back(seconds);
        if (!dashboardFirst) runDashboard();
    }
    if (last.data.dutyTotal != kDueRows || plain.dueRows != kDueRows) {
        std::printf("unexpected due rows: %d and %d\n", last.data.dutyTotal, plain.dueRows);
        return 1;
    }
    if (last.rows != plain.rows || last.data.customers != plain.customers) {
        std::printf("the runs differ: %lld and %lld rows, %d and %d customers\n", static_cast<long long>(last.rows),
                    static_cast<long long>(plain.rows), last.data.customers, plain.customers);
        return 1;
    }
    if (std::abs(last.data.totalCredit - plain.credit) > 0.5 || std::abs(last.data.totalDebit - plain.debit) > 0.5) {
        std::printf("the totals differ: %.0f / %.0f and %.0f / %.0f\n", last.data.totalCredit, last.data.totalDebit,
                    plain.credit, plain.debit);
        return 1;
    }
    const double b = bench::median(baseline);
    const double d = bench::median(dashboard);
    std::printf("%d transactions, %d customers, %d due rows, median of %d rounds\n", kTransactions, kCounterparties,
                kDueRows, rounds);
    std::printf("totals: dashboard %.0f / %.0f   hand-written %.0f / %.0f\n", last.data.totalCredit,
                last.data.totalDebit, plain.credit, plain.debit);
    std::printf("hand-written client %8.3f s   dashboard first data with the pull %8.3f s   ratio %.2fx\n", b, d,
                d / b);
    std::printf("largest event-loop gap %lld ms   peak RSS of this process %.0f MB\n",
                static_cast<long long>(stalls.longest), statusMb("VmHWM:"));

    // Each home alone in a process of its own.
    HomeFigures seller, buyer;
    for (int round = 0; round < rounds; ++round) {
        g_servesBuyer = false;
        const bool sellerMeasured = measureHomeAlone(false, baseUrl, &seller);
        g_servesBuyer = true;
        const bool buyerMeasured = measureHomeAlone(true, baseUrl, &buyer);
        g_servesBuyer = false;
        if (!sellerMeasured || !buyerMeasured) {
            std::printf("a home's own run failed\n");
            return 1;
        }
    }
    const auto home = [rounds](const char *what, const HomeFigures &f) {
        std::printf("%s, in a process of its own: first data with the pull %.3f s; resident memory at rest %.0f MB, "
                    "peak %.0f MB, settled %.0f MB (median of %d; peaks%s; settled%s); private memory at rest "
                    "%.0f MB, settled %.0f MB (settled%s)\n",
                    what, bench::median(f.seconds), bench::median(f.rest), bench::median(f.peak),
                    bench::median(f.settled), rounds, runsOf(f.peak).constData(), runsOf(f.settled).constData(),
                    bench::median(f.restPrivate), bench::median(f.settledPrivate),
                    runsOf(f.settledPrivate).constData());
    };
    home("seller dashboard, 10,000 sales", seller);
    home("buyer's home, 10,000 purchases", buyer);
    return 0;
}
