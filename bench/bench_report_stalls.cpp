// The reports page's heavy actions over a ledger of 10,000 sales (five installments each,
// 200 customers) pulled from a stand-in server into the account's database, each with the
// longest wait of a 5 ms timer on the event loop while it runs (how long the window would
// have stood still) and the most processor time the loop's thread spent between two ticks:
//   - the page's first open: from making the page until its summary shows;
//   - «CSV سرور»: the server's ledger export (one line per installment, 50,000 lines), from
//     the press until the save dialog asks, and until the file is written;
//   - «فاکتورهای دوره» for one day of the ledger (144 sales): from the press until the folder
//     dialog asks, and until every invoice is written; then two weeks of invoices (2,016)
//     cancelled 1.5 s in.
// Then the same work as the page did it before this change, on the event loop, for comparison.
// Prints seconds (median of the rounds) and the longest stall of each part over every round.
//
// Usage: bench_report_stalls [rounds]   (build it without sanitizers, in Release)

#include "bench_timing.h"
#include "core/account/account_providers.h"
#include "core/database/app_database.h"
#include "core/export/file_save_share.h"
#include "core/export/transactions_csv_export.h"
#include "core/network/dio_client.h"
#include "core/network/unbound_http_client.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/ledger_merge_slices.h"
#include "core/sync/ledger_sync_service.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/seller/data/datasources/remote_ds.h"
#include "features/seller/data/repositories/product_repo.h"
#include "features/seller/data/repositories/transaction_repo_impl.h"
#include "features/seller/presentation/providers/reports_page_state.h"
#include "features/seller/presentation/providers/reports_provider.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "features/seller/presentation/screens/reports_screen.h"
#include "features/wallet/data/installments_api.h"
#include "shared/widgets/kit_accessibility.h"
#include "threaded_stand_in.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

inline void initStallBenchAssets() { Q_INIT_RESOURCE(assets); }

namespace {

constexpr int kSales = 10000;
constexpr int kCustomers = 200;
const QString kSellerHash = QStringLiteral("seller-0001");
// The ledger's newest sale; one sale every ten minutes before it.
const QDateTime kNewest(QDate(2024, 3, 20), QTime(6, 30), Qt::UTC);
// A whole day of the ledger (Tehran time): 144 sales.
const QDate kInvoiceDay(2024, 3, 18);
// The cancelled run's period, in days ending with that day: 2,016 sales.
constexpr int kLongPeriodDays = 14;

QString customer(int i) { return QStringLiteral("buyer-%1").arg(i % kCustomers, 4, 10, QLatin1Char('0')); }

QJsonObject sale(int i) {
    QJsonArray installments;
    for (int n = 1; n <= 5; ++n)
        installments.append(
            QJsonObject{{QStringLiteral("number"), n},
                        {QStringLiteral("amount_rials"), 20000 + i},
                        {QStringLiteral("due_date"), kNewest.addDays(30 * n - 40).toString(Qt::ISODate)},
                        {QStringLiteral("status"), QStringLiteral("pending")}});
    return QJsonObject{{QStringLiteral("local_id"), i},
                       {QStringLiteral("seller_hash"), kSellerHash},
                       {QStringLiteral("buyer_hash"), customer(i)},
                       {QStringLiteral("type"), i % 3 == 0 ? QStringLiteral("debit") : QStringLiteral("credit")},
                       {QStringLiteral("amount_rials"), 5 * (20000 + i)},
                       {QStringLiteral("description"), QStringLiteral("فروش اقساطی شماره %1").arg(i)},
                       {QStringLiteral("transaction_date"), kNewest.addSecs(-qint64(i) * 600).toString(Qt::ISODate)},
                       {QStringLiteral("status"), i % 4 == 0 ? QStringLiteral("confirmed") : QStringLiteral("synced")},
                       {QStringLiteral("installments"), installments}};
}

QByteArray ledgerBody() {
    QByteArray out = "{\"transactions\":[";
    for (int i = 1; i <= kSales; ++i) {
        if (i > 1) out += ',';
        out += QJsonDocument(sale(i)).toJson(QJsonDocument::Compact);
    }
    return out + "]}";
}

// The server's export: one line per installment, with its own dates and words.
QByteArray exportBody() {
    QByteArray csv = "local_id,counterparty_hash,type,amount_rials,transaction_date,status,installment_number,"
                     "installment_amount_rials,due_date,installment_status\n";
    for (int i = 1; i <= kSales; ++i) {
        const QJsonObject o = sale(i);
        const QByteArray head = QByteArray::number(i) + ',' + customer(i).toUtf8() + ',' +
                                o.value(QStringLiteral("type")).toString().toUtf8() + ',' +
                                QByteArray::number(5 * (20000 + i)) + ',' +
                                o.value(QStringLiteral("transaction_date")).toString().toUtf8() + ',' +
                                o.value(QStringLiteral("status")).toString().toUtf8();
        for (const QJsonValue &v : o.value(QStringLiteral("installments")).toArray()) {
            const QJsonObject in = v.toObject();
            csv += head + ',' + QByteArray::number(in.value(QStringLiteral("number")).toInt()) + ',' +
                   QByteArray::number(20000 + i) + ',' + in.value(QStringLiteral("due_date")).toString().toUtf8() +
                   ",pending\n";
        }
    }
    return csv;
}

QByteArray relationsBody() {
    QJsonArray items;
    for (int i = 0; i < kCustomers; ++i)
        items.append(QJsonObject{{QStringLiteral("hash_id"), customer(i)},
                                 {QStringLiteral("user_hash"), customer(i)},
                                 {QStringLiteral("display_name"), QStringLiteral("مشتری %1").arg(i)},
                                 {QStringLiteral("status"), QStringLiteral("active")}});
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), kCustomers}})
        .toJson(QJsonDocument::Compact);
}

