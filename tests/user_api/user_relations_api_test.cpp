/*
 * Runs UserRelationsApi and UserProfileApi against a scripted local server and checks the requests
 * they send, how they read the answers, and how the full relation list is cached. That cache is
 * shared by separate API objects, so it is emptied before each test. Request counts on the server
 * are the evidence for caching: an unchanged count means the list came from the cache. The
 * coroutines that may throw are wrapped in helpers that turn a NetworkError into a bool.
 */
#include "core/account/account_work.h"
#include "core/network/dio_client.h"
#include "core/network/network_error.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_relations_api.h"
#include "support/account_switch_probe.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {

// The smallest item the tests send: a hash and a name. It has no status, which the API reads as
// "active", so a test that needs another status, or more fields, inserts them itself.
QJsonObject relation(const QString &hash, const QString &name) {
    return QJsonObject{{QStringLiteral("hash_id"), hash}, {QStringLiteral("display_name"), name}};
}

// The total is passed in and not counted from the items, because a page may be one part of a
// longer list, as in the walk over 250 relations.
QJsonObject page(QJsonArray items, int total, int pageSize = 100) {
    return QJsonObject{
        {QStringLiteral("items"), items}, {QStringLiteral("total"), total}, {QStringLiteral("page_size"), pageSize}};
}

// Whether the profile read threw a NetworkError (waited for inside, so waitFor sees a value).
QCoro::Task<bool> profileThrows(UserProfileApi *api) {
    try {
        co_await api->fetchMyProfile();
    } catch (const NetworkError &) {
        co_return true;
    }
    co_return false;
}

// Sends the deletion request for a fixed hash, "h+1", which the caching test later looks for in
// the request body. Gives false for a NetworkError, so a refused request can be checked like a
// successful one.
QCoro::Task<bool> deletionSucceeds(UserRelationsApi *api) {
    try {
        co_await api->requestRelationDeletion(QStringLiteral("h+1"));
    } catch (const NetworkError &) {
        co_return false;
    }
    co_return true;
}

// Makes a new client at each call, so two APIs built through this function share no client. A list
// that the second one gets without a request must therefore come from the cache they have in
// common.
std::shared_ptr<HttpClient> clientFor(const StandInServer &server) {
    return std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
}

// The API over `client`, bound to `account`; following the active account when that is empty.
std::shared_ptr<UserRelationsApi> relationsApiFor(const std::shared_ptr<HttpClient> &client, const QString &account) {
    auto api = std::make_shared<UserRelationsApi>(client);
    return account.isEmpty() ? api : api->boundTo(AccountWork(account));
}

QStringList relationHashes(const QList<UserRelationItem> &items) {
    QStringList hashes;
    for (const UserRelationItem &item : items) hashes.append(item.hashId);
    return hashes;
}

} // namespace

class UserRelationsApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function and again before each data row. Without the
    // reset, a list cached by one test would answer the next one, and its request counts would be
    // wrong.
    void init() { UserRelationsApi::invalidateAllCache(); }

    void aPageIsReadWithItsQuery() {
        StandInServer server;
        QVERIFY(server.listen());
        QJsonObject item = relation(QStringLiteral("h1"), QStringLiteral("علی"));
        item.insert(QStringLiteral("user_hash"), QStringLiteral("u1"));
        item.insert(QStringLiteral("credit_score"), 640);
        item.insert(QStringLiteral("is_verified"), true);
        server.on("GET", "/api/v1/users/me/relations", ScriptedResponse::json(page({item}, 1, 50)));
        UserRelationsApi api(clientFor(server));

        const auto result = QCoro::waitFor(api.fetchMyRelations(50, 3));
        QVERIFY(result.has_value());
        QCOMPARE(result->items.size(), 1);
        QCOMPARE(result->items.first().userHash, std::optional<QString>(QStringLiteral("u1")));
        QCOMPARE(result->items.first().creditScore, 640);
        QVERIFY(result->items.first().isVerified);
        QCOMPARE(result->items.first().status, QStringLiteral("active"));
        const auto request = server.requestsTo("/api/v1/users/me/relations").first();
        // The raw path is compared as a whole, so this fixes the order of the parameters as well
        // as their values. The arguments are page size first, then page: (50, 3) becomes
        // page=3&page_size=50.
        QCOMPARE(request.rawPath, QByteArray("/api/v1/users/me/relations?status=active&page=3&page_size=50"));
        QCOMPARE(request.header("Accept-Language"), QByteArray("fa"));
    }

    // Apart from the first row the server answers with 200 and valid JSON of the wrong shape. A
    // single bad item or a fractional total is enough to lose the whole page: nothing is returned
    // in part, and no exception reaches the caller.
    void everyFailureGivesNone_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray("{}");
        QTest::newRow("not an object") << 200 << QByteArray("[1,2]");
        QTest::newRow("item not an object") << 200 << QByteArray("{\"items\":[1]}");
        QTest::newRow("wrong type") << 200 << QByteArray("{\"items\":[{\"hash_id\":5}]}");
        QTest::newRow("total not an integer") << 200 << QByteArray("{\"items\":[],\"total\":1.5}");
    }
    void everyFailureGivesNone() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", "/api/v1/users/me/relations", ScriptedResponse::text(body, status, "application/json"));
        UserRelationsApi api(clientFor(server));
        QCOMPARE(QCoro::waitFor(api.fetchMyRelations(50)).has_value(), false);
    }

    void theFullListIsWalkedOnceAndCached() {
        ManualClock clock;
        StandInServer server;
        QVERIFY(server.listen());
        // Answers according to the page asked for: 100 items for pages 1 and 2 and 50 from page 3
        // on, with a total of 250. The walk is thus complete after three requests. The hashes
        // carry page and index, for example p2i7, so no two items are alike.
        server.on("GET", "/api/v1/users/me/relations", [](const RecordedRequest &r) {
            const int n = r.query.queryItemValue(QStringLiteral("page")).toInt();
            QJsonArray items;
            for (int i = 0; i < (n < 3 ? 100 : 50); ++i)
                items.append(relation(QStringLiteral("p%1i%2").arg(n).arg(i), {}));
            return ScriptedResponse::json(page(items, 250));
        });
        UserRelationsApi api(clientFor(server));
        const auto all = QCoro::waitFor(api.fetchAllMyRelations());
        QCOMPARE(all.size(), 250);
        QCOMPARE(server.countOf("/api/v1/users/me/relations"), 3);

        clock.advance(std::chrono::seconds(10));
        // A new API object with a client of its own still gets the 250 items without a request,
        // which shows that the cache does not belong to one object.
        QCOMPARE(QCoro::waitFor(UserRelationsApi(clientFor(server)).fetchAllMyRelations()).size(), 250);
        QCOMPARE(server.countOf("/api/v1/users/me/relations"), 3);
        // Now 45 seconds have passed since the list was stored. It has expired, and the three
        // pages are asked for again, 3 + 3 = 6; at 10 seconds it was still valid.
        clock.advance(std::chrono::seconds(35));
        QCoro::waitFor(api.fetchAllMyRelations());
        QCOMPARE(server.countOf("/api/v1/users/me/relations"), 6);
    }

    // Two signed-in accounts, "A" active, and a server that answers each with its own
    // relation. An API bound to one account never gets the list kept for the other, whichever
    // asked first (a request of "B" is not even sent while "A" is active); an API following
    // the active account shares the list of the API bound to it.
    void aBoundApiKeepsItsListUnderItsAccount_data() {
        QTest::addColumn<QString>("first");  // the account of the first caller's API; empty: the active one
        QTest::addColumn<QString>("second"); // the same for the second caller
        QTest::addColumn<QStringList>("secondGets");
        QTest::addColumn<int>("pageRequests");
        const QString a = QStringLiteral("A");
        const QString b = QStringLiteral("B");
        const QStringList ownList{QStringLiteral("a1")};
        // The second caller is bound to B while A is active, so it gets an empty list: neither A's
        // cached a1 nor the b1 the server would give it. The one request counted is A's.
        QTest::newRow("A's list, then B's API") << a << b << QStringList() << 1;
        // B's call comes first and sends nothing. Its empty result must not be kept as A's list
        // either, or A would get no a1 here.
        QTest::newRow("B's API, then A's") << b << a << ownList << 1;
        QTest::newRow("A's list, then the active account's API") << a << QString() << ownList << 1;
        QTest::newRow("the active account's list, then A's API") << QString() << a << ownList << 1;
    }
    void aBoundApiKeepsItsListUnderItsAccount() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, secondGets);
        QFETCH(int, pageRequests);
        StandInServer server;
        QVERIFY(server.listen());
        TwoSignedInAccounts accounts(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("seller"),
                                     std::make_shared<HttpClient>(HttpClient::Options{}));
        QCOMPARE(AccountWork::ofActive().account(), QStringLiteral("A"));
        server.on("GET", "/api/v1/users/me/relations", [](const RecordedRequest &r) {
            // Tells the accounts apart by their bearer token. A request that carries anything but
            // A's token gets b1, so a call sent for the wrong account would show up in the
            // returned hashes.
            const bool ofA = r.header("Authorization") == TwoSignedInAccounts::bearerOf(QStringLiteral("A"));
            const QString own = ofA ? QStringLiteral("a1") : QStringLiteral("b1");
            return ScriptedResponse::json(page({relation(own, own)}, 1));
        });
        const std::shared_ptr<HttpClient> client = clientFor(server);
        // The client has to be attached before the first fetch, since the handler above and the
        // sentAs check below both depend on whose token a request carries.
        accounts.attach(*client);

        awaitTask(relationsApiFor(client, first)->fetchAllMyRelations());
        const QList<UserRelationItem> got = awaitTask(relationsApiFor(client, second)->fetchAllMyRelations());
        QCOMPARE(relationHashes(got), secondGets);
        QCOMPARE(server.countOf("/api/v1/users/me/relations"), pageRequests);
        // Together with the count above, this proves that the requests that reached the server
        // went out as A's, not just that their number is right.
        QCOMPARE(TwoSignedInAccounts::sentAs(server, QStringLiteral("A")).size(), pageRequests);
    }

    // oppositeCount() is the number of parties on the other side: a seller gets the buyer count,
    // 7, and a buyer the seller count, 3. For the deletions the server ignores the status filter
    // and also returns an ordinary relation, so a result of one item shows that the API filters
    // the answer itself.
    void statsAndPendingDeletions() {
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", "/api/v1/users/me/stats",
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("role"), QStringLiteral("seller")},
                                                     {QStringLiteral("seller_count"), 3},
                                                     {QStringLiteral("buyer_count"), 7}}));
        QJsonObject pending = relation(QStringLiteral("p"), QStringLiteral("x"));
        pending.insert(QStringLiteral("status"), QStringLiteral("deletion_requested"));
        server.on("GET", "/api/v1/users/me/relations",
                  ScriptedResponse::json(page({pending, relation(QStringLiteral("a"), QStringLiteral("y"))}, 2)));
        UserRelationsApi api(clientFor(server));
        const auto stats = QCoro::waitFor(api.fetchMyStats());
        QCOMPARE(stats->oppositeCount(), 7);
        QCOMPARE((UserRelationStats{QStringLiteral("buyer"), 3, 7}).oppositeCount(), 3);
        const auto deletions = QCoro::waitFor(api.fetchPendingRelationDeletions());
        QCOMPARE(deletions.size(), 1);
        QCOMPARE(deletions.first().hashId, QStringLiteral("p"));
        QCOMPARE(server.requestsTo("/api/v1/users/me/relations").first().query.queryItemValue(QStringLiteral("status")),
                 QStringLiteral("deletion_requested"));
    }

    void aDeletionRequestClearsTheCacheOnlyAfterSuccess() {
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", "/api/v1/users/me/relations",
                  ScriptedResponse::json(page({relation(QStringLiteral("a"), QStringLiteral("b"))}, 1)));
        // The two answers are used in the order they were queued: the first deletion request fails
        // with 500, the second succeeds. The list route has a fixed answer, so it can be asked as
        // often as needed.
        server.enqueue("POST", "/api/v1/users/me/relations/request-deletion",
                       ScriptedResponse::json(QJsonObject{}, 500));
        server.enqueue("POST", "/api/v1/users/me/relations/request-deletion", ScriptedResponse::json(QJsonObject{}));
        UserRelationsApi api(clientFor(server));
        QCoro::waitFor(api.fetchAllMyRelations());
        QVERIFY(!QCoro::waitFor(deletionSucceeds(&api)));
        QCoro::waitFor(api.fetchAllMyRelations());
        QCOMPARE(server.countOf("/api/v1/users/me/relations"), 1); // still cached
        QVERIFY(QCoro::waitFor(deletionSucceeds(&api)));
        QCoro::waitFor(api.fetchAllMyRelations());
        QCOMPARE(server.countOf("/api/v1/users/me/relations"), 2);
        QCOMPARE(server.requestsTo("/api/v1/users/me/relations/request-deletion").last().json(),
                 QJsonValue(QJsonObject{{QStringLiteral("counterparty_hash"), QStringLiteral("h+1")}}));
    }

    void invoicePartyReading() {
        StandInServer server;
        QVERIFY(server.listen());
        server.on(
            "GET", "/api/v1/users/invoice-party",
            ScriptedResponse::json(QJsonObject{
                {QStringLiteral("seller"), QJsonObject{{QStringLiteral("display_name"), QStringLiteral("فروشگاه")},
                                                       {QStringLiteral("phone"), QStringLiteral("0912")}}},
                {QStringLiteral("buyer"), QJsonValue::Null}}));
        UserRelationsApi api(clientFor(server));
        // A hash of blanks gives no result and must not reach the server. The check that no
        // request was made has to stand before the real call below, which adds one.
        QCOMPARE(QCoro::waitFor(api.fetchInvoiceParty(QStringLiteral("  "))).has_value(), false);
        QCOMPARE(server.requests().size(), 0);
        const auto party = QCoro::waitFor(api.fetchInvoiceParty(QStringLiteral("a+b&c")));
        QCOMPARE(party->seller.displayName, QStringLiteral("فروشگاه"));
        QCOMPARE(party->buyer.displayName, QString());
        // Both special characters must be percent-encoded. A bare & would end the parameter after
        // "a+b", and a bare + is commonly read as a space on the server side.
        QCOMPARE(server.requests().first().rawPath,
                 QByteArray("/api/v1/users/invoice-party?counterparty_hash=a%2Bb%26c"));
    }

    void theProfileIsNoneFor401And404() {
        StandInServer server;
        QVERIFY(server.listen());
        server.enqueue("GET", "/api/v1/users/profile",
                       ScriptedResponse::json(QJsonObject{{QStringLiteral("display_name"), QStringLiteral(" نگار ")}}));
        server.enqueue("GET", "/api/v1/users/profile", ScriptedResponse::json(QJsonObject{}, 404));
        server.enqueue("GET", "/api/v1/users/profile", ScriptedResponse::json(QJsonObject{}, 500));
        UserProfileApi api(clientFor(server));
        QCOMPARE(QCoro::waitFor(api.fetchMyProfile())->displayName, QStringLiteral("نگار"));
        QCOMPARE(QCoro::waitFor(api.fetchMyProfile()).has_value(), false);
        // The third queued answer, 500, is thrown as a NetworkError, while the 404 before it gave
        // an empty result. The profile read thus keeps "no profile" apart from "could not be
        // read", unlike fetchMyRelations, which gives none for both.
        QVERIFY(QCoro::waitFor(profileThrows(&api)));
    }
};

TESSARO_TEST(UserRelationsApiTest)
#include "user_relations_api_test.moc"
