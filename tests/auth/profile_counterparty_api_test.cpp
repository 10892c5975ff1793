/*
 * Checks how the profile and counterparty clients shape their requests and turn answers, odd
 * values and error statuses into results. Tests that send requests build their own NetworkFixture,
 * script the server's answer first, then run the client's task to its end with awaitTask and look
 * at the result or the recorded requests. The reader tests need no server and call
 * CounterpartyResolve::fromResponse directly. Refused links pass through two helpers, which carry
 * the exception out of a coroutine as a value and then classify it.
 */
#include "auth_test_support.h"
#include "core/errors/error_texts.h"
#include "core/relations/user_counterparty_api.h"
#include "core/relations/user_profile_api.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace authtest;

namespace {

// QCoro keeps its own exception_ptr beside the value: wrap ours.
struct Failure {
    // Null when the call succeeded, so a test can tell success from failure without catching
    // anything.
    std::exception_ptr error;
};

// Awaits the link inside the try block, so a failure ends up in the returned value instead of
// leaving through awaitTask. The caller can then examine the same exception more than once.
QCoro::Task<Failure> linkFailure(UserCounterpartyApi *api) {
    try {
        co_await api->linkContact(false, QStringLiteral("علی"), true, QStringLiteral("0012345678"), std::nullopt);
    } catch (...) {
        co_return Failure{std::current_exception()};
    }
    co_return Failure{};
}

// Rethrows the stored exception because requiresBuyerAccount takes a std::exception reference, not
// a pointer. The pointer must not be null: rethrowing a null one is undefined behaviour, so
// callers check it first.
bool requiresBuyer(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return UserCounterpartyApi::requiresBuyerAccount(error);
    }
    return false;
}

} // namespace