// The dialogs answer at once with a place in a temporary folder and note when they were asked.
class BenchDialogs final : public FileDialogs {
public:
    BenchDialogs() { FileDialogs::setInstance(this); }
    ~BenchDialogs() override { FileDialogs::setInstance(nullptr); }
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) override {
        askedAfter = sincePress.nsecsElapsed() / 1e9;
        co_return std::optional<QString>(dir.filePath(request.suggestedName));
    }
    QCoro::Task<std::optional<QString>> folderPath(QString) override {
        askedAfter = sincePress.nsecsElapsed() / 1e9;
        co_return std::optional<QString>(dir.path());
    }
    // The files under the folder, and removes them.
    int takeFiles() {
        int files = 0;
        for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++files;
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        return files;
    }

    QTemporaryDir dir;
    QElapsedTimer sincePress;
    double askedAfter = -1;
};

QCoro::Task<std::optional<QString>> fixedText(QString value) { co_return std::optional<QString>(value); }
QCoro::Task<QString> sellerName() { co_return QStringLiteral("فروشگاه نمونه"); }

QCoro::Task<void> pullLedger(std::shared_ptr<LedgerSyncService> ledger) { co_await ledger->pullAndMerge(); }

// The seller's account as the page reads it: its database (the ledger pulled once), its
// services and a fresh registry for each round, so nothing the page made is kept.
struct Account {
    AppDatabase db{AppDatabase::openConnection()};
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<UserRelationsApi> relations;
    std::shared_ptr<LedgerSyncService> ledger;
    std::shared_ptr<TransactionRepositoryImpl> repo;

    explicit Account(std::shared_ptr<HttpClient> http) : client(std::move(http)) {
        db.connection();
        relations = std::make_shared<UserRelationsApi>(client);
        ledger = std::make_shared<LedgerSyncService>(
            AccountWork(QString()), nullptr, &db, client, relations, [] { return fixedText(kSellerHash); },
            [] { return fixedText(QStringLiteral("seller")); });
        repo = std::make_shared<TransactionRepositoryImpl>(
            std::make_shared<SellerLocalDataSource>(&db, nullptr), std::make_shared<SellerRemoteDataSource>(client),
            std::make_shared<InstallmentsApi>(client), ledger, std::make_shared<ProductRepository>(&db), relations);
    }

