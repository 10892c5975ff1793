#include "core/account/account_manager.h"
#include "core/auth/app_launch.h"
#include "core/auth/auth_session.h"
#include "core/auth/session_checker.h"
#include "core/connectivity/connectivity_service.h"
#include "core/network/http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/expiring_token.h"
#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// These paths serve both to script the server and to count its requests. They have to match what
// the production code asks for, or the scripted answers are not used and the counts stay at zero.
const QString kProfile = QStringLiteral("/api/v1/users/profile");
const QString kLinked = QStringLiteral("/api/v1/auth/linked-accounts");
const QString kRefresh = QStringLiteral("/api/v1/auth/refresh");

AccountManager &appLaunchManager() { return AccountManager::instance(); }

// The chat key registrations the launch started (the chat's own suite tests what one does).
int launchChatKeyRegistrations = 0;
// The co_return makes this a coroutine even though it waits for nothing. A QCoro task starts
// running when it is called, so the counter has already risen when the call returns, and tests can
// compare it right after the launch without waiting for more events.
QCoro::Task<void> countLaunchChatKeyRegistration(ProviderContainer *) {
    ++launchChatKeyRegistrations;
    co_return;
}

// How the stand-in server answers one probe.
enum class Answer {
    profileOk,
    profileInactive,
    // A hash id that is present but holds only spaces. It is expected to count as no account,
    // unlike a body that is no object at all.
    profileBlankHash,
    profileList,
    // The hash id is a JSON number instead of text. This is the one answer here that is expected
    // to surface as an exception and not as a verdict.
    profileNumberHash,
    // The two 403 answers differ only in their body: the "blocked" flag is proof against the
    // session, any other 403 proves nothing.
    blocked403,
    plain403,
    status401,
    status404,
    status500,
    ok200,
    drop
};

// Builds a new response for each call, so it can be used both for fixed routes and inside handlers
// that choose their answer from the request's bearer token.
ScriptedResponse responseFor(Answer answer) {
    switch (answer) {
    case Answer::profileOk:
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("s-1")},
                                                  {QStringLiteral("status"), QStringLiteral("active")}});
    case Answer::profileInactive:
        // The capital letter is deliberate test data: the status has to be recognised whatever its
        // case.
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("s-1")},
                                                  {QStringLiteral("status"), QStringLiteral("Inactive")}});
    case Answer::profileBlankHash:
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("  ")}});
    case Answer::profileList: return ScriptedResponse::json(QJsonArray{1, 2});
    case Answer::profileNumberHash: return ScriptedResponse::json(QJsonObject{{QStringLiteral("hash_id"), 7}});
    case Answer::blocked403: return ScriptedResponse::json(QJsonObject{{QStringLiteral("blocked"), true}}, 403);
    case Answer::plain403:
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("no")}}, 403);
    case Answer::status401: return ScriptedResponse::json(QJsonObject{}, 401);
    case Answer::status404: return ScriptedResponse::json(QJsonObject{}, 404);
    // An HTML body in place of the API's JSON, so the check must reach its verdict without a body
    // it can parse.
    case Answer::status500: return ScriptedResponse::text("<html>down</html>", 500, "text/html");
    case Answer::ok200: return ScriptedResponse::json(QJsonArray{});
    case Answer::drop: {
        // The connection is cut without any status, which callers see as an unreachable server and
        // not as a refusal.
        ScriptedResponse r;
        r.dropConnection = true;
        return r;
    }
    }
    // Every enumerator returns inside the switch, so this is reached only by a value outside the
    // enum. With no default case, a compiler can warn when a new enumerator is left without an
    // answer.
    return {};
}

} // namespace

// Lets the enum be used as a column type in the test tables. The macro specialises a Qt template,
// so it has to stand at global scope, after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Answer)

class AppLaunchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and before every row of a table, so no row
    // sees accounts, routes or request counts from the one before.
    void init() {
        m_store = std::make_unique<AccountStoreFixture>();
        QVERIFY(m_store->isValid());
        // Tests use the same ids again and again, such as "s-1", so leftover accounts would make
        // the checks on accounts kept or removed meaningless.
        m_store->emptyAccountsBox();
        m_clock = std::make_unique<ManualClock>();
        m_connectivity = std::make_unique<FakeConnectivity>();
        // The service receives a plain pointer while this class keeps ownership, so cleanup has to
        // withdraw it before the object is destroyed.
        ConnectivityService::setInstance(m_connectivity.get());
        m_server = std::make_unique<StandInServer>();
        QVERIFY(m_server->listen());
        // The checker's memory is static and keyed by account. Without this, a "valid" remembered
        // for "s-1" in one test would let another pass without asking the server.
        SessionChecker::reset();
        // The chat's key registration runs on after the launch decision; its own suite tests it.
        launchChatKeyRegistrations = 0;
        // Replaces the real registration with the counter above, so a launch sends no chat
        // requests of its own and the test can still tell whether one was started.
        setChatKeyRegistration(countLaunchChatKeyRegistration);
    }
    void cleanup() {
        setChatKeyRegistration({});
        SessionChecker::reset();
        m_server.reset();
        // Has to come before the reset below: the other order would leave the service holding a
        // pointer to a destroyed object for a moment.
        ConnectivityService::setInstance(nullptr);
        m_connectivity.reset();
        m_clock.reset();
        m_store.reset();
    }

    // The "linked" column affects the verdict only in rows where linkedAsked is true. In the
    // others it is the answer that would be given if the second probe were wrongly sent.
    void checkSessionWithServer_data() {
        QTest::addColumn<Answer>("profile");
        QTest::addColumn<Answer>("linked");
        QTest::addColumn<SessionValidity>("expected");
        QTest::addColumn<bool>("linkedAsked");
        QTest::newRow("active profile") << Answer::profileOk << Answer::ok200 << SessionValidity::valid << false;
        QTest::newRow("inactive in any case")
            << Answer::profileInactive << Answer::ok200 << SessionValidity::invalid << false;
        QTest::newRow("blank hash id") << Answer::profileBlankHash << Answer::ok200 << SessionValidity::invalid
                                       << false;
        // A 200 whose body is not an object still counts as valid: the status alone is accepted
        // when there is no hash id or status field to contradict it.
        QTest::newRow("a list body") << Answer::profileList << Answer::ok200 << SessionValidity::valid << false;
        QTest::newRow("403 blocked") << Answer::blocked403 << Answer::ok200 << SessionValidity::invalid << false;
        QTest::newRow("403 otherwise") << Answer::plain403 << Answer::ok200 << SessionValidity::offline << false;
        // The linked answer is 401 on purpose here and in the next row. A check that went on to
        // the second probe after a server failure would find a refusal there and could end a good
        // session.
        QTest::newRow("500") << Answer::status500 << Answer::status401 << SessionValidity::offline << false;
        QTest::newRow("unreachable") << Answer::drop << Answer::status401 << SessionValidity::offline << false;
        // Only a 401 or 404 on the profile leads to the second probe, and only a 401 there
        // confirms that the session is over. For example, 404 then 401 is invalid, while 404 then
        // 200 stays offline, meaning undecided.
        QTest::newRow("401 then 401") << Answer::status401 << Answer::status401 << SessionValidity::invalid << true;
        QTest::newRow("404 then 401") << Answer::status404 << Answer::status401 << SessionValidity::invalid << true;
        QTest::newRow("404 then 200: unconfirmed")
            << Answer::status404 << Answer::ok200 << SessionValidity::offline << true;
        QTest::newRow("401 then 500") << Answer::status401 << Answer::status500 << SessionValidity::offline << true;
        QTest::newRow("401 then unreachable") << Answer::status401 << Answer::drop << SessionValidity::offline << true;
    }
    void checkSessionWithServer() {
        QFETCH(Answer, profile);
        QFETCH(Answer, linked);
        QFETCH(SessionValidity, expected);
        QFETCH(bool, linkedAsked);
        answer(profile, linked);
        // The leading :: selects the production function. Without it the name would mean this test
        // slot, which takes no arguments.
        QCOMPARE(awaitTask(::checkSessionWithServer(client())), expected);
        // A dropped connection is tried once more by the network stack: count probes asked, not sent.
        QVERIFY(m_server->countOf(kProfile, "GET") > 0);
        QCOMPARE(m_server->countOf(kLinked, "GET") > 0, linkedAsked);
    }

    // A wrongly typed hash id is not turned into invalid or offline. The exception is kept by the
    // coroutine and thrown again when the task is awaited, so a caller has to be ready for it.
    void aProfileHashThatIsNoTextReachesTheCaller() {
        answer(Answer::profileNumberHash, Answer::ok200);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(::checkSessionWithServer(client())));
    }

    void resolveAppLaunch_data() {
        QTest::addColumn<QString>("role"); // empty: no stored session
        QTest::addColumn<bool>("online");
        QTest::addColumn<Answer>("profile");
        QTest::addColumn<Answer>("linked");
        QTest::addColumn<AppLaunchDestination>("expected");
        // Whether the account and its access token are still stored after the launch. This is
        // separate from the destination: the offline row shows the network page and yet keeps
        // both.
        QTest::addColumn<bool>("sessionKept");
        QTest::newRow("no session") << QString() << true << Answer::profileOk << Answer::ok200
                                    << AppLaunchDestination::landing << false;
        // The server would confirm the session in this row, so the device's connectivity alone
        // leads to the network page, and the check below expects no profile request.
        QTest::newRow("offline") << QStringLiteral("seller") << false << Answer::profileOk << Answer::ok200
                                 << AppLaunchDestination::networkRequired << true;
        QTest::newRow("both probes 401") << QStringLiteral("seller") << true << Answer::status401 << Answer::status401
                                         << AppLaunchDestination::landing << false;
        QTest::newRow("profile inactive") << QStringLiteral("buyer") << true << Answer::profileInactive << Answer::ok200
                                          << AppLaunchDestination::landing << false;
        QTest::newRow("blocked") << QStringLiteral("seller") << true << Answer::blocked403 << Answer::ok200
                                 << AppLaunchDestination::landing << false;
        // An unreachable server is treated differently from a device without a network: the stored
        // account opens its home without confirmation, since nothing has refused it.
        QTest::newRow("server unreachable") << QStringLiteral("seller") << true << Answer::drop << Answer::drop
                                            << AppLaunchDestination::sellerHome << true;
        QTest::newRow("unconfirmed buyer") << QStringLiteral("buyer") << true << Answer::status404 << Answer::ok200
                                           << AppLaunchDestination::buyerHome << true;
        // The role in capitals has to lead to the same home as "seller", so the comparison must
        // ignore case.
        QTest::newRow("confirmed seller") << QStringLiteral("SELLER") << true << Answer::profileOk << Answer::ok200
                                          << AppLaunchDestination::sellerHome << true;
    }
    void resolveAppLaunch() {
        QFETCH(QString, role);
        QFETCH(bool, online);
        QFETCH(Answer, profile);
        QFETCH(Answer, linked);
        QFETCH(AppLaunchDestination, expected);
        QFETCH(bool, sessionKept);
        // An empty role leaves the store without account and tokens, which is the signed-out
        // start.
        if (!role.isEmpty()) signIn(QStringLiteral("s-1"), role);
        if (!online) m_connectivity->setOffline();
        answer(profile, linked);
        ProviderContainer container;
        const QString base = m_server->baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });

        QCOMPARE(awaitTask(::resolveAppLaunch(&container)), expected);

        // Every launch that opens a home publishes the user's chat keys.
        const bool home = expected == AppLaunchDestination::sellerHome || expected == AppLaunchDestination::buyerHome;
        // Exactly one registration for a home and none for the landing or network page, so a
        // second start during the same launch would fail as well.
        QCOMPARE(launchChatKeyRegistrations, home ? 1 : 0);
        QCOMPARE(!appLaunchManager().accounts().isEmpty(), sessionKept);
        QCOMPARE(m_store->secrets.values.contains(AccountManager::accessKey(QStringLiteral("s-1"))), sessionKept);
        // A launch without a session or without a network must decide without contacting the
        // server at all.
        const bool asked = !role.isEmpty() && online;
        QCOMPARE(m_server->countOf(kProfile) > 0, asked);
        if (asked) {
            // Through the shared client: the session's bearer, and a refused token is left to
            // the launch decision, which renews it once (no forced sign-out): the refused
            // refresh ends the session.
            QCOMPARE(m_server->requestsTo(kProfile).first().header("Authorization"), QByteArray("Bearer token-s-1"));
            // In the row with 401 on both probes the count must still be 1: the refusal of the
            // second probe may not start another renewal. Rows with 404, 403 or a dropped
            // connection must not ask for a refresh at all.
            QCOMPARE(m_server->countOf(kRefresh), profile == Answer::status401 ? 1 : 0);
        }
    }

    // The account list is gone but the keyring still holds the session: the account comes
    // back whole from the profile (hash, name, role, tokens), or the launch starts signed out
    // when the server's answer names no account. A server that gives no answer refuses
    // nothing: the kept session stays for the next start and the network page shows.
    void aSessionWithoutItsAccountIsRestoredOrEnded_data() {
        // undefined: the server is not reachable; a number: that status with the API's JSON;
        // a text: a proxy's own HTML page with status 403
        QTest::addColumn<QJsonValue>("profile");
        QTest::addColumn<AppLaunchDestination>("expected");
        const QJsonObject whole{{QStringLiteral("hash_id"), QStringLiteral("s-9")},
                                {QStringLiteral("status"), QStringLiteral("active")},
                                {QStringLiteral("display_name"), QStringLiteral("فروشگاه رضا")},
                                {QStringLiteral("role"), QStringLiteral("seller")}};
        QTest::newRow("the profile names the account") << QJsonValue(whole) << AppLaunchDestination::sellerHome;
        // Without a role in the profile, the role kept in the secrets, "seller" in this test, has
        // to decide the home.
        QJsonObject roleless = whole;
        roleless.remove(QStringLiteral("role"));
        QTest::newRow("the stored role stands in") << QJsonValue(roleless) << AppLaunchDestination::sellerHome;
        // The answer is a 200 but names no account to restore. Unlike the failures below, this
        // ends the session, although the same kind of body counts as valid when the account is
        // known.
        QTest::newRow("a profile without a hash") << QJsonValue(QJsonArray{1}) << AppLaunchDestination::landing;
        QTest::newRow("the server is not reachable")
            << QJsonValue(QJsonValue::Undefined) << AppLaunchDestination::networkRequired;
        QTest::newRow("the server fails") << QJsonValue(503) << AppLaunchDestination::networkRequired;
        QTest::newRow("the server is busy") << QJsonValue(429) << AppLaunchDestination::networkRequired;
        // A 403 that does not come from the API is no refusal of the token, so the kept session
        // must survive it.
        QTest::newRow("a proxy's page") << QJsonValue(QStringLiteral("<html><h1>403 Forbidden</h1></html>"))
                                        << AppLaunchDestination::networkRequired;
        QTest::newRow("the server refuses the token") << QJsonValue(401) << AppLaunchDestination::landing;
    }
    void aSessionWithoutItsAccountIsRestoredOrEnded() {
        QFETCH(QJsonValue, profile);
        QFETCH(AppLaunchDestination, expected);
        // A reference to the fixture's live storage: the comparisons after the launch read what
        // the launch has written there, not the state from before.
        auto &values = m_store->secrets.values;
        // The three values a kept session consists of are stored directly, with no call to signIn,
        // so the manager has no account while the tokens are present.
        values.insert(AuthSession::legacyAccessTokenKey, QStringLiteral("kept-access"));
        values.insert(AccountManager::singleSessionRefreshKey, QStringLiteral("kept-refresh"));
        values.insert(AuthSession::userRoleKey, QStringLiteral("seller"));
        // The type of the column value chooses the answer: undefined drops the connection, a
        // number is a status, a text is an HTML page, and an object or array is sent as the
        // profile with the default status.
        if (profile.isUndefined())
            answer(Answer::drop, Answer::drop);
        else if (profile.isDouble())
            m_server->on(
                "GET", kProfile,
                ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("no")}}, profile.toInt()));
        else if (profile.isString())
            m_server->on("GET", kProfile, ScriptedResponse::text(profile.toString().toUtf8(), 403, "text/html"));
        else
            m_server->on("GET", kProfile, ScriptedResponse::json(profile));
        // A refused token is renewed once: the server refuses that too.
        m_server->on("POST", kRefresh, responseFor(Answer::status401));
        ProviderContainer container;
        const QString base = m_server->baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });

        QCOMPARE(awaitTask(::resolveAppLaunch(&container)), expected);
        // The account restored from the profile publishes its chat keys like any other.
        const bool restored =
            expected == AppLaunchDestination::sellerHome || expected == AppLaunchDestination::buyerHome;
        QCOMPARE(launchChatKeyRegistrations, restored ? 1 : 0);
        const std::optional<LocalAccount> active = appLaunchManager().activeAccount();
        if (expected == AppLaunchDestination::networkRequired) {
            // No account may be made up from the stored role when the server has not named one.
            QVERIFY(!active);
            QCOMPARE(values.value(AuthSession::legacyAccessTokenKey), QStringLiteral("kept-access"));
            QCOMPARE(values.value(AccountManager::singleSessionRefreshKey), QStringLiteral("kept-refresh"));
            return;
        }
        if (expected == AppLaunchDestination::landing) {
            QVERIFY(!active);
            QVERIFY(appLaunchManager().accounts().isEmpty());
            QVERIFY(!values.contains(AuthSession::legacyAccessTokenKey));
            // Removing the access token alone would not be enough: the session must also count as
            // ended for the next start.
            QVERIFY(!awaitTask(AuthSession::hasValidSession()));
            return;
        }
        QVERIFY(active);
        QCOMPARE(active->hashId, QStringLiteral("s-9"));
        QCOMPARE(active->role, QStringLiteral("seller"));
        QCOMPARE(active->displayName, QStringLiteral("فروشگاه رضا"));
        QVERIFY(active->isLoggedIn);
        // The tokens kept under the single-session keys have to be found under the account's own
        // keys after the restore, for example the one that ends up under accessKey("s-9").
        QCOMPARE(values.value(AccountManager::accessKey(QStringLiteral("s-9"))), QStringLiteral("kept-access"));
        QCOMPARE(values.value(AccountManager::refreshKey(QStringLiteral("s-9"))), QStringLiteral("kept-refresh"));
    }

    // The account list is gone and the kept access token expired an hour ago: it is renewed
    // before the profile is asked. A renewal that cannot be done (503, unreachable) refuses
    // nothing: the kept session stays and the network page shows; only the API's refusal of
    // the refresh ends it.
    void aKeptSessionWithoutItsAccountRenewsItsExpiredTokenFirst_data() {
        QTest::addColumn<QString>("refresh"); // "fresh", "503", "unreachable", "refused", "invalid_grant"
        QTest::addColumn<AppLaunchDestination>("expected");
        QTest::newRow("refresh answers") << QStringLiteral("fresh") << AppLaunchDestination::sellerHome;
        QTest::newRow("refresh 503") << QStringLiteral("503") << AppLaunchDestination::networkRequired;
        QTest::newRow("refresh unreachable") << QStringLiteral("unreachable") << AppLaunchDestination::networkRequired;
        QTest::newRow("refresh refused") << QStringLiteral("refused") << AppLaunchDestination::landing;
        QTest::newRow("refresh invalid_grant") << QStringLiteral("invalid_grant") << AppLaunchDestination::landing;
    }
    void aKeptSessionWithoutItsAccountRenewsItsExpiredTokenFirst() {
        QFETCH(QString, refresh);
        QFETCH(AppLaunchDestination, expected);
        // Both tokens are dated from the manual clock, one hour before and one hour after its
        // present time, so the outcome does not depend on the machine's clock.
        const QString expired = accessTokenExpiringAt(m_clock->nowUtc().addSecs(-3600), QStringLiteral("old"));
        const QString fresh = accessTokenExpiringAt(m_clock->nowUtc().addSecs(3600), QStringLiteral("new"));
        auto &values = m_store->secrets.values;
        values.insert(AuthSession::legacyAccessTokenKey, expired);
        values.insert(AccountManager::singleSessionRefreshKey, QStringLiteral("kept-refresh"));
        values.insert(AuthSession::userRoleKey, QStringLiteral("seller"));
        const QByteArray accepted = "Bearer " + fresh.toUtf8();
        // The profile is given only to the renewed token. A launch that sent the expired one first
        // would receive a 401 here.
        m_server->on("GET", kProfile, [accepted](const RecordedRequest &r) {
            if (r.header("Authorization") != accepted) return responseFor(Answer::status401);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("s-9")},
                                                      {QStringLiteral("status"), QStringLiteral("active")},
                                                      {QStringLiteral("role"), QStringLiteral("seller")}});
        });
        answerRefresh(refresh, fresh);
        ProviderContainer container;
        const QString base = m_server->baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });

        QCOMPARE(awaitTask(::resolveAppLaunch(&container)), expected);

        // Asks for at least one refresh and not an exact number, since a dropped connection may be
        // sent again by the network stack.
        QVERIFY(m_server->countOf(kRefresh) > 0);
        QCOMPARE(m_server->requestsTo(kRefresh).first().json().toObject().value(QStringLiteral("refresh_token")),
                 QJsonValue(QStringLiteral("kept-refresh")));
        const std::optional<LocalAccount> active = appLaunchManager().activeAccount();
        if (expected == AppLaunchDestination::networkRequired) {
            QVERIFY(!active);
            // The expired token itself must still be there, unchanged, so that the next start can
            // try the same renewal again.
            QCOMPARE(values.value(AuthSession::legacyAccessTokenKey), expired);
            QCOMPARE(values.value(AccountManager::singleSessionRefreshKey), QStringLiteral("kept-refresh"));
            QCOMPARE(values.value(AuthSession::userRoleKey), QStringLiteral("seller"));
            // This has to hold although the stored access token is past its expiry: a session
            // counts as present by what is stored, not by whether the token could still be used.
            QVERIFY(awaitTask(AuthSession::hasValidSession()));
            return;
        }
        if (expected == AppLaunchDestination::landing) {
            QVERIFY(!active);
            QVERIFY(!values.contains(AuthSession::legacyAccessTokenKey));
            QVERIFY(!awaitTask(AuthSession::hasValidSession()));
            return;
        }
        QVERIFY(active);
        QCOMPARE(active->hashId, QStringLiteral("s-9"));
        QCOMPARE(values.value(AccountManager::accessKey(QStringLiteral("s-9"))), fresh);
        // The last profile request must carry the new token, which shows that the renewal was used
        // in this launch and not merely stored.
        QCOMPARE(m_server->requestsTo(kProfile).last().header("Authorization"), accepted);
    }

    // A seller and a buyer account; the seller, active, starts with an access token that
    // expired an hour ago, which the server refuses. The launch renews it through the one
    // refresh path before the probes decide: renewed, the seller's home; a refresh that
    // cannot be done (503, unreachable, silent) is no proof: the seller's home, every account
    // kept; only the refused refresh (401, or the API's own 400 "invalid_grant") ends the
    // session.
    void aLaunchWithAnExpiredTokenRenewsItBeforeDeciding_data() {
        QTest::addColumn<QString>("refresh"); // "fresh", "503", "unreachable", "silent", "refused", "invalid_grant"
        QTest::addColumn<AppLaunchDestination>("expected");
        QTest::newRow("refresh answers") << QStringLiteral("fresh") << AppLaunchDestination::sellerHome;
        QTest::newRow("refresh 503") << QStringLiteral("503") << AppLaunchDestination::sellerHome;
        QTest::newRow("refresh unreachable") << QStringLiteral("unreachable") << AppLaunchDestination::sellerHome;
        QTest::newRow("refresh times out") << QStringLiteral("silent") << AppLaunchDestination::sellerHome;
        QTest::newRow("refresh refused") << QStringLiteral("refused") << AppLaunchDestination::landing;
        QTest::newRow("refresh invalid_grant") << QStringLiteral("invalid_grant") << AppLaunchDestination::landing;
    }
    void aLaunchWithAnExpiredTokenRenewsItBeforeDeciding() {
        QFETCH(QString, refresh);
        QFETCH(AppLaunchDestination, expected);
        // The order matters: the account signed in last becomes the active one, so the buyer comes
        // first and the seller is the one being launched.
        signIn(QStringLiteral("b-2"), QStringLiteral("buyer"));
        signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        const QString expired = accessTokenExpiringAt(m_clock->nowUtc().addSecs(-3600), QStringLiteral("old"));
        const QString fresh = accessTokenExpiringAt(m_clock->nowUtc().addSecs(3600), QStringLiteral("new"));
        // Replaces the seller's access token from signIn with the expired one. The buyer's tokens
        // stay as they were, so the checks below can show what happens to the other account.
        awaitTask(appLaunchManager().saveTokens(QStringLiteral("s-1"), expired, QStringLiteral("refresh-s-1")));
        const QByteArray accepted = "Bearer " + fresh.toUtf8();
        m_server->on("GET", kProfile, [accepted](const RecordedRequest &r) {
            if (r.header("Authorization") == accepted) return responseFor(Answer::profileOk);
            return responseFor(Answer::status401);
        });
        // With the old token both probes would answer 401, which is normally proof of an ended
        // session. The 503, unreachable and silent rows therefore show that a renewal that could
        // not be done outweighs those refusals.
        m_server->on("GET", kLinked, [accepted](const RecordedRequest &r) {
            return r.header("Authorization") == accepted ? responseFor(Answer::ok200) : responseFor(Answer::status401);
        });
        answerRefresh(refresh, fresh);
        ProviderContainer container;
        const QString base = m_server->baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });

        // The task is kept instead of awaited at once, because the silent row has to move the
        // clock while the launch is waiting. The launch works through a pointer to the container,
        // which must outlive it.
        auto launch = ::resolveAppLaunch(&container);
        if (refresh == QLatin1String("silent")) {
            // The clock may move only once the refresh has reached the server. A jump made earlier
            // would pass before the request's time limit had started, and the launch would go on
            // waiting.
            QVERIFY(processEventsUntil([&] { return m_server->countOf(kRefresh) == 1; }));
            m_clock->advance(16s);
        }
        // The task is handed over by move, since a QCoro task cannot be copied. After this line
        // the variable must not be used again.
        QCOMPARE(awaitTask(std::move(launch)), expected);

        QVERIFY(m_server->countOf(kRefresh) > 0);
        const bool kept = expected != AppLaunchDestination::landing;
        // A refused refresh of the seller signs out the buyer as well: the list goes from 2
        // accounts to 0, and the buyer's access token below goes with it.
        QCOMPARE(appLaunchManager().accounts().size(), kept ? 2 : 0);
        QCOMPARE(m_store->secrets.values.contains(AccountManager::refreshKey(QStringLiteral("s-1"))), kept);
        QCOMPARE(m_store->secrets.values.contains(AccountManager::accessKey(QStringLiteral("b-2"))), kept);
        if (kept) QCOMPARE(appLaunchManager().activeAccountId(), std::optional<QString>(QStringLiteral("s-1")));
        if (refresh == QLatin1String("fresh")) {
            QCOMPARE(m_server->requestsTo(kProfile).last().header("Authorization"), accepted);
            QCOMPARE(m_store->secrets.values.value(AccountManager::accessKey(QStringLiteral("s-1"))), fresh);
        }
    }

    void aSilentServerAtLaunchKeepsTheSessionAfter15Seconds() {
        signIn(QStringLiteral("s-1"), QStringLiteral("buyer"));
        m_server->on("GET", kProfile, ScriptedResponse::silence());
        ProviderContainer container;
        const QString base = m_server->baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        auto launch = ::resolveAppLaunch(&container);
        // Waits until the probe is on its way before time jumps, so that its limit is already
        // running and the jump can end it.
        QVERIFY(processEventsUntil([&] { return m_server->countOf(kProfile) == 1; }));
        m_clock->advance(16s); // the shared client alone would wait 30 s
        QCOMPARE(awaitTask(std::move(launch)), AppLaunchDestination::buyerHome);
        QCOMPARE(appLaunchManager().activeAccountId(), std::optional<QString>(QStringLiteral("s-1")));
    }

    void sessionCheckIsRememberedPerAccountFor90Seconds() {
        // The buyer is signed in last and so is the active account. The first checks are about
        // "b-2", as the bearer token below confirms.
        signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        signIn(QStringLiteral("b-2"), QStringLiteral("buyer"));
        answer(Answer::profileOk, Answer::ok200);
        const QUrl base = m_server->baseUrl();

        QVERIFY(awaitTask(SessionChecker::isSessionValid(base)));
        // An answer that is 89 seconds old is still used, so the request count stays at 1.
        m_clock->advance(89s);
        QVERIFY(awaitTask(SessionChecker::isSessionValid(base)));
        QCOMPARE(m_server->countOf(kProfile), 1);

        // The probe goes out on a client of its own: the bearer token, no device headers.
        const RecordedRequest probe = m_server->requestsTo(kProfile).first();
        QCOMPARE(probe.header("Authorization"), QByteArray("Bearer token-b-2"));
        QVERIFY(!probe.hasHeader("X-Device-ID"));

        // The buyer's remembered answer must not serve for the seller: after the switch the next
        // check sends a request with the seller's own token.
        awaitTask(appLaunchManager().switchTo(QStringLiteral("s-1")));
        QVERIFY(awaitTask(SessionChecker::isSessionValid(base)));
        QCOMPARE(m_server->countOf(kProfile), 2);
        QCOMPARE(m_server->requestsTo(kProfile).last().header("Authorization"), QByteArray("Bearer token-s-1"));

        // The seller's answer is now exactly 90 seconds old and is asked for again. Together with
        // the 89 seconds above this fixes the limit: an answer is used only while it is younger
        // than 90 seconds.
        m_clock->advance(90s);
        QVERIFY(awaitTask(SessionChecker::isSessionValid(base)));
        QCOMPARE(m_server->countOf(kProfile), 3);
    }

    void unconfirmedAndInvalidSessionsAreNotRemembered() {
        signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        const QUrl base = m_server->baseUrl();
        answer(Answer::status404, Answer::ok200);
        // An undecided result lets the session pass but is not stored, so two checks in a row lead
        // to two profile requests.
        QVERIFY(awaitTask(SessionChecker::isSessionValid(base)));
        QVERIFY(awaitTask(SessionChecker::isSessionValid(base)));
        QCOMPARE(m_server->countOf(kProfile), 2);

        m_server->clearRoutes();
        // Sets the request count back to zero. The 3 expected at the end are one confirmed check
        // and two refused ones.
        m_server->clearLog();
        answer(Answer::profileOk, Answer::ok200);
        QVERIFY(awaitTask(SessionChecker::isSessionValid(base)));
        m_server->clearRoutes();
        answer(Answer::status401, Answer::status401);
        // Goes past the 90 seconds of the confirmed answer. Without it the next check would be
        // served from memory and would never see the 401.
        m_clock->advance(91s);
        QVERIFY(!awaitTask(SessionChecker::isSessionValid(base)));
        // The proof of invalidity emptied the cache: at once the next check asks again.
        QVERIFY(!awaitTask(SessionChecker::isSessionValid(base)));
        QCOMPARE(m_server->countOf(kProfile), 3);
    }

    void markedSessionsPassWithoutARequest() {
        const QUrl base = m_server->baseUrl();
        QVERIFY(!awaitTask(SessionChecker::isSessionValid(base))); // no token: no request
        signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        // From here on the server would refuse the session, so a check that passes can only rest
        // on the mark.
        answer(Answer::status401, Answer::status401);
        SessionChecker::markValidAfterLogin(QStringLiteral("s-1"));
        QVERIFY(awaitTask(SessionChecker::isSessionValid(base)));
        signIn(QStringLiteral("b-2"), QStringLiteral("buyer"));
        // This form takes no id and marks whichever account is active, here the buyer, so it has
        // to follow the sign-in.
        awaitTask(SessionChecker::markValid());
        QVERIFY(awaitTask(SessionChecker::isSessionValid(base)));
        // Counts requests to every path, so neither a probe nor a token refresh may have been sent
        // for a marked session.
        QCOMPARE(m_server->requests().size(), 0);
        SessionChecker::reset();
        // With the marks gone the same account is checked against the server again, and the two
        // 401 answers end in a refusal.
        QVERIFY(!awaitTask(SessionChecker::isSessionValid(base)));
    }

    void theDeviceIsOnlineWhileAnyKindIsReported() {
        // A reported None does not outweigh another kind in the same list, so the whole list has
        // to be examined and not just its first entry.
        m_connectivity->set({ConnectivityKind::None, ConnectivityKind::Mobile});
        QVERIFY(awaitTask(isDeviceOnline()));
        // An empty report counts as offline, the same as having no connection.
        m_connectivity->set({});
        QVERIFY(!awaitTask(isDeviceOnline()));
    }

