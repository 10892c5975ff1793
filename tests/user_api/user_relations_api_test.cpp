#include "core/network/dio_client.h"
#include "core/network/network_error.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_relations_api.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {

QJsonObject relation(const QString &hash, const QString &name) {
    return QJsonObject{{QStringLiteral("hash_id"), hash}, {QStringLiteral("display_name"), name}};
}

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

QCoro::Task<bool> deletionSucceeds(UserRelationsApi *api) {
    try {
        co_await api->requestRelationDeletion(QStringLiteral("h+1"));
    } catch (const NetworkError &) {
        co_return false;
    }
    co_return true;
}

std::shared_ptr<HttpClient> clientFor(const StandInServer &server) {
    return std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
}

} // namespace

class UserRelationsApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QCOMPARE(request.rawPath, QByteArray("/api/v1/users/me/relations?status=active&page=3&page_size=50"));
        QCOMPARE(request.header("Accept-Language"), QByteArray("fa"));
    }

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
        QCOMPARE(QCoro::waitFor(UserRelationsApi(clientFor(server)).fetchAllMyRelations()).size(), 250);
        QCOMPARE(server.countOf("/api/v1/users/me/relations"), 3);
        clock.advance(std::chrono::seconds(35));
        QCoro::waitFor(api.fetchAllMyRelations());
        QCOMPARE(server.countOf("/api/v1/users/me/relations"), 6);
    }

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
        QCOMPARE(QCoro::waitFor(api.fetchInvoiceParty(QStringLiteral("  "))).has_value(), false);
        QCOMPARE(server.requests().size(), 0);
        const auto party = QCoro::waitFor(api.fetchInvoiceParty(QStringLiteral("a+b&c")));
        QCOMPARE(party->seller.displayName, QStringLiteral("فروشگاه"));
        QCOMPARE(party->buyer.displayName, QString());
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
        QVERIFY(QCoro::waitFor(profileThrows(&api)));
    }
};

TESSARO_TEST(UserRelationsApiTest)
#include "user_relations_api_test.moc"
