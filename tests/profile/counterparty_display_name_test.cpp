#include "core/database/app_database.h"
#include "core/database/contacts_dao.h"
#include "core/network/dio_client.h"
#include "core/profile/counterparty_display_name.h"
#include "core/relations/user_relations_api.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {

const QString kRelations = QStringLiteral("/api/v1/users/me/relations");

// Relations of `total` items, 50 a page; item i has hash "h<i>" and name "نام <i>".
ScriptedResponse relationsPage(const RecordedRequest &request, int total) {
    // Pages count from 1. Page 3 of size 50 with a total of 120 starts at item 100 and is cut at
    // 120, so it carries h100 to h119.
    const int page = request.query.queryItemValue(QStringLiteral("page")).toInt();
    const int size = request.query.queryItemValue(QStringLiteral("page_size")).toInt();
    QJsonArray items;
    for (int i = (page - 1) * size; i < std::min(total, page * size); ++i)
        items.append(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("h%1").arg(i)},
                                 {QStringLiteral("display_name"), QStringLiteral("نام %1").arg(i)}});
    // The total is that of the whole list and not of the page, as a client needs it to know
    // whether more pages follow.
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), total}});
}

// One server, database and API client per test, so request counts and contact rows start afresh
// with the fixture's server. Members are destroyed in reverse order, so the client and the
// database go before the server.
struct Fixture {
    StandInServer server;
    AppDatabase db{AppDatabase::openConnection()};
    std::shared_ptr<UserRelationsApi> api;

    Fixture() {
        // Listening comes before baseUrl is read, because the client is built with that address.
        server.listen();
        api = std::make_shared<UserRelationsApi>(
            std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())));
    }
    // `seller` chooses the fallback text, while the last argument is the role given to a contact
    // row that the lookup creates. It stays "seller" here whatever the flag says.
    CounterpartyDisplayResult resolve(const QString &key, bool seller = false) {
        return QCoro::waitFor(resolveCounterpartyDisplayResult(&db, api, key, seller, QStringLiteral("seller")));
    }
    // Inserts the row directly, past the checks of cacheCounterpartyName, so a test can plant
    // names such as "user 7" that the lookup will not accept.
    void addContact(const QString &hashId, const QString &name, std::optional<QString> userHash = std::nullopt) {
        db.contacts().insert(
            ContactsCompanion::insert(hashId, name, QStringLiteral("buyer"), QDateTime::currentDateTime(), userHash));
    }
    QList<db::Contact> contacts() { return db.contacts().select(); }
};

} // namespace

class CounterpartyDisplayNameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aDeletedContactResolvesWithoutARequest() {
        Fixture f;
        // The bare word "deleted" as a contact's name counts as a deleted account. That is a final
        // answer, so the server isn't asked.
        f.addContact(QStringLiteral("gone"), QStringLiteral("deleted"));
        const auto result = f.resolve(QStringLiteral("gone"));
        QVERIFY(result.isDeleted);
        QCOMPARE(result, CounterpartyDisplayResult::deleted());
        QCOMPARE(f.server.requests().size(), 0);
    }

    void aUsableContactNameWinsByHashOrUserHash() {
        Fixture f;
        // One row answers to two keys, its own hash c1 and the user hash u1, and the name comes
        // back trimmed.
        f.addContact(QStringLiteral("c1"), QStringLiteral("  پریا "), QStringLiteral("u1"));
        QCOMPARE(f.resolve(QStringLiteral("c1")).name, QStringLiteral("پریا"));
        QCOMPARE(f.resolve(QStringLiteral("u1")).name, QStringLiteral("پریا"));
        QCOMPARE(f.server.requests().size(), 0);
    }

    // A blank or null key can match nothing, so the lookup ends before the contacts or the server
    // could give a name. The flag picks the fallback, which for a buyer is "مشتری".
    void aBlankKeyGivesTheFallback() {
        Fixture f;
        QCOMPARE(f.resolve(QStringLiteral("  "), true), CounterpartyDisplayResult::fallback(true));
        QCOMPARE(f.resolve(QString(), false).name, QStringLiteral("مشتری"));
        QCOMPARE(f.server.requests().size(), 0);
    }

    void aMatchOnPageThreeIsFoundAndCached() {
        Fixture f;
        // With 120 relations the pages hold 50, 50 and 20 items. Item 110 is on the third, hence
        // three requests.
        f.server.on("GET", kRelations, [](const RecordedRequest &r) { return relationsPage(r, 120); });
        const auto result = f.resolve(QStringLiteral("h110"));
        QCOMPARE(result, (CounterpartyDisplayResult{QStringLiteral("نام 110"), false}));
        QCOMPARE(f.server.countOf(kRelations), 3);
        const auto request = f.server.requestsTo(kRelations).last();
        QCOMPARE(request.query.queryItemValue(QStringLiteral("status")), QStringLiteral("active"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("50"));

        const auto rows = f.contacts();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().hashId, QStringLiteral("h110"));
        QCOMPARE(rows.first().displayName, QStringLiteral("نام 110"));
        QCOMPARE(rows.first().role, QStringLiteral("seller"));
        // The next lookup is local.
        QCOMPARE(f.resolve(QStringLiteral("h110")).name, QStringLiteral("نام 110"));
        QCOMPARE(f.server.countOf(kRelations), 3);
    }

    void theSearchStopsAtFortyPages() {
        Fixture f;
        // Forty pages of 50 cover h0 to h1999, so h2000 is the first item past the limit. The
        // large total makes sure that the page limit ends the search and not the end of the list.
        // The fallback is not written to the contacts.
        f.server.on("GET", kRelations, [](const RecordedRequest &r) { return relationsPage(r, 100000); });
        QCOMPARE(f.resolve(QStringLiteral("h2000"), true), CounterpartyDisplayResult::fallback(true));
        QCOMPARE(f.server.countOf(kRelations), 40);
        QCOMPARE(f.contacts().size(), 0);
    }

    void aFailingPageEndsWithTheFallback() {
        Fixture f;
        // Item h110 would be on page 3, but page 2 answers 500. Two requests in all mean that the
        // failed page is not asked for again and the search doesn't skip over it.
        f.server.on("GET", kRelations, [](const RecordedRequest &r) {
            if (r.query.queryItemValue(QStringLiteral("page")) == QStringLiteral("2"))
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("boom")}}, 500);
            return relationsPage(r, 120);
        });
        QCOMPARE(f.resolve(QStringLiteral("h110")), CounterpartyDisplayResult::fallback(false));
        QCOMPARE(f.server.countOf(kRelations), 2);
    }

    void cachingUpdatesTheFoundRowAndKeepsItsUserHash() {
        Fixture f;
        // The row matches h3 by its user hash, but "user 7" is a placeholder, so the lookup goes
        // on to the server. The new name must then go into this same row, under its own hash
        // "row-hash" and not under the key that was looked up.
        f.addContact(QStringLiteral("row-hash"), QStringLiteral("user 7"), QStringLiteral("h3"));
        f.server.on("GET", kRelations, [](const RecordedRequest &r) { return relationsPage(r, 10); });
        QCOMPARE(f.resolve(QStringLiteral("h3")).name, QStringLiteral("نام 3"));
        const auto rows = f.contacts();
        QCOMPARE(rows.size(), 1); // no second row for the same counterparty
        QCOMPARE(rows.first().hashId, QStringLiteral("row-hash"));
        QCOMPARE(rows.first().userHash, std::optional<QString>(QStringLiteral("h3")));
        QCOMPARE(rows.first().displayName, QStringLiteral("نام 3"));
        QVERIFY(rows.first().lastSyncAt.has_value());
    }

    void aDeletedRelationIsCachedAsTheSentinel() {
        Fixture f;
        // The server's " deleted " is stored as the one fixed sentinel, so later lookups read the
        // deletion from the contacts.
        f.server.on("GET", kRelations,
                    ScriptedResponse::json(QJsonObject{
                        {QStringLiteral("items"),
                         QJsonArray{QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("x")},
                                                {QStringLiteral("display_name"), QStringLiteral(" deleted ")}}}},
                        {QStringLiteral("total"), 1}}));
        QVERIFY(f.resolve(QStringLiteral("x")).isDeleted);
        QCOMPARE(f.contacts().first().displayName, QStringLiteral("__ACCOUNT_DELETED__"));
    }

    void unusableNamesAreNotCached() {
        Fixture f;
        // "abcdef12" has the form of a hash prefix, eight hex digits, and the second name is
        // blank. Neither may create a row.
        QCoro::waitFor(
            cacheCounterpartyName(&f.db, QStringLiteral("k"), QStringLiteral("abcdef12"), QStringLiteral("buyer")));
        QCoro::waitFor(
            cacheCounterpartyName(&f.db, QStringLiteral("k"), QStringLiteral("  "), QStringLiteral("buyer")));
        QCOMPARE(f.contacts().size(), 0);
    }
};

TESSARO_TEST(CounterpartyDisplayNameTest)
#include "counterparty_display_name_test.moc"