    void wire(ProviderContainer &container) {
        std::shared_ptr<HttpClient> http = client;
        std::shared_ptr<LedgerSyncService> service = ledger;
        std::shared_ptr<TransactionRepository> repository = repo;
        std::shared_ptr<UserRelationsApi> relationsApi = relations;
        AppDatabase *database = &db;
        container.overrideWith(dioProvider, [http](Ref &) { return http; });
        container.overrideWith(ledgerSyncServiceProvider, [service](Ref &) { return service; });
        container.overrideWith(syncCoordinatorProvider, [](Ref &) { return std::shared_ptr<SyncCoordinator>(); });
        container.overrideWith(transactionRepoProvider, [repository](Ref &) { return repository; });
        container.overrideWith(userRelationsApiProvider, [relationsApi](Ref &) { return relationsApi; });
        container.overrideWith(invoicePartyResolverProvider,
                               [](Ref &) { return std::shared_ptr<InvoicePartyResolver>(); });
        container.overrideWith(appDatabaseProvider, [database](Ref &) -> AppDatabase * { return database; });
        container.overrideWith(accountDataCipherProvider, [](Ref &) { return std::shared_ptr<AccountDataCipher>(); });
        container.overrideWith(activeAccountHashProvider, [](Ref &) { return std::optional<QString>(kSellerHash); });
        container.overrideWith(currentDisplayNameProvider, [](Ref &) { return sellerName(); });
    }
};

struct Part {
    explicit Part(const char *what) : name(what) {}
    const char *name;
    std::vector<double> seconds;
    std::vector<double> untilDialog;
    qint64 stall = 0;
    qint64 busy = 0;
    void note(double s, const bench::StallWatch &watch) {
        seconds.push_back(s);
        stall = std::max(stall, watch.longest);
        busy = std::max(busy, watch.longestBusy);
    }
    void print() const {
        std::printf("%-34s %8.3f s", name, bench::median(seconds));
        if (!untilDialog.empty()) std::printf("   dialog after %7.3f s", bench::median(untilDialog));
        std::printf("   longest stall %5lld ms (%lld ms of it working on the loop)\n", static_cast<long long>(stall),
                    static_cast<long long>(busy));
    }
};

int sinkValue = 0;

