// Pulls a stand-in ledger of 10,000 transactions with 5 installments each (and one line
// item each) from a local HTTP server and merges it into an account database, first empty,
// then already holding that ledger (the same list again: no row may be written and no
// change told), then with 100 of its records changed. The baseline runs in the same
// process: the same JSON bytes parsed with QJsonDocument and written with the raw SQLite C
// API (inserts into the empty database, updates by id into the full one). Prints seconds
// and the ratio per case, the unchanged pull against the first one, and the longest wait of
// a 5 ms timer on the event loop during the pulls.
//
// Usage: bench_ledger_sync [rounds] [ours|raw]   (build it without sanitizers, in Release;
// the second argument runs one side only, so that the peak memory printed at the end is
// that side's)

#include "bench_timing.h"
#include "core/database/app_database.h"
#include "core/network/dio_client.h"
#include "core/sync/ledger_api.h"
#include "core/sync/ledger_sync_service.h"
#include "raw_sqlite.h"
#include "threaded_stand_in.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace rawsqlite;
using bench::median;

namespace {

constexpr int kTransactions = 10000;
constexpr int kInstallmentsEach = 5;
constexpr int kCounterparties = 200;

// Every `changedEvery`-th record (0: none) has another status, as after a seller's answers.
QByteArray standInLedger(int changedEvery = 0) {
    const QDateTime base(QDate(2024, 3, 20), QTime(6, 30), Qt::UTC);
    QByteArray out = "{\"transactions\":[";
    for (int i = 1; i <= kTransactions; ++i) {
        QJsonArray installments;
        for (int n = 1; n <= kInstallmentsEach; ++n)
            installments.append(QJsonObject{
                {QStringLiteral("installment_number"), n},
                {QStringLiteral("amount_rials"), 20000 + i},
                {QStringLiteral("due_date"), base.addDays(30 * n + i % 30).toString(Qt::ISODate)},
                {QStringLiteral("status"), n == 1 ? QStringLiteral("confirmed") : QStringLiteral("pending")}});
        const QJsonObject record{{QStringLiteral("local_id"), i},
                                 {QStringLiteral("seller_hash"), QStringLiteral("seller-0001")},
                                 {QStringLiteral("buyer_hash"),
                                  QStringLiteral("buyer-%1").arg(i % kCounterparties, 4, 10, QLatin1Char('0'))},
                                 {QStringLiteral("type"), QStringLiteral("credit")},
                                 {QStringLiteral("business_type"), QStringLiteral("goods")},
                                 {QStringLiteral("line_items"),
                                  QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("کالای %1").arg(i)},
                                                         {QStringLiteral("quantity"), 5},
                                                         {QStringLiteral("unit_price_rials"), 20000 + i}}}},
                                 {QStringLiteral("amount_rials"), 5 * (20000 + i)},
                                 {QStringLiteral("description"), QStringLiteral("فروش اقساطی شماره %1").arg(i)},
                                 {QStringLiteral("transaction_date"), base.addSecs(-i * 600).toString(Qt::ISODate)},
                                 {QStringLiteral("status"), changedEvery > 0 && i % changedEvery == 0
                                                                ? QStringLiteral("confirmed")
                                                                : QStringLiteral("synced")},
                                 {QStringLiteral("created_by_hash"), QStringLiteral("seller-0001")},
                                 {QStringLiteral("installments"), installments}};
        if (i > 1) out += ',';
        out += QJsonDocument(record).toJson(QJsonDocument::Compact);
    }
    out += "]}";
    return out;
}

QCoro::Task<std::optional<QString>> fixed(QString value) { co_return std::optional<QString>(value); }

// ---- through the sync service ----------------------------------------------------------

struct OursRun {
    qint64 mergeGapMs = 0;
    double emptySeconds = 0;
    double fullSeconds = 0;
    double changedSeconds = 0;
    int changes = 0;
    int unchangedChanges = 0;
    int unchangedRowsWritten = 0;
    int unchangedNotices = 0;
    int changedChanges = 0;
    int changedRowsWritten = 0;
};