// The profile, linked-account and counterparty clients against the stand-in server.
class ProfileCounterpartyApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void profileReads() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        f.signIn(QStringLiteral("h1"), validToken(QStringLiteral("a")), QStringLiteral("r1"));
        // Gives a refresh an answer if one is sent, so the later count of 0 shows that the client
        // never asked for it.
        f.server.on("POST", "/api/v1/auth/refresh", ScriptedResponse::json(QJsonObject{}));
        UserProfileApi api(f.dio());

        f.server.enqueue(
            "GET", "/api/v1/users/profile",
            ScriptedResponse::json(QJsonObject{{QStringLiteral("display_name"), QStringLiteral("  علی ")}}));
        QCOMPARE(awaitTask(api.fetchMyProfile())->displayName, QStringLiteral("علی"));
        // A 404 means there is no profile and gives an empty result, while a 500 is a real failure
        // and must throw.
        f.server.enqueue("GET", "/api/v1/users/profile", ScriptedResponse::json(QJsonObject{}, 404));
        QVERIFY(!awaitTask(api.fetchMyProfile()));
        f.server.enqueue("GET", "/api/v1/users/profile", ScriptedResponse::json(QJsonObject{}, 500));
        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(api.fetchMyProfile()));

        // A rejected token on the probe after sign-in: none, and the session stays.
        f.server.enqueue("GET", "/api/v1/users/profile", ScriptedResponse::json(QJsonObject{}, 401));
        QVERIFY(!awaitTask(api.fetchMyProfile(true)));
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/auth/refresh")), 0);
        QVERIFY(f.navigations.isEmpty());
        // The stored access key must outlive the 401. An empty result alone would not show that
        // the account is still signed in.
        QVERIFY(f.store.secrets.values.contains(AccountManager::accessKey(QStringLiteral("h1"))));
    }

    void linkedAccountsKeepSellersAndBuyersWithAHash() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        // Of these five entries only s1 and b1 survive, in their order: x1 has another role, the
        // third has an empty hash and the fourth is no object. "Seller" is read as "seller", the
        // name loses its blanks, and a null name becomes empty text.
        const QJsonArray accounts{
            QJsonObject{{"hash_id", "s1"}, {"role", "Seller"}, {"display_name", " فروشگاه "}},
            QJsonObject{{"hash_id", "x1"}, {"role", "admin"}},
            QJsonObject{{"hash_id", ""}, {"role", "buyer"}},
            QStringLiteral("not an object"),
            QJsonObject{{"hash_id", "b1"}, {"role", "buyer"}, {"display_name", QJsonValue::Null}},
        };
        f.server.enqueue("GET", "/api/v1/users/linked-accounts",
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("accounts"), accounts}}));
        UserProfileApi api(f.dio());
        const QList<LinkedAccountSummary> read = awaitTask(api.fetchLinkedAccounts());
        QCOMPARE(read, (QList<LinkedAccountSummary>{{"s1", "seller", "فروشگاه"}, {"b1", "buyer", ""}}));
        // Unlike the profile read, a failed list read does not throw; the caller gets an empty
        // list and cannot tell it from having no linked accounts.
        f.server.enqueue("GET", "/api/v1/users/linked-accounts", ScriptedResponse::json(QJsonObject{}, 500));
        QVERIFY(awaitTask(api.fetchLinkedAccounts()).isEmpty());
    }

    void renameAndDelete() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("PUT", "/api/v1/users/profile", ScriptedResponse::json(QJsonObject{}));
        f.server.on("DELETE", "/api/v1/users/me", ScriptedResponse::empty(204));
        UserProfileApi api(f.dio());
        // Shows that trimming comes before the cut to 128 characters. The input is 2 blanks and
        // 130 letters: trimmed first, it leaves 130 and then 128 letters; cut first, it would
        // leave only 126.
        awaitTask(api.updateDisplayName(QStringLiteral("  ") + QString(130, QLatin1Char('a'))));
        // value(0) gives a default request when none was recorded, so a missing PUT fails the
        // comparison instead of reading past the end of the list.
        const RecordedRequest put = f.server.requestsTo(QStringLiteral("/api/v1/users/profile"), "PUT").value(0);
        QCOMPARE(put.json()[QStringLiteral("display_name")].toString(), QString(128, QLatin1Char('a')));
        awaitTask(api.hardDeleteMyAccount());
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/users/me"), "DELETE"), 1);
    }

    void resolveAndLinkBodies() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("POST", "/api/v1/users/counterparty/resolve", ScriptedResponse::json(QJsonObject{}));
        f.server.on("POST", "/api/v1/users/contacts/link", ScriptedResponse::json(QJsonObject{}));
        UserCounterpartyApi api(f.dio());
        awaitTask(api.resolve(QString(), QString()));
        awaitTask(api.resolve(QStringLiteral("0012345678"), QStringLiteral("+989121234567")));
        const auto resolves = f.server.requestsTo(QStringLiteral("/api/v1/users/counterparty/resolve"));
        // Empty identifiers are left out of the body altogether, not sent as empty strings.
        QCOMPARE(resolves[0].body, QByteArray("{}"));
        QCOMPARE(sentKeys(resolves[1]), QStringList({"national_id", "phone"}));

        // The least a link can carry: a blank name is still sent, as empty text, while the empty
        // identifiers and allow_pending_buyer are left out.
        awaitTask(api.linkContact(false, QStringLiteral("   "), false, QString(), std::nullopt));
        awaitTask(api.linkContact(true, QStringLiteral(" علی "), true, QStringLiteral("0012345678"),
                                  QStringLiteral("+989121234567")));
        const auto links = f.server.requestsTo(QStringLiteral("/api/v1/users/contacts/link"));
        QCOMPARE(sentKeys(links[0]), QStringList({"display_name", "share_enabled", "identity_verified"}));
        // A missing key would also read as empty text here; the key list checked just before
        // proves that the name was sent.
        QCOMPARE(links[0].json()[QStringLiteral("display_name")].toString(), QString());
        QCOMPARE(sentKeys(links[1]), QStringList({"national_id", "phone", "display_name", "share_enabled",
                                                  "allow_pending_buyer", "identity_verified"}));
        QCOMPARE(links[1].json()[QStringLiteral("display_name")].toString(), QStringLiteral("علی"));
        // The default of true makes a missing or non-boolean value fail the check. Both flags
        // passed to this call are true, yet share_enabled must go out as false.
        QCOMPARE(links[1].json()[QStringLiteral("share_enabled")].toBool(true), false);
    }

    // Text counts as true when it is "1" or, ignoring case and outer blanks, "true"; a number when
    // it is not zero. Other text such as "yes", null and lists read as false.
    void tolerantReaders_data() {
        QTest::addColumn<QJsonValue>("flag");
        QTest::addColumn<bool>("read");
        QTest::newRow("TRUE with blanks") << QJsonValue(QStringLiteral(" TRUE ")) << true;
        QTest::newRow("text 1") << QJsonValue(QStringLiteral("1")) << true;
        QTest::newRow("number 2") << QJsonValue(2) << true;
        QTest::newRow("flag") << QJsonValue(true) << true;
        QTest::newRow("yes") << QJsonValue(QStringLiteral("yes")) << false;
        QTest::newRow("text 0") << QJsonValue(QStringLiteral("0")) << false;
        QTest::newRow("number 0.0") << QJsonValue(0.0) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("list") << QJsonValue(QJsonArray{1}) << false;
    }
    void tolerantReaders() {
        QFETCH(QJsonValue, flag);
        QFETCH(bool, read);
        // The same flag goes into both boolean fields, so each row tests the two together. The
        // number 42 must come back as text, and the blank user_hash as no value.
        const CounterpartyResolve answer = CounterpartyResolve::fromResponse(QJsonObject{
            {"can_query_credit", flag}, {"national_id_hash", 42}, {"user_hash", "  "}, {"notification_queued", flag}});
        QCOMPARE(answer.canQueryCredit, read);
        // The optional holds a value in every row, even for null: a key that is present but
        // unreadable means false, and only an absent key leaves it empty.
        QCOMPARE(answer.notificationQueued, std::optional<bool>(read));
        QCOMPARE(answer.nationalIdHash, QStringLiteral("42"));
        QVERIFY(!answer.userHash);
    }

    void answersThatAreNotObjects() {
        const CounterpartyResolve fixed = CounterpartyResolve::fromResponse(QJsonValue());
        // An answer that is not an object still counts as found, with the other fields at their
        // empty defaults.
        QVERIFY(fixed.found);
        QCOMPARE(fixed.nationalIdHash, QString());
        QVERIFY(!fixed.userHash && !fixed.canQueryCredit && !fixed.notificationQueued);
        QCOMPARE(CounterpartyResolve::fromResponse(QJsonArray{}), fixed);
        QVERIFY(!CounterpartyResolve::fromResponse(QJsonObject{}).notificationQueued);
    }

    // Status and code must both match. The last row sends the buyer code with a 409, which must
    // not be taken for a missing buyer account.
    void linkRefusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("buyerRequired");
        QTest::newRow("422 buyer account required") << 422 << QByteArray("buyer_account_required") << true;
        QTest::newRow("422 another code") << 422 << QByteArray("invalid_phone") << false;
        QTest::newRow("409 already a customer") << 409 << QByteArray("buyer_account_required") << false;
    }
    void linkRefusals() {
        QFETCH(int, status);
        QFETCH(QByteArray, code);
        QFETCH(bool, buyerRequired);
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("POST", "/api/v1/users/contacts/link",
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("code"), QString::fromUtf8(code)}}, status));
        UserCounterpartyApi api(f.dio());
        const std::exception_ptr failure = awaitTask(linkFailure(&api)).error;
        // Has to come before requiresBuyer, which cannot take a null pointer.
        QVERIFY(failure);
        QCOMPARE(requiresBuyer(failure), buyerRequired);
        try {
            // The pointer keeps the exception alive, so it can be thrown a second time. An error
            // of another type would escape this handler and not pass unnoticed.
            std::rethrow_exception(failure);
        } catch (const NetworkError &error) {
            // The caller gets the server's status (the duplicate case reads 409) and a text.
            QCOMPARE(error.statusCode(), std::optional<int>(status));
            QVERIFY(!nettest::appMessageOf(error).isEmpty());
        }
        // The code in an ordinary exception's message is not enough for the buyer case to be
        // recognised.
        QVERIFY(!UserCounterpartyApi::requiresBuyerAccount(std::runtime_error("buyer_account_required")));
    }
};

TESSARO_TEST(ProfileCounterpartyApiTest)
#include "profile_counterparty_api_test.moc"