private:
    // How the server answers the token refresh: "fresh" gives `fresh`; "503", "unreachable"
    // (dropped) and "silent" cannot be done; "invalid_grant" (the API's 400) and anything else
    // (401) refuse it.
    void answerRefresh(const QString &refresh, const QString &fresh) {
        // The answer carries only a new access token. The refresh token already stored has to stay
        // in place, which the launch test checks for "s-1". Any text not named in the branches
        // below falls to the final 401, so a misspelt row would be tested as a refusal.
        if (refresh == QLatin1String("fresh"))
            m_server->on("POST", kRefresh,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), fresh}}));
        else if (refresh == QLatin1String("503"))
            m_server->injectFault(ServerFault::serviceUnavailable, "POST", kRefresh);
        else if (refresh == QLatin1String("unreachable"))
            m_server->on("POST", kRefresh, responseFor(Answer::drop));
        else if (refresh == QLatin1String("silent"))
            m_server->on("POST", kRefresh, ScriptedResponse::silence());
        else if (refresh == QLatin1String("invalid_grant"))
            m_server->on(
                "POST", kRefresh,
                ScriptedResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")}}, 400));
        else
            m_server->on("POST", kRefresh, responseFor(Answer::status401));
    }

    // Adds the account and gives it tokens made from its id: "s-1" gets "token-s-1" and
    // "refresh-s-1", so a request's bearer shows whose session it used. The account added last is
    // the active one, and tests with two accounts rely on that order.
    void signIn(const QString &hashId, const QString &role) {
        awaitTask(appLaunchManager().addAccount(QStringLiteral("a"), hashId, QString(), role));
        awaitTask(appLaunchManager().saveTokens(hashId, QStringLiteral("token-") + hashId,
                                                QStringLiteral("refresh-") + hashId));
    }
    // The probes' answers; a refresh, when asked, is refused.
    void answer(Answer profile, Answer linked) {
        // Sets all three paths together. A test that needs another answer to the refresh uses
        // answerRefresh with its own handlers instead of this method.
        m_server->on("GET", kProfile, responseFor(profile));
        m_server->on("GET", kLinked, responseFor(linked));
        m_server->on("POST", kRefresh, responseFor(Answer::status401));
    }
    // A client with nothing set but the server's address, for calling the session check directly
    // without a container. Each call makes a new one, and the server has to be listening already
    // for its address to be usable.
    std::shared_ptr<HttpClient> client() {
        HttpClient::Options options;
        options.baseUrl = m_server->baseUrl();
        return std::make_shared<HttpClient>(options);
    }

    // Created in init and released in cleanup in the reverse order, with the server going first
    // and the storage last.
    std::unique_ptr<AccountStoreFixture> m_store;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<FakeConnectivity> m_connectivity;
    std::unique_ptr<StandInServer> m_server;
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated meta-object code has to be
// included below, after the class. Without it the slots could not be found and run by name.
TESSARO_TEST(AppLaunchTest)
#include "app_launch_test.moc"
