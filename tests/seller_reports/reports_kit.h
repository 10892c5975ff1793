/*
 * Answers the seller's wallet, summary and export requests from plain fields, and makes a provider
 * registry hand out objects that talk to that scripted server. A test sets the fields, and the
 * handlers read them anew at each request, so a change made halfway through a test shows in the
 * next answer. The registry's overrides share the fixture's client, ledger service, repository and
 * database, so what the ledger service merges is what the providers read.
 */
#pragma once

// The seller "S" over the ledger stand-in, with its relations, the wallet's due rows, the
// wallet balance, the report summary and the ledger export, and a registry whose seller
// entries (repository, ledger service, HTTP client, party resolver) run over it.

#include "sync/transaction_repo_fixture.h"

#include "core/account/account_providers.h"
#include "core/export/file_save_share.h"
#include "core/export/invoice_party_resolver.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/relations/relation_providers.h"
#include "core/sync/sync_coordinator.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"

#include <QTemporaryDir>

namespace reportstest {

using namespace synctest;

inline const QString kDutyPath = QStringLiteral("/api/v1/wallet/installment-schedules/duty");
inline const QString kWalletPath = QStringLiteral("/api/v1/wallet/balance");
inline const QString kSummaryPath = QStringLiteral("/api/v1/sync/ledger/reports/summary");
inline const QString kExportPath = QStringLiteral("/api/v1/sync/ledger/transactions/export");
inline const QString kRelationsPath = QStringLiteral("/api/v1/users/me/relations");

// One hash fills both identifiers and the name, so a test that knows only "B1" can expect the name
// "مشتری B1".
inline QJsonObject activeRelation(const QString &hash) {
    return QJsonObject{{QStringLiteral("hash_id"), hash},
                       {QStringLiteral("user_hash"), hash},
                       {QStringLiteral("display_name"), QStringLiteral("مشتری ") + hash},
                       {QStringLiteral("status"), QStringLiteral("active")}};
}

// The seller is "S", the same hash the kit reports as the active account. Whole numbers up to 2^53
// survive the cast to double unchanged. The default due time is 10:00 in Tehran on 1 Farvardin
// 1403.
inline QJsonObject dutyRow(qint64 id, const QString &buyer, qint64 localId, int number, qint64 rials,
                           const QString &due = QStringLiteral("2024-03-20T06:30:00Z")) {
    return QJsonObject{{QStringLiteral("id"), double(id)},
                       {QStringLiteral("seller_hash"), QStringLiteral("S")},
                       {QStringLiteral("buyer_hash"), buyer},
                       {QStringLiteral("installment_number"), number},
                       {QStringLiteral("amount_rials"), double(rials)},
                       {QStringLiteral("due_date"), due},
                       {QStringLiteral("status"), QStringLiteral("pending")},
                       {QStringLiteral("local_transaction_id"), double(localId)}};
}

// The save dialog, answering with a path in a temporary folder (or cancelling).
class SaveDialogStub final : public FileDialogs {
public:
    // Installs itself for its own lifetime. The destructor sets null instead of restoring an
    // earlier instance, so two dialog stubs must not overlap.
    SaveDialogStub() { FileDialogs::setInstance(this); }
    ~SaveDialogStub() override { FileDialogs::setInstance(nullptr); }
    // The request is noted before the cancel check, so a cancelled dialog counts as asked too. It
    // is taken by value because a coroutine's frame must own what it uses.
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) override {
        requests.append(request);
        if (cancel) co_return std::nullopt;
        co_return std::optional<QString>(dir.filePath(request.suggestedName));
    }
    QCoro::Task<std::optional<QString>> folderPath(QString) override { co_return std::nullopt; }

    // The folder is deleted with the stub, so written files have to be read before that.
    QTemporaryDir dir;
    QList<SaveDialogRequest> requests;
    bool cancel = false;
};

struct ReportsKit : RepoFixture {
    // The duty list: every row, served page by page; `dutyTotal` overrides the count.
    QList<QJsonObject> duty;
    // With three rows and a value of 10 here, a page still carries at most three rows but claims a
    // total of 10.
    std::optional<int> dutyTotal;
    QJsonObject summary;
    int summaryStatus = 200;
    QByteArray exportBody = "local_id,counterparty_hash\n";
    // In Toman, a tenth of the rial amounts used elsewhere: 2500000 Toman is 25000000 rials.
    int walletToman = 2500000;

    // The handlers capture this, so the kit must stay at one address while requests can arrive.
    ReportsKit() : RepoFixture(true) {
        server.on("GET", kDutyPath, [this](const RecordedRequest &r) {
            // A missing number reads as 0, so a request without a limit gets no rows, only the
            // total.
            const int offset = r.query.queryItemValue(QStringLiteral("offset")).toInt();
            const int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt();
            QJsonArray items;
            // With five rows, offset 2 and limit 2 give rows 2 and 3; an offset past the end gives
            // an empty page.
            for (qsizetype i = offset; i < duty.size() && i < offset + limit; ++i) items.append(duty.at(i));
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                      {QStringLiteral("total"), dutyTotal.value_or(int(duty.size()))}});
        });
        server.on("GET", kWalletPath, [this](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("balance_toman"), walletToman}});
        });
        server.on("GET", kSummaryPath,
                  [this](const RecordedRequest &) { return ScriptedResponse::json(summary, summaryStatus); });
        server.on("GET", kExportPath,
                  [this](const RecordedRequest &) { return ScriptedResponse::bytes(exportBody, "text/csv"); });
        // The overrides capture these copies and so share ownership of the objects. The database
        // is a bare pointer that owns nothing and is valid only while the fixture lives.
        std::shared_ptr<HttpClient> http = client;
        std::shared_ptr<LedgerSyncService> sharedLedger = ledgerService;
        std::shared_ptr<TransactionRepository> shared = repo;
        AppDatabase *database = &db;
        container.overrideWith(dioProvider, [http](Ref &) { return http; });
        container.overrideWith(ledgerSyncServiceProvider, [sharedLedger](Ref &) { return sharedLedger; });
        // Readers of this provider get a null coordinator.
        container.overrideWith(syncCoordinatorProvider, [](Ref &) { return std::shared_ptr<SyncCoordinator>(); });
        container.overrideWith(transactionRepoProvider, [shared](Ref &) { return shared; });
        container.overrideWith(userRelationsApiProvider,
                               [http](Ref &) { return std::make_shared<UserRelationsApi>(http); });
        container.overrideWith(invoicePartyResolverProvider, [database, http](Ref &) {
            return std::make_shared<InvoicePartyResolver>(database, nullptr, std::make_shared<UserRelationsApi>(http));
        });
        container.overrideWith(appDatabaseProvider, [database](Ref &) -> AppDatabase * { return database; });
        container.overrideWith(accountDataCipherProvider, [](Ref &) { return std::shared_ptr<AccountDataCipher>(); });
        container.overrideWith(activeAccountHashProvider,
                               [](Ref &) { return std::optional<QString>(QStringLiteral("S")); });
    }

    int requestsTo(const QString &path) const { return server.countOf(path, "GET"); }
};

} // namespace reportstest
