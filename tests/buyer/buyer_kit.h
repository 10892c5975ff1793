#pragma once

// The buyer "B" over the ledger stand-in: sellers "S" (and others) with their relations,
// the wallet's schedules of the buyer and its due list, the wallet balance and the credit
// score, and a registry whose entries (repository, ledger service, HTTP client, relations,
// database, active account) run over it.

#include "sync/transaction_repo_fixture.h"

#include "core/account/account_providers.h"
#include "core/network/unbound_http_client.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/core_providers.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_profile_providers.h"
#include "core/sync/sync_coordinator.h"
#include "features/buyer/presentation/providers/buyer_providers.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"

namespace buyertest {

using namespace synctest;

inline const QString kDutyPath = QStringLiteral("/api/v1/wallet/installment-schedules/duty");
inline const QString kWalletPath = QStringLiteral("/api/v1/wallet/balance");
inline const QString kScorePath = QStringLiteral("/api/v1/credit/score");

// The hash serves as both hash_id and user_hash. Without a name the relation gets the Persian word
// for seller followed by the hash.
inline QJsonObject sellerRelation(const QString &hash, const QString &name = QString()) {
    return QJsonObject{{QStringLiteral("hash_id"), hash},
                       {QStringLiteral("user_hash"), hash},
                       {QStringLiteral("display_name"), name.isEmpty() ? QStringLiteral("فروشنده ") + hash : name},
                       {QStringLiteral("status"), QStringLiteral("active")}};
}

// A record that seller `seller` sold to the buyer "B".
inline QJsonObject sale(qint64 localId, const QString &seller, QJsonArray installments,
                        const QString &date = QStringLiteral("2024-03-05T10:00:00")) {
    // The sum handed to record() is 3000000 whatever the installments add up to; a test that needs
    // another one replaces amount_rials in the result.
    QJsonObject json = record(localId, QStringLiteral("B"), 3000000, installments, date);
    // Sellers share local ids, so a sale is identified by local_id together with seller_hash; the
    // payment route below matches on both.
    json.insert(QStringLiteral("seller_hash"), seller);
    return json;
}

// A wallet schedule row of the buyer "B".
inline QJsonObject schedule(qint64 id, const QString &seller, qint64 localId, int number, const QString &status,
                            const QString &due = QStringLiteral("2024-03-20T08:00:00Z"), qint64 rials = 1000000) {
    // `id` is the schedule's own, `localId` the sale it belongs to, where 0 names no sale. The ids
    // pass through double, which is exact for whole numbers up to 2^53.
    return QJsonObject{{QStringLiteral("id"), double(id)},
                       {QStringLiteral("seller_hash"), seller},
                       {QStringLiteral("buyer_hash"), QStringLiteral("B")},
                       {QStringLiteral("installment_number"), number},
                       {QStringLiteral("amount_rials"), double(rials)},
                       {QStringLiteral("due_date"), due},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("local_transaction_id"), double(localId)}};
}

// There is nothing to await in this task, so it has finished by the time the call returns.
inline QCoro::Task<QString> buyerName() { co_return QStringLiteral("علی رضایی"); }
inline QCoro::Task<std::optional<UserProfile>> noProfile() { co_return std::nullopt; }

// The routes capture `this`, so a kit has to stay where it was built; a copy would leave them
// reading the first object.
struct BuyerKit : RepoFixture {
    // The due list: every row, served page by page; `dutyTotal` overrides the count.
    QList<QJsonObject> duty;
    std::optional<int> dutyTotal;
    // Any value but 200 makes the due list answer with that status and an empty object.
    int dutyStatus = 200;
    // Read at each balance request, so a change shows on the next one.
    int walletToman = 2500000;

