/*
 * Gives the seller tests a local HTTP server that pages through a list of relations, and a
 * provider container wired to it. A test fills the relations, calls loaded() to build the contact
 * list and wait for it, then reads it through list() or changes it through notifier(). The server
 * looks at the kit's fields when a request arrives, so changing them between requests changes the
 * next answer. The relations cache is shared by the whole process and is therefore cleared at both
 * ends of a kit's life.
 */
#pragma once

// A stand-in server with the seller's relations, and a registry whose relations client,
// database and ledger service run over it.

#include "core/account/account_providers.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_relations_api.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace sellertest {

// Both the route and the request counter use this path, so they can't drift apart.
inline const QString kRelationsPath = QStringLiteral("/api/v1/users/me/relations");

// The user hash is derived from the relation's hash, for example h2 gives u-h2, which tests use to
// match a contact to a relation. Phone and national-id hash are sent as empty strings when not
// given.
inline QJsonObject relation(const QString &hash, const QString &name, const QString &phone = QString(),
                            const QString &nationalIdHash = QString()) {
    return QJsonObject{{QStringLiteral("hash_id"), hash},
                       {QStringLiteral("user_hash"), QStringLiteral("u-") + hash},
                       {QStringLiteral("national_id_hash"), nationalIdHash},
                       {QStringLiteral("is_verified"), true},
                       {QStringLiteral("display_name"), name},
                       {QStringLiteral("phone"), phone},
                       {QStringLiteral("status"), QStringLiteral("active")},
                       {QStringLiteral("credit_grade"), QStringLiteral("B1")},
                       {QStringLiteral("credit_score"), 610},
                       {QStringLiteral("started_at"), QStringLiteral("2024-03-01T10:00:00Z")}};
}

// `count` relations named "مشتری شماره N" with phones 0912000NNNN.
inline QJsonArray numberedRelations(int count) {
    QJsonArray out;
    // Counting starts at 1, so a count of 3 gives h1, h2 and h3, the last with phone 09120000003.
    for (int i = 1; i <= count; ++i)
        out.append(relation(QStringLiteral("h%1").arg(i), QStringLiteral("خریدار %1").arg(i),
                            QStringLiteral("0912%1").arg(i, 7, 10, QLatin1Char('0'))));
    return out;
}

// The route handler captures this, so a kit must stay at the address where it was built. Members
// are destroyed in reverse order, which takes the container down before the client and the server
// it talks to.
struct SellerKit {
    StandInServer server;
    std::shared_ptr<HttpClient> http;
    ProviderContainer container;
    QJsonArray relations;
    // The status the relations pages answer with (200 serves `relations` page by page).
    int relationsStatus = 200;

    SellerKit() {
        UserRelationsApi::invalidateAllCache();
        // Listening comes first because the client below is built on the server's address.
        if (!server.listen()) qFatal("the stand-in server did not start");
        http = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
        server.on("GET", kRelationsPath, [this](const RecordedRequest &r) {
            if (relationsStatus != 200) return ScriptedResponse::json(QJsonObject(), relationsStatus);
            // A missing or unreadable page number converts to 0 and is raised to 1; a missing size
            // falls back to 20.
            const int page = qMax(1, r.query.queryItemValue(QStringLiteral("page")).toInt());
            int size = r.query.queryItemValue(QStringLiteral("page_size")).toInt();
            if (size < 1) size = 20;
            QJsonArray items;
            // Page 2 with size 2 over three relations starts at index 2 and stops at 3, giving one
            // item; page 3 starts past the end and gives none. The wide type keeps the product
            // from overflowing int.
            for (qsizetype i = qsizetype(page - 1) * size; i < relations.size() && i < qsizetype(page) * size; ++i)
                items.append(relations.at(i));
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                      {QStringLiteral("total"), relations.size()},
                                                      {QStringLiteral("page"), page},
                                                      {QStringLiteral("page_size"), size}});
        });
        // The factory captures this copy, so it shares ownership of the client and doesn't reach
        // into the kit.
        std::shared_ptr<HttpClient> client = http;
        container.overrideWith(userRelationsApiProvider,
                               [client](Ref &) { return std::make_shared<UserRelationsApi>(client); });
        container.overrideWith(appDatabaseProvider, [](Ref &) -> AppDatabase * { return nullptr; });
        container.overrideWith(accountDataCipherProvider, [](Ref &) { return std::shared_ptr<AccountDataCipher>(); });
        // Without a repository the views read the ledger service the tests give them.
        container.overrideWith(transactionRepoProvider, [](Ref &) { return std::shared_ptr<TransactionRepository>(); });
        // No ledger unless a test lends one: every customer then stands at balance 0.
        container.overrideWith(ledgerSyncServiceProvider, [](Ref &) { return std::shared_ptr<LedgerSyncService>(); });
    }
    ~SellerKit() { UserRelationsApi::invalidateAllCache(); }

    int relationRequests() const { return server.countOf(kRelationsPath, "GET"); }
    std::shared_ptr<ContactListNotifier> notifier() { return contactListProvider.notifier(container); }
    AsyncValue<ContactListState> list() { return container.read(contactListProvider); }
    // Waits for the list's first value (or error).
    bool loaded() {
        // The notifier is asked for first so that the list is being built before the wait begins.
        // The wait ends on an error too, so a true result alone doesn't mean there is a value.
        notifier();
        return processEventsUntil([this] { return !list().isLoading(); });
    }
};

} // namespace sellertest