bool settle(const std::function<bool()> &done, int ms = 120000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("TZ", "Asia/Tehran");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initStallBenchAssets();
    KitAccessibility::install();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    const QByteArray ledger = ledgerBody();
    const QByteArray exported = exportBody();
    const QByteArray relations = relationsBody();
    const ThreadedStandIn server([&](StandInServer &s) {
        s.on("GET", "/api/v1/sync/ledger/transactions",
             [&ledger](const RecordedRequest &) { return ScriptedResponse::bytes(ledger, "application/json"); });
        s.on("GET", "/api/v1/users/me/relations",
             [&relations](const RecordedRequest &) { return ScriptedResponse::bytes(relations, "application/json"); });
        s.on("GET", "/api/v1/sync/ledger/transactions/export",
             [&exported](const RecordedRequest &) { return ScriptedResponse::bytes(exported, "text/csv"); });
        s.on(
            "GET", "/api/v1/sync/ledger/reports/summary",
            ScriptedResponse::bytes("{\"overall_credit_rials\":1000,\"overall_debit_rials\":500}", "application/json"));
    });
    if (!server.isListening()) return 1;
    Account account(std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl())));
    QCoro::waitFor(pullLedger(account.ledger));
    settle([] { return ledger_sync::pullsInFlight() == 0; });
    std::printf("ledger: %lld transactions, %lld installments in the database\n",
                static_cast<long long>(account.db.localTransactions().count()),
                static_cast<long long>(account.db.localInstallments().count()));

    BenchDialogs dialogs;
    Part open{"first open of the page"};
    Part serverCsv{"CSV سرور (50,000 lines)"};
    Part invoices{"فاکتورهای دوره (144 sales)"};
    Part cancelledRun{"same, two weeks, cancelled 1.5 s in"};
    int invoiceFiles = 0;
    std::vector<double> stopAfterCancel;
    int leftAfterCancel = -1;
    bool shownAtCancel = false;
    bench::StallWatch watch;
    using E = ReportsScreen::ExportTask;
    for (int round = 0; round < rounds; ++round) {
        ProviderContainer container;
        account.wire(container);
        AppContainer::instance().container = &container;
        std::unique_ptr<ReportsScreen> screen;
        watch.reset();
        const double opened = watch.run([&] {
            screen = std::make_unique<ReportsScreen>(&container);
            screen->resize(1280, 900);
            screen->show();
            settle([&] {
                QWidget *summary = screen->summaryContent();
                return summary && summary->objectName() == QStringLiteral("reportsSummary");
            });
        });
        open.note(opened, watch);

        watch.reset();
        dialogs.sincePress.start();
        const double csv = watch.run([&] { QCoro::waitFor(screen->runExport(E::serverLedgerCsv)); });
        serverCsv.note(csv, watch);
        serverCsv.untilDialog.push_back(dialogs.askedAfter);
        dialogs.takeFiles();

        reportsPageProvider.notifier(container)->pickRange(kInvoiceDay, kInvoiceDay);
        settle([&] {
            QWidget *summary = screen->summaryContent();
            return summary && summary->objectName() == QStringLiteral("reportsSummary");
        });
        watch.reset();
        dialogs.sincePress.start();
        const double made = watch.run([&] { QCoro::waitFor(screen->runExport(E::invoices)); });
        invoices.note(made, watch);
        invoices.untilDialog.push_back(dialogs.askedAfter);
        invoiceFiles = dialogs.takeFiles();

        // Two weeks' invoices (about as many as a busy seller's month), cancelled 1.5 s in
        // (their bar shows after 1 s): how soon they stop, what they leave in the chosen folder,
        // and the longest stall while they were written.
        reportsPageProvider.notifier(container)->pickRange(kInvoiceDay.addDays(-(kLongPeriodDays - 1)), kInvoiceDay);
        settle([&] {
            QWidget *summary = screen->summaryContent();
            return summary && summary->objectName() == QStringLiteral("reportsSummary");
        });
        QElapsedTimer sinceCancel;
        QTimer cancelTimer;
        cancelTimer.setSingleShot(true);
        QObject::connect(&cancelTimer, &QTimer::timeout, [&] {
            shownAtCancel = screen->exportProgress()->isVisible();
            sinceCancel.start();
            reportsPageProvider.notifier(container)->cancelExport();
        });
        watch.reset();
        dialogs.sincePress.start();
        cancelTimer.start(1500);
        const double cancelled = watch.run([&] { QCoro::waitFor(screen->runExport(E::invoices)); });
        cancelledRun.note(cancelled, watch);
        stopAfterCancel.push_back(sinceCancel.isValid() ? sinceCancel.nsecsElapsed() / 1e9 : -1);
        leftAfterCancel = dialogs.takeFiles();

        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppContainer::instance().container = nullptr;
    }
    std::printf("median of %d rounds; invoices written in the last: %d\n", rounds, invoiceFiles);
    open.print();
    serverCsv.print();
    invoices.print();
    cancelledRun.print();
    std::printf("%-34s stopped %.3f s after the cancel (bar shown: %s), files left: %d\n", "",
                bench::median(stopAfterCancel), shownAtCancel ? "yes" : "no", leftAfterCancel);

    // The same work as the page did it before, on the event loop: each call's time is a stall.
    std::vector<double> watchRead, rewrite;
    const DateRange year{QDateTime(QDate(2024, 3, 20), QTime(0, 0)).addYears(-1), kNewest.toLocalTime()};
    for (int round = 0; round < rounds; ++round) {
        watchRead.push_back(bench::timed([&] {
            const QList<Transaction> all = account.repo->watchAll().current();
            sinkValue += int(buildMonthlyReport(all, year, std::nullopt).months.size());
        }));
        rewrite.push_back(bench::timed([&] { sinkValue += int(normalizeServerLedgerCsvBytes(exported).size() > 0); }));
    }
    std::printf("as before, on the event loop (each is one stall):\n");
    std::printf("  %-52s %8.3f s\n", "the report's read (watchAll) and monthly sums", bench::median(watchRead));
    std::printf("  %-52s %8.3f s\n", "the server CSV's lines made readable", bench::median(rewrite));
    std::printf("  %-52s %8.3f s\n", "every invoice drawn before the folder dialog (= above)",
                bench::median(invoices.seconds));
    return sinkValue == -1 ? 1 : 0;
}