    BuyerKit() : RepoFixture(true) {
        *userHash = QStringLiteral("B");
        *role = QStringLiteral("buyer");
        // Serves one page out of `duty`. With 12 rows, offset 10 and limit 10 give the rows at
        // index 10 and 11, while the total still says 12. An absent parameter reads as 0, so a
        // request without a limit gets no rows.
        server.on("GET", kDutyPath, [this](const RecordedRequest &r) {
            if (dutyStatus != 200) return ScriptedResponse::json(QJsonObject{}, dutyStatus);
            const int offset = r.query.queryItemValue(QStringLiteral("offset")).toInt();
            const int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt();
            QJsonArray items;
            for (qsizetype i = offset; i < duty.size() && i < offset + limit; ++i) items.append(duty.at(i));
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                      {QStringLiteral("total"), dutyTotal.value_or(int(duty.size()))}});
        });
        server.on("GET", kWalletPath, [this](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("balance_toman"), walletToman}});
        });
        // The buyer files a payment under the seller's hash.
        server.on("POST", kPaymentPath, [this](const RecordedRequest &r) {
            const QJsonObject body = r.json().toObject();
            const qint64 localId = body.value(QStringLiteral("local_id")).toInteger();
            const QString seller = body.value(QStringLiteral("counterparty_hash")).toString();
            // The first sale with this local id under this seller is answered and ends the search.
            // If none matches, the route answers notFound() and the ledger stays unchanged.
            for (qsizetype i = 0; i < ledger.size(); ++i) {
                const QJsonObject o = ledger.at(i).toObject();
                if (o.value(QStringLiteral("local_id")).toInteger() != localId ||
                    o.value(QStringLiteral("seller_hash")).toString() != seller)
                    continue;
                const int number = body.value(QStringLiteral("installment_number")).toInt();
                const QJsonObject payment{
                    {QStringLiteral("id"), double(nextPaymentId++)},
                    {QStringLiteral("installment_number"), number},
                    {QStringLiteral("amount_rials"), body.value(QStringLiteral("amount_rials"))},
                    {QStringLiteral("payment_method"), body.value(QStringLiteral("payment_method"))},
                    {QStringLiteral("tracking_number"), body.value(QStringLiteral("tracking_number"))},
                    {QStringLiteral("paid_at"), body.value(QStringLiteral("paid_at"))},
                    {QStringLiteral("recorded_by_role"), QStringLiteral("buyer")}};
                // The server's copy of the sale holds the payment from now on.
                QJsonObject declared = withInstallmentStatus(o, number, QStringLiteral("declared"));
                // A sale without payments yields an empty array here, so the first payment needs
                // no case of its own.
                QJsonArray payments = declared.value(QStringLiteral("payments")).toArray();
                payments.append(payment);
                declared.insert(QStringLiteral("payments"), payments);
                // `o` and `declared` are copies, so the ledger changes only through this replace;
                // without it the next pull would still bring the old status.
                ledger.replace(i, declared);
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("payment"), payment}});
            }
            return notFound();
        });
        // The factories below capture these pointers by value, which keeps the objects alive for
        // as long as the overrides exist.
        std::shared_ptr<HttpClient> http = client;
        std::shared_ptr<LedgerSyncService> ledgerShared = ledgerService;
        std::shared_ptr<TransactionRepository> shared = repo;
        // A plain pointer without ownership: the database belongs to the fixture, so this entry is
        // of use only while the fixture lives.
        AppDatabase *database = &db;
        container.overrideWith(dioProvider, [http](Ref &) { return http; });
        container.overrideWith(ledgerSyncServiceProvider, [ledgerShared](Ref &) { return ledgerShared; });
        // The entry yields an empty pointer, so no coordinator can start a sync beside the
        // requests that a test counts.
        container.overrideWith(syncCoordinatorProvider, [](Ref &) { return std::shared_ptr<SyncCoordinator>(); });
        container.overrideWith(transactionRepoProvider, [shared](Ref &) { return shared; });
        // Runs over the same client as the rest, so interceptors that a test sets on that client
        // act on the relations requests too.
        container.overrideWith(userRelationsApiProvider,
                               [http](Ref &) { return std::make_shared<UserRelationsApi>(http); });
        container.overrideWith(appDatabaseProvider, [database](Ref &) -> AppDatabase * { return database; });
        container.overrideWith(accountDataCipherProvider, [](Ref &) { return std::shared_ptr<AccountDataCipher>(); });
        // The home's boot asks for these again; fixed answers keep their reads within the test.
        container.overrideWith(currentDisplayNameProvider, [](Ref &) { return buyerName(); });
        container.overrideWith(myProfileProvider, [](Ref &) { return noProfile(); });
        // Has to agree with the user hash set at the top of the constructor. A test that needs a
        // load without an account clears the hash in its own services instead.
        container.overrideWith(activeAccountHashProvider,
                               [](Ref &) { return std::optional<QString>(QStringLiteral("B")); });
    }

    // The ledger pulled and merged into the buyer's database.
    int pullLedger() { return awaitTask(ledgerService->pullAndMerge()); }
    // Counts GET requests only; reading it before and after an action shows whether the action
    // asked again.
    int requestsTo(const QString &path) const { return server.countOf(path, "GET"); }
    // Adds to the wallet's schedules but not to the due list; a test that needs the row in both
    // appends it to `duty` as well.
    void addWallet(const QJsonObject &row) { wallet.append(row); }
    // Calls the load directly, without a notifier, so each call is one fresh load whose result
    // goes to the caller.
    BuyerDashboard loadDashboard() {
        return awaitTask(BuyerDashboardNotifier::load(BuyerDashboardServices::from(container)));
    }
};

} // namespace buyertest