// Which list the stand-in serves: the ledger as first pulled, or with 100 records changed.
std::atomic<bool> g_serveChanged{false};

// The event loop's longest wait during our pulls; main's own.
bench::StallWatch *g_stalls = nullptr;

double pullOnce(AppDatabase &db, const std::shared_ptr<HttpClient> &client, int *changes) {
    // A new service each time: its list cache starts empty, so every run fetches.
    LedgerSyncService service(
        AccountWork(QString()), nullptr, &db, client, nullptr, [] { return fixed(QStringLiteral("seller-0001")); },
        [] { return fixed(QStringLiteral("seller")); });
    return g_stalls->run([&] { *changes = QCoro::waitFor(service.pullAndMerge()); });
}

// The longest wait of the event loop while the whole list merges into an empty database,
// the list fetched beforehand (a pull shortly after a read takes the read's list).
qint64 mergeOnlyGap(const std::shared_ptr<HttpClient> &client) {
    AppDatabase db(AppDatabase::openConnection());
    db.connection();
    LedgerSyncService service(
        AccountWork(QString()), nullptr, &db, client, nullptr, [] { return fixed(QStringLiteral("seller-0001")); },
        [] { return fixed(QStringLiteral("seller")); });
    QCoro::waitFor(service.listTransactionsForUi(true));
    bench::StallWatch watch;
    watch.run([&] { QCoro::waitFor(service.pullAndMerge()); });
    return watch.longest;
}

OursRun runOurs(const std::shared_ptr<HttpClient> &client) {
    AppDatabase db(AppDatabase::openConnection());
    db.connection(); // the schema, outside the timing
    int notices = 0;
    const QMetaObject::Connection told = QObject::connect(&db, &AppDatabase::tablesChanged, [&notices] { ++notices; });
    const auto rowsWritten = [&db] { return sqlite3_total_changes(db.connection().handle()); };
    OursRun r;
    g_serveChanged = false;
    r.emptySeconds = pullOnce(db, client, &r.changes);

    notices = 0;
    int rowsBefore = rowsWritten();
    r.fullSeconds = pullOnce(db, client, &r.unchangedChanges);
    r.unchangedRowsWritten = rowsWritten() - rowsBefore;
    r.unchangedNotices = notices;

    g_serveChanged = true;
    rowsBefore = rowsWritten();
    r.changedSeconds = pullOnce(db, client, &r.changedChanges);
    r.changedRowsWritten = rowsWritten() - rowsBefore;
    g_serveChanged = false;
    QObject::disconnect(told);
    r.mergeGapMs = mergeOnlyGap(client);

    const qint64 rows = db.localTransactions().count();
    const qint64 installments = db.localInstallments().count();
    if (rows != kTransactions || installments != kTransactions * kInstallmentsEach) {
        std::printf("unexpected result: %lld transactions, %lld installments\n", static_cast<long long>(rows),
                    static_cast<long long>(installments));
        std::exit(1);
    }
    return r;
}

// ---- raw: QJsonDocument and the SQLite C API --------------------------------------------

qint64 seconds(const QString &iso) { return QDateTime::fromString(iso, Qt::ISODate).toSecsSinceEpoch(); }

// Parses the list and writes every record: inserts when `update` is false, else updates
// the rows already there (the transaction by id, each installment by transaction and number).
double writeRaw(sqlite3 *db, const QByteArray &json, bool update) {
    QElapsedTimer timer;
    timer.start();
    const QJsonArray list = QJsonDocument::fromJson(json).object().value(QStringLiteral("transactions")).toArray();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *tx = prepare(
        db, update ? "UPDATE local_transactions SET type = ?, amount = ?, counterparty_hash = ?, description = ?, "
                     "transaction_date = ?, status = ?, business_type = ?, line_items_json = ?, "
                     "created_by_hash = ?, updated_at = ? WHERE id = ?"
                   : "INSERT INTO local_transactions (type, amount, counterparty_hash, description, "
                     "transaction_date, status, business_type, line_items_json, created_by_hash, "
                     "updated_at, id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *inst =
        prepare(db, update ? "UPDATE local_installments SET amount = ?, due_date = ?, status = ? "
                             "WHERE transaction_id = ? AND installment_number = ?"
                           : "INSERT INTO local_installments (amount, due_date, status, transaction_id, "
                             "installment_number) VALUES (?, ?, ?, ?, ?)");
    for (const QJsonValue &value : list) {
        const QJsonObject o = value.toObject();
        const qint64 id = o.value(QStringLiteral("local_id")).toInteger();
        bindText(tx, 1, o.value(QStringLiteral("type")).toString());
        sqlite3_bind_double(tx, 2, o.value(QStringLiteral("amount_rials")).toDouble() / 10.0);
        bindText(tx, 3, o.value(QStringLiteral("buyer_hash")).toString());
        bindText(tx, 4, o.value(QStringLiteral("description")).toString());
        sqlite3_bind_int64(tx, 5, seconds(o.value(QStringLiteral("transaction_date")).toString()));
        bindText(tx, 6, o.value(QStringLiteral("status")).toString());
        bindText(tx, 7, o.value(QStringLiteral("business_type")).toString());
        bindText(tx, 8,
                 QString::fromUtf8(
                     QJsonDocument(o.value(QStringLiteral("line_items")).toArray()).toJson(QJsonDocument::Compact)));
        bindText(tx, 9, o.value(QStringLiteral("created_by_hash")).toString());
        sqlite3_bind_int64(tx, 10, now);
        sqlite3_bind_int64(tx, 11, id);
        if (!update) sqlite3_bind_int64(tx, 12, now);
        sqlite3_step(tx);
        sqlite3_reset(tx);
        for (const QJsonValue &entry : o.value(QStringLiteral("installments")).toArray()) {
            const QJsonObject i = entry.toObject();
            const QString status = i.value(QStringLiteral("status")).toString();
            sqlite3_bind_double(inst, 1, i.value(QStringLiteral("amount_rials")).toDouble() / 10.0);
            sqlite3_bind_int64(inst, 2, seconds(i.value(QStringLiteral("due_date")).toString()));
            bindText(inst, 3, status == QLatin1String("confirmed") ? QStringLiteral("paid") : status);
            sqlite3_bind_int64(inst, 4, id);
            sqlite3_bind_int64(inst, 5, i.value(QStringLiteral("installment_number")).toInteger());
            sqlite3_step(inst);
            sqlite3_reset(inst);
        }
    }
    sqlite3_finalize(tx);
    sqlite3_finalize(inst);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return timer.nsecsElapsed() / 1e9;
}

OursRun runRaw(const QByteArray &json, const QByteArray &changed) {
    sqlite3 *db = rawsqlite::openLedgerDatabase();
    OursRun r;
    r.emptySeconds = writeRaw(db, json, false);
    r.fullSeconds = writeRaw(db, json, true);
    r.changedSeconds = writeRaw(db, changed, true);
    sqlite3_close(db);
    return r;
}

void report(const char *what, const std::vector<double> &ours, const std::vector<double> &raw) {
    if (ours.empty() || raw.empty()) {
        const auto &only = ours.empty() ? raw : ours;
        std::printf("%-28s %s %8.3f s\n", what, ours.empty() ? "raw" : "sync service", median(only));
        return;
    }
    std::printf("%-28s sync service %8.3f s   raw %8.3f s   ratio %.2fx\n", what, median(ours), median(raw),
                median(ours) / median(raw));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool oursOnly = argc > 2 && std::strcmp(argv[2], "ours") == 0;
    const bool rawOnly = argc > 2 && std::strcmp(argv[2], "raw") == 0;

    bench::StallWatch stallWatch;
    g_stalls = &stallWatch;
    const QByteArray json = standInLedger();
    constexpr int kChanged = 100;
    const QByteArray changedJson = standInLedger(kTransactions / kChanged);
    const ThreadedStandIn server([&json, &changedJson](StandInServer &s) {
        s.on("GET", "/api/v1/sync/ledger/transactions", [&json, &changedJson](const RecordedRequest &) {
            return ScriptedResponse::bytes(g_serveChanged ? changedJson : json, "application/json");
        });
    });
    if (!server.isListening()) return 1;
    const QString baseUrl = server.baseUrl();
    auto client = std::make_shared<HttpClient>(DioClient::baseOptions(baseUrl));

    std::vector<double> oursEmpty, oursFull, oursChanged, rawEmpty, rawFull, rawChanged, fetchOnly, unchangedShare;
    OursRun last;
    qint64 mergeGap = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternate the order so neither side always runs on a warmer heap.
        const bool rawFirst = round % 2 == 1;
        OursRun raw, ours;
        if (rawFirst && !oursOnly) raw = runRaw(json, changedJson);
        if (!rawOnly) ours = runOurs(client);
        if (!rawFirst && !oursOnly) raw = runRaw(json, changedJson);
        if (!rawOnly) {
            QElapsedTimer timer;
            timer.start();
            const auto records = QCoro::waitFor(LedgerApi(client).pullTransactions());
            fetchOnly.push_back(timer.nsecsElapsed() / 1e9);
            if (records.size() != kTransactions) return 1;
            // The fetch leaves objects to be deleted by the event loop (one holds the last
            // copy of that list, which the bench drops at once); they go now, not in the
            // next round's first pull.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            oursEmpty.push_back(ours.emptySeconds);
            oursFull.push_back(ours.fullSeconds);
            oursChanged.push_back(ours.changedSeconds);
            unchangedShare.push_back(ours.fullSeconds / ours.emptySeconds);
            last = ours;
            mergeGap = std::max(mergeGap, ours.mergeGapMs);
        }
        if (!oursOnly) {
            rawEmpty.push_back(raw.emptySeconds);
            rawFull.push_back(raw.fullSeconds);
            rawChanged.push_back(raw.changedSeconds);
        }
    }
    std::printf("%d transactions x %d installments, %.1f MB of JSON, median of %d rounds\n", kTransactions,
                kInstallmentsEach, json.size() / 1e6, rounds);
    report("pull and merge, empty db", oursEmpty, rawEmpty);
    report("pull and merge, full db", oursFull, rawFull);
    report("100 of 10k records changed", oursChanged, rawChanged);
    if (!fetchOnly.empty()) {
        std::printf("(of which the fetch and decoding of the list alone: %.3f s)\n", median(fetchOnly));
        std::printf("unchanged pull: %d rows written, %d change notices, %d changes counted; "
                    "its time against the first pull: ratio %.2fx\n",
                    last.unchangedRowsWritten, last.unchangedNotices, last.unchangedChanges, median(unchangedShare));
        std::printf("100 changed: %d changes counted, %d rows written\n", last.changedChanges, last.changedRowsWritten);
        std::printf("largest event-loop gap during the pulls: %lld ms; during a merge alone (list fetched "
                    "before): %lld ms\n",
                    static_cast<long long>(g_stalls->longest), static_cast<long long>(mergeGap));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory of the process%s: %.0f MB\n",
                oursOnly  ? " (sync service only)"
                : rawOnly ? " (raw only)"
                          : "",
                usage.ru_maxrss / 1024.0);
    if (!rawOnly && (last.changes != kTransactions || last.changedChanges != kChanged)) {
        std::printf("unexpected change counts %d, %d\n", last.changes, last.changedChanges);
        return 1;
    }
    return 0;
}
