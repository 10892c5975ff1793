/*
 * Drives the HTTP client through its token stage against a scripted local server and a clock moved
 * by hand, then checks what the server received, what the secret store holds and where the app
 * navigated. A typical test signs an account in, scripts the refresh route and a data route,
 * starts a call, settles it and counts the requests per route, since the counts tell a shared
 * refresh or a single repetition from extra traffic. The access token picks the path: one about to
 * expire is refreshed before the request leaves, while one with no readable expiry is sent and
 * refreshed after a 401. The last two tests use no server and check the expiry reader and the
 * inquiry path matcher from tables.
 */
#include "core/account/account_work.h"
#include "core/errors/error_texts.h"
#include "core/network/inquiry_request.h"
#include "network_fixture.h"
#include "support/test_registry.h"

#include <QTest>

using namespace nettest;
using namespace std::chrono_literals;

namespace {

// The account signed in by the tests that need one. The same value is part of its secret-store
// keys, so the assertions build accessKey and refreshKey from it.
const QString kHash = QStringLiteral("seller-1");

// A route that accepts only the given bearer token and answers 401 otherwise.
StandInServer::Handler acceptsOnly(const QString &token) {
    // The whole header value is built once and captured by value, because the handler runs long
    // after the token argument is gone.
    const QByteArray expected = "Bearer " + token.toUtf8();
    return [expected](const RecordedRequest &r) {
        if (r.header("Authorization") == expected)
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        // The refusal carries no "blocked" field, so what follows from it is the refresh path and
        // not the blocked-account sign-out.
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("expired")}}, 401);
    };
}

// Builds the answer of the refresh route. With an empty refresh argument the "refresh_token" field
// is left out altogether, which stands for a server that keeps the refresh token it was sent.
ScriptedResponse tokens(const QString &access, const QString &refresh = {}) {
    QJsonObject body{{QStringLiteral("access_token"), access}};
    if (!refresh.isEmpty()) body.insert(QStringLiteral("refresh_token"), refresh);
    return ScriptedResponse::json(body);
}

// Starts three reads of "/api/v1/data" at once; true when all of them succeed.
bool threeConcurrentReadsSucceed(NetworkFixture &f, HttpClient &dio) {
    // The three reads are started before settle waits for them, so they overlap. Awaiting them one
    // by one would let the first refresh finish before the second read began, and a count of one
    // refresh would then prove nothing about sharing.
    QList<CallOutcome> calls;
    for (int i = 0; i < 3; ++i) calls.append(start(dio.get(QStringLiteral("/api/v1/data"))));
    if (!f.settle(calls)) return false;
    for (const auto &c : calls)
        if (!c->value) return false;
    return true;
}

// Returns a copy of the account as it stands at the moment of the call, so a test has to ask again
// after a change. A signed-out account is still found here, with isLoggedIn false; nullopt means
// that the account is not in the list.
std::optional<LocalAccount> storedAccount(const QString &hash) {
    for (const auto &a : AccountManager::instance().accounts())
        if (a.hashId == hash) return a;
    return std::nullopt;
}

} // namespace

// The token stage against the stand-in server: attaching, refreshing ahead of expiry and
// after a 401, single flight, the repetition and the forced sign-out, and the exemptions.
class AuthInterceptorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Covers the refresh ahead of expiry. The stored token has 60 s left, which counts as
    // expiring, so the three reads have to wait for one shared refresh and then go out with the
    // fresh token.
    void anExpiringTokenIsRefreshedOnceForConcurrentRequests() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        // An hour of life keeps the new token clear of the expiring range; a short-lived one would
        // bring a second refresh and spoil the count below.
        const QString fresh = tokenExpiringAt(f.clock.now().addSecs(3600), QStringLiteral("fresh"));
        f.signIn(kHash, tokenExpiringAt(f.clock.now().addSecs(60)), QStringLiteral("r1"));
        f.server.on("POST", "/api/v1/auth/refresh", tokens(fresh, QStringLiteral("r2")));
        f.server.on("GET", "/api/v1/data", acceptsOnly(fresh));
        auto dio = f.dio();

        QVERIFY(threeConcurrentReadsSucceed(f, *dio));

        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/auth/refresh")), 1);
        // Exactly three means that no read left with the old token: the route would have answered
        // it with 401, and its repetition would have raised the count.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/data")), 3);
        const auto refresh = f.server.requestsTo(QStringLiteral("/api/v1/auth/refresh")).first();
        const QJsonObject body = refresh.json().toObject();
        // The refresh must carry the token stored at sign-in, together with the device fields
        // checked below.
        QCOMPARE(body.value(QStringLiteral("refresh_token")).toString(), QStringLiteral("r1"));
        QCOMPARE(body.value(QStringLiteral("platform")).toString(), QStringLiteral("windows"));
        QCOMPARE(body.value(QStringLiteral("app_version")).toString(), QStringLiteral("1.2.0"));
        QVERIFY(body.contains(QStringLiteral("os_version")) && body.contains(QStringLiteral("model")));
        // Checks the raw bytes, since the order of fields is lost once the body is parsed.
        // QJsonObject keeps its keys sorted, so a body serialized from one would open with
        // "app_version" instead.
        QVERIFY(refresh.body.startsWith("{\"refresh_token\":"));
        // The refresh call goes out without the expiring access token; it is identified by the
        // refresh token in its body.
        QVERIFY(!refresh.hasHeader("Authorization"));
        // Both halves of the new pair must be stored. Keeping "r1" after the server has handed out
        // "r2" would make the next refresh send a replaced token.
        QCOMPARE(f.store.secrets.values.value(AccountManager::accessKey(kHash)), fresh);
        QCOMPARE(f.store.secrets.values.value(AccountManager::refreshKey(kHash)), QStringLiteral("r2"));
    }

    // Covers the refresh after a refusal. "old-access" has no expiry to read, so nothing is
    // refreshed ahead: the three reads go out, get 401, share one refresh and are repeated.
    void concurrentUnauthorizedAnswersShareOneRefreshAndRepeatOnceEach() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.signIn(kHash, QStringLiteral("old-access"), QStringLiteral("r1"));
        f.server.on("POST", "/api/v1/auth/refresh", tokens(QStringLiteral("new-access"), QStringLiteral("r2")));
        f.server.on("GET", "/api/v1/data", acceptsOnly(QStringLiteral("new-access")));
        auto dio = f.dio();

        QVERIFY(threeConcurrentReadsSucceed(f, *dio));
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/auth/refresh")), 1);
        // Three refused reads plus three repetitions. A higher count would mean that some read was
        // repeated more than once.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/data")), 6);
        // Splits the six by token: three carried the new one, so the other three were the refused
        // first attempts.
        int repeated = 0;
        for (const auto &r : f.server.requestsTo(QStringLiteral("/api/v1/data")))
            if (r.header("Authorization") == "Bearer new-access") ++repeated;
        QCOMPARE(repeated, 3);
        QVERIFY(f.navigations.isEmpty());
    }

    // The refresh works but the new token is refused as well. One repetition is the limit; a
    // second 401 ends the session, which keeps a server that refuses everything from causing an
    // endless loop of refreshes.
    void aRepeatedUnauthorizedAnswerSignsTheAccountOut() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.signIn(kHash, QStringLiteral("old-access"), QStringLiteral("r1"));
        // Planted beside the account's own keys to show that a forced sign-out clears the
        // single-session access token too. Left behind, it could serve requests once no account is
        // active.
        f.store.secrets.values.insert(AuthInterceptor::singleSessionAccessKey, QStringLiteral("legacy"));
        f.server.on("POST", "/api/v1/auth/refresh", tokens(QStringLiteral("new-access"), QStringLiteral("r2")));
        // No token issued in this test matches, so both the first read and its repetition get 401.
        f.server.on("GET", "/api/v1/data", acceptsOnly(QStringLiteral("never")));
        auto dio = f.dio();

        const auto call = start(dio->get(QStringLiteral("/api/v1/data")));
        QVERIFY(f.settle({call}));
        const NetworkError error = failureOf(call);
        QCOMPARE(error.statusCode(), std::optional<int>(401));
        QCOMPARE(appMessageOf(error), ErrorTexts::authenticationFailed());
        // Two reads and one refresh: the original, the refresh, then the repetition, whose 401
        // starts no further refresh.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/data")), 2);
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/auth/refresh")), 1);

        // Signing out keeps the account in the list and only marks it as logged out, while its
        // secrets are removed and no account remains active.
        const auto account = storedAccount(kHash);
        QVERIFY(account);
        QVERIFY(!account->isLoggedIn);
        QCOMPARE(AccountManager::instance().activeAccountId(), std::nullopt);
        QVERIFY(!f.store.secrets.values.contains(AccountManager::accessKey(kHash)));
        QVERIFY(!f.store.secrets.values.contains(AccountManager::refreshKey(kHash)));
        QVERIFY(!f.store.secrets.values.contains(AuthInterceptor::singleSessionAccessKey));
        QCOMPARE(f.navigations, QStringList{QStringLiteral("/login")});
    }

    // A refresh the API refuses (or answers without an access token) ends the session; any
    // other failed refresh leaves it, and the request fails with its own 401, read as a
    // connection problem. A page that is
    // not the API's (a proxy's or a firewall's, in HTML) refuses nothing, whatever its status.
    void aFailedRefreshAfterA401_data() {
        // The refresh answer is described by status and body together, because neither settles the
        // outcome alone: 403 with a JSON object signs out, while 403 with an HTML page or an empty
        // body does not.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // HTML when it opens with "<"
        QTest::addColumn<bool>("signsOut");
        QTest::newRow("refresh answers 401") << 401 << QByteArray("{}") << true;
        QTest::newRow("refresh answers 403") << 403 << QByteArray("{}") << true;
        QTest::newRow("refresh answers 400 invalid_grant")
            << 400 << QByteArray("{\"error\":\"invalid_grant\"}") << true;
        QTest::newRow("refresh answers 404, the account is gone")
            << 404 << QByteArray("{\"detail\":\"user not found\"}") << true;
        QTest::newRow("a proxy's HTML 403 page")
            << 403 << QByteArray("<html><body><h1>403 Forbidden</h1></body></html>") << false;
        QTest::newRow("a proxy's HTML 400 page")
            << 400 << QByteArray("<html><body><h1>400 Bad Request</h1></body></html>") << false;
        QTest::newRow("403 without a body") << 403 << QByteArray() << false;
        QTest::newRow("refresh answers 429") << 429 << QByteArray("{\"detail\":\"slow down\"}") << false;
        QTest::newRow("refresh answers 408") << 408 << QByteArray("{\"detail\":\"timeout\"}") << false;
        // A 200 can end the session as well. A JSON object whose access token is missing or empty
        // counts as a refusal, whereas an array or a number in place of the text is treated as a
        // malformed answer and leaves the session alone.
        QTest::newRow("no access token") << 200 << QByteArray("{\"refresh_token\":\"r2\"}") << true;
        QTest::newRow("empty access token") << 200 << QByteArray("{\"access_token\":\"\"}") << true;
        QTest::newRow("server error") << 500 << QByteArray("{}") << false;
        QTest::newRow("not an object") << 200 << QByteArray("[1]") << false;
        QTest::newRow("access token not a text") << 200 << QByteArray("{\"access_token\":5}") << false;
    }
    // Runs once per row. Each run signs in, lets the read fail with 401, answers the refresh as
    // the row says and then compares the message, the navigation and the account state with
    // signsOut.
    void aFailedRefreshAfterA401() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, signsOut);
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.signIn(kHash, QStringLiteral("old-access"), QStringLiteral("r1"));
        // The content type follows the first byte of the body. An empty body is therefore sent as
        // JSON, so the "403 without a body" row turns on the missing body and not on an HTML type.
        const QByteArray type = body.startsWith('<') ? "text/html; charset=utf-8" : "application/json";
        f.server.on("POST", "/api/v1/auth/refresh", ScriptedResponse::text(body, status, type));
        f.server.on("GET", "/api/v1/data", acceptsOnly(QStringLiteral("never")));
        auto dio = f.dio();
        const auto call = start(dio->get(QStringLiteral("/api/v1/data")));
        QVERIFY(f.settle({call}));
        // The caller gets the read's own 401 whatever the refresh answered. In the 500 row, for
        // example, the error still shows 401.
        QCOMPARE(failureOf(call).statusCode(), std::optional<int>(401));
        // A session that was not refused is a connection to check, not a sign-in to make.
        QCOMPARE(appMessageOf(failureOf(call)),
                 signsOut ? ErrorTexts::authenticationFailed() : ErrorTexts::connection());
        // Without a new access token there is nothing to repeat the read with, so it reaches the
        // server once.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/data")), 1);
        QCOMPARE(f.navigations, signsOut ? QStringList{QStringLiteral("/login")} : QStringList());
        QCOMPARE(storedAccount(kHash)->isLoggedIn, !signsOut);
        QCOMPARE(AccountManager::instance().activeAccountId().has_value(), !signsOut);
    }

    // The write repeated after a refresh may have been carried out when its own answer is
    // lost: the caller hears that, not the first refusal, and the session stays.
    void aRepeatedWriteWhoseAnswerIsLostIsAnUnknownOutcome_data() {
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("closed before its answer") << false;
        QTest::newRow("timed out") << true;
    }
    // The first POST is refused with 401 and so was not carried out; the second carries the new
    // token and its answer goes missing. Reporting the first 401 would tell the user that nothing
    // happened, although the payment may have been recorded.
    void aRepeatedWriteWhoseAnswerIsLostIsAnUnknownOutcome() {
        QFETCH(bool, timesOut);
        NetworkFixture f;
        QVERIFY(f.serverListening);
        const QString path = QStringLiteral("/api/v1/sync/ledger/installments/payment");
        f.signIn(kHash, QStringLiteral("old-access"), QStringLiteral("r1"));
        f.server.on("POST", "/api/v1/auth/refresh", tokens(QStringLiteral("new-access"), QStringLiteral("r2")));
        const StandInServer::Handler accepts = acceptsOnly(QStringLiteral("new-access"));
        // Only the accepted answer is held back. The 401 to the first attempt comes at once, so
        // the refresh goes ahead, and the repetition then waits for 31 s, one second past the 30 s
        // deadline awaited below.
        f.server.on("POST", path, [accepts, timesOut](const RecordedRequest &r) {
            const ScriptedResponse answer = accepts(r);
            return timesOut && answer.status == 200 ? answer.after(31s) : answer;
        });
        if (!timesOut) {
            // Faults are used up in order, one request each: the first POST passes untouched and
            // gets its 401, the second is closed before its answer. Without the leading "none" the
            // first attempt would be cut off and no refresh would take place.
            f.server.injectFault(ServerFault::none, "POST", path, 1);
            f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", path, 1);
        }
        auto dio = f.dio();

        const auto call = start(dio->send("POST", path, {}, QByteArray("{\"amount_rials\":50000}")));
        if (timesOut) {
            // The clock may move only once the repetition has reached the server and its own 30 s
            // deadline is the next one due. Advancing earlier could expire the first attempt or
            // the refresh instead.
            QVERIFY(processEventsUntil(
                [&] { return f.server.countOf(path) == 2 && f.clock.nextDeadline() == f.clock.now().addSecs(30); }));
            f.clock.advance(30s);
        }
        QVERIFY(f.settle({call}));
        const NetworkError error = failureOf(call);
        // An unknown outcome has no response attached: the earlier 401 must not be handed on as if
        // it were the answer to the repetition.
        QVERIFY(error.outcomeUnknown());
        QVERIFY(!error.hasResponse());
        QCOMPARE(appMessageOf(error),
                 timesOut ? ErrorTexts::requestTimedOutOutcomeUnknown() : ErrorTexts::outcomeUnknown());
        // Two sends and no third: a write that may have been carried out is not sent again, since
        // that could record the payment twice.
        QCOMPARE(f.server.countOf(path), 2);
        QCOMPARE(f.server.requestsTo(path).last().header("Authorization"), QByteArray("Bearer new-access"));
        QVERIFY(storedAccount(kHash)->isLoggedIn);
        QVERIFY(f.navigations.isEmpty());
    }

    // Answers that would end the session on an ordinary request but must not here: inquiry paths,
    // requests marked skipAuthLogout, and a 403 whose "blocked" is the text "true" and not the
    // boolean.
    void exemptRequestsKeepTheSession_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("skipAuthLogout");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("credit lookup 401, any case")
            << QStringLiteral("/API/v1/Credit/Lookup/abc") << false << 401 << QByteArray("{}");
        QTest::newRow("shahkar 403 blocked")
            << QStringLiteral("/api/v1/users/identity/shahkar") << false << 403 << QByteArray("{\"blocked\":true}");
        QTest::newRow("skip_auth_logout 401")
            << QStringLiteral("/api/v1/users/profile") << true << 401 << QByteArray("{}");
        QTest::newRow("skip_auth_logout 403 blocked")
            << QStringLiteral("/api/v1/users/profile") << true << 403 << QByteArray("{\"blocked\":true}");
        QTest::newRow("403 without blocked")
            << QStringLiteral("/api/v1/users/profile") << false << 403 << QByteArray("{\"blocked\":\"true\"}");
    }
    // The stored token has 60 s left, so each row also shows whether a refresh runs ahead of the
    // request. Inquiry paths skip it and go out with the old token; the other rows, marked ones
    // included, expect one refresh and the new token.
    void exemptRequestsKeepTheSession() {
        QFETCH(QString, path);
        QFETCH(bool, skipAuthLogout);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        NetworkFixture f;
        QVERIFY(f.serverListening);
        // Expiring, yet inquiry paths and marked requests never refresh it.
        const QString token = tokenExpiringAt(f.clock.now().addSecs(60));
        f.signIn(kHash, token, QStringLiteral("r1"));
        f.server.on("POST", "/api/v1/auth/refresh", tokens(QStringLiteral("new-access")));
        // The wildcard gives the row's answer to whichever GET path is requested, so the path
        // matters only to the client.
        f.server.on("GET", QStringLiteral("/*"), ScriptedResponse::text(body, status, "application/json"));
        auto dio = f.dio();

        RequestOptions request;
        request.path = path;
        if (skipAuthLogout) request.extra.insert(RequestExtras::skipAuthLogout, true);
        const auto call = start(dio->fetch(request));
        QVERIFY(f.settle({call}));
        QCOMPARE(failureOf(call).statusCode(), std::optional<int>(status));
        const auto requests = f.server.requests();
        const bool inquiry = isInquiryApiPath(path);
        // In the marked 401 row the single refresh is the one ahead of expiry. The 401 that
        // follows adds neither a refresh nor a sign-out.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/auth/refresh")), inquiry ? 0 : 1);
        QCOMPARE(requests.last().header("Authorization"),
                 "Bearer " + (inquiry ? token : QStringLiteral("new-access")).toUtf8());
        QVERIFY(f.navigations.isEmpty());
        QVERIFY(storedAccount(kHash)->isLoggedIn);
    }

    // Counterpart of the exempt rows: on an ordinary path, a 403 with "blocked" as the boolean
    // true signs the account out directly, with no refresh route scripted.
    void aBlockedAnswerSignsOut() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.signIn(kHash, QStringLiteral("access"), QStringLiteral("r1"));
        f.server.on("GET", "/api/v1/data", ScriptedResponse::json(QJsonObject{{QStringLiteral("blocked"), true}}, 403));
        auto dio = f.dio();
        const auto call = start(dio->get(QStringLiteral("/api/v1/data")));
        QVERIFY(f.settle({call}));
        QCOMPARE(failureOf(call).statusCode(), std::optional<int>(403));
        QCOMPARE(f.navigations, QStringList{QStringLiteral("/login")});
        QVERIFY(!storedAccount(kHash)->isLoggedIn);
    }

    // No account is signed in here, so the token stage has to fall back to the single-session
    // keys, both for reading the pair and for storing the result.
    void withoutAnActiveAccountTheSingleSessionKeysServe() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        const QString fresh = tokenExpiringAt(f.clock.now().addSecs(3600), QStringLiteral("fresh"));
        // With 30 s left the token is refreshed before the read, which the data route confirms by
        // accepting nothing but the fresh one.
        f.store.secrets.values.insert(AuthInterceptor::singleSessionAccessKey,
                                      tokenExpiringAt(f.clock.now().addSecs(30)));
        f.store.secrets.values.insert(AuthInterceptor::singleSessionRefreshKey, QStringLiteral("single-r1"));
        f.server.on("POST", "/api/v1/auth/refresh", tokens(fresh));
        f.server.on("GET", "/api/v1/data", acceptsOnly(fresh));
        auto dio = f.dio();
        awaitTask(dio->get(QStringLiteral("/api/v1/data")));
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/auth/refresh"))
                     .first()
                     .json()
                     .toObject()
                     .value(QStringLiteral("refresh_token")),
                 QJsonValue(QStringLiteral("single-r1")));
        QCOMPARE(f.store.secrets.values.value(AuthInterceptor::singleSessionAccessKey), fresh);
        // No refresh token came back: the one sent is kept.
        QCOMPARE(f.store.secrets.values.value(AuthInterceptor::singleSessionRefreshKey), QStringLiteral("single-r1"));
    }

    // A refresh token kept by the server may be sent again, but only for a token that
    // still needs it: success always means a fresh access token is stored.
    void aKeptRefreshTokenIsSentAgainOnlyWhenTheAccessTokenExpires() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.signIn(kHash, tokenExpiringAt(f.clock.now().addSecs(60)), QStringLiteral("r1"));
        int issued = 0;
        ManualClock *clock = &f.clock;
        // Each refresh issues a token that lives for an hour from the clock's current time, and
        // omits the refresh token so that "r1" stays in use. The running number makes the tokens
        // differ, so a stale one would show.
        f.server.on("POST", "/api/v1/auth/refresh", [&issued, clock](const RecordedRequest &) {
            ++issued;
            return tokens(tokenExpiringAt(clock->now().addSecs(3600), QStringLiteral("t%1").arg(issued)));
        });
        f.server.on("GET", "/api/v1/data", ScriptedResponse::json(QJsonObject{}));
        auto dio = f.dio();
        awaitTask(dio->get(QStringLiteral("/api/v1/data")));
        awaitTask(dio->get(QStringLiteral("/api/v1/data")));
        // The first read refreshed the 60 s token; the second found an hour left and sent it as it
        // was.
        QCOMPARE(issued, 1);

        // 3600 s less 3560 s leaves 40 s, back in the expiring range, so the third read has to
        // refresh once more.
        f.clock.advance(3560s);
        awaitTask(dio->get(QStringLiteral("/api/v1/data")));
        QCOMPARE(issued, 2);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/auth/refresh"))
                     .last()
                     .json()
                     .toObject()
                     .value(QStringLiteral("refresh_token")),
                 QJsonValue(QStringLiteral("r1")));
        // Compares the header with the store, which shows that the token sent is the one saved by
        // the second refresh.
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/data")).last().header("Authorization"),
                 "Bearer " + f.store.secrets.values.value(AccountManager::accessKey(kHash)).toUtf8());
    }

    // A server that keeps its refresh token and refuses an access token before it reads as
    // expiring (no "exp" here): each refusal is answered by a refresh that asks the server
    // with the kept refresh token, never by taking the last refresh for done; the account
    // stays signed in while that refresh token is good.
    void aKeptRefreshTokenIsAskedAgainAfterEachRefusal() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.signIn(kHash, QStringLiteral("a0"), QStringLiteral("r1"));
        QString valid = QStringLiteral("none");
        int issued = 0;
        // The route insists on "r1", so a refresh sent with anything else fails. Each accepted one
        // makes a new access token valid and drops the one before it: a1, then a2.
        f.server.on("POST", "/api/v1/auth/refresh", [&valid, &issued](const RecordedRequest &r) {
            if (r.json().toObject().value(QStringLiteral("refresh_token")) != QJsonValue(QStringLiteral("r1")))
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("bad")}}, 401);
            valid = QStringLiteral("a%1").arg(++issued);
            return tokens(valid);
        });
        f.server.on("GET", "/api/v1/data", [&valid](const RecordedRequest &r) {
            if (r.header("Authorization") == "Bearer " + valid.toUtf8())
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("expired")}}, 401);
        });
        auto dio = f.dio();
        // Round 1 sends a0, is refused and obtains a1. Round 2 sends a1, which is no longer valid,
        // and has to obtain a2. Treating the refresh of round 1 as still good would repeat a1 and
        // fail the second round.
        for (int round = 1; round <= 2; ++round) {
            valid = QStringLiteral("none"); // the server lets the last access token go
            const auto call = start(dio->get(QStringLiteral("/api/v1/data")));
            QVERIFY(f.settle({call}));
            QVERIFY2(call->value.has_value(), qPrintable(QStringLiteral("round %1").arg(round)));
            QCOMPARE(issued, round);
        }
        QCOMPARE(f.store.secrets.values.value(AccountManager::accessKey(kHash)), QStringLiteral("a2"));
        QCOMPARE(f.store.secrets.values.value(AccountManager::refreshKey(kHash)), QStringLiteral("r1"));
        QVERIFY(storedAccount(kHash)->isLoggedIn);
        QVERIFY(f.navigations.isEmpty());
    }

    // The first refresh returns a token with 45 s left, which still counts as expiring, so a
    // second refresh follows before the read is sent.
    void aRefreshThatLeavesTheTokenExpiringIsTriedOnceMore() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.signIn(kHash, tokenExpiringAt(f.clock.now().addSecs(60)), QStringLiteral("r1"));
        const QString stillExpiring = tokenExpiringAt(f.clock.now().addSecs(45), QStringLiteral("short"));
        const QString fresh = tokenExpiringAt(f.clock.now().addSecs(3600), QStringLiteral("fresh"));
        // Queued answers are served in order, which lets the two refreshes differ: first the short
        // token with "r2", then the long one with "r3".
        f.server.enqueue("POST", "/api/v1/auth/refresh", tokens(stillExpiring, QStringLiteral("r2")));
        f.server.enqueue("POST", "/api/v1/auth/refresh", tokens(fresh, QStringLiteral("r3")));
        f.server.on("GET", "/api/v1/data", acceptsOnly(fresh));
        auto dio = f.dio();
        awaitTask(dio->get(QStringLiteral("/api/v1/data")));
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/auth/refresh")), 2);
        // The second refresh must send "r2", so the pair from the first one has to be in use
        // before the second starts, even though its access token was of little worth.
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/auth/refresh"))
                     .last()
                     .json()
                     .toObject()
                     .value(QStringLiteral("refresh_token")),
                 QJsonValue(QStringLiteral("r2")));
    }

    // Account A's refresh that ends after the switch to B stores A's new tokens under A,
    // leaves B's alone, and neither repeats A's request nor signs anybody out.
    void aRefreshEndingAfterASwitchStaysWithItsAccount() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        const QString other = QStringLiteral("seller-2");
        f.signIn(kHash, QStringLiteral("old-a"), QStringLiteral("ra1"));
        // The one-second delay holds the refresh open on the manual clock, which leaves room to
        // switch accounts while it is in flight.
        f.server.on("POST", "/api/v1/auth/refresh", tokens(QStringLiteral("new-a"), QStringLiteral("ra2")).after(1s));
        f.server.on("GET", "/api/v1/data", acceptsOnly(QStringLiteral("new-a")));
        auto dio = f.dio();
        // Adds the second account with its own token pair but leaves the first one active, so the
        // read below still belongs to the first.
        awaitTask(AccountManager::instance().storeLinkedSession(QStringLiteral("acc-b"), QStringLiteral("دوم"), other,
                                                                QStringLiteral("rb1"), QStringLiteral("seller")));

        const auto call = start(dio->get(QStringLiteral("/api/v1/data")));
        // The switch has to come after the refresh has reached the server. Done earlier, it would
        // meet the read before or during its first attempt, which is a different case.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(QStringLiteral("/api/v1/auth/refresh")) == 1; }));
        awaitTask(AccountManager::instance().switchTo(other));
        f.clock.advance(1s);
        QVERIFY(f.settle({call}));

        // The read ends with its first 401 and is not repeated, though "new-a" would have been
        // accepted: its account is no longer the active one.
        QCOMPARE(failureOf(call).statusCode(), std::optional<int>(401));
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/data")), 1);
        const auto &secrets = f.store.secrets.values;
        // The tokens go under the account that asked for them. Stored under whichever account is
        // active at the end, they would overwrite "acc-b" and "rb1" with another account's
        // session.
        QCOMPARE(secrets.value(AccountManager::accessKey(kHash)), QStringLiteral("new-a"));
        QCOMPARE(secrets.value(AccountManager::refreshKey(kHash)), QStringLiteral("ra2"));
        QCOMPARE(secrets.value(AccountManager::accessKey(other)), QStringLiteral("acc-b"));
        QCOMPARE(secrets.value(AccountManager::refreshKey(other)), QStringLiteral("rb1"));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(other));
        QVERIFY(storedAccount(other)->isLoggedIn);
        QVERIFY(storedAccount(kHash)->isLoggedIn);
        QVERIFY(f.navigations.isEmpty());
    }

    // A request made while A is active belongs to A. When B becomes active while it still
    // waits on the secure store (for the device id ahead of the token stage, or for A's
    // token inside it), it never leaves, with either account's token.
    void aRequestOfAnAccountNoLongerActiveIsNotSent_data() {
        QTest::addColumn<int>("heldReads"); // secure-store reads answered before the one held
        QTest::newRow("before the token stage") << 0;
        QTest::newRow("reading the token") << 1;
    }
    // Holds a secure-store read open, switches accounts and then lets the read finish. The request
    // must notice that its account has changed and end as cancelled without reaching the server.
    void aRequestOfAnAccountNoLongerActiveIsNotSent() {
        QFETCH(int, heldReads);
        NetworkFixture f;
        QVERIFY(f.serverListening);
        const QString other = QStringLiteral("seller-2");
        f.signIn(kHash, QStringLiteral("acc-a"), QStringLiteral("ra1"));
        f.server.on("GET", "/api/v1/data", ScriptedResponse::json(QJsonObject{}));
        auto dio = f.dio();
        awaitTask(AccountManager::instance().storeLinkedSession(QStringLiteral("acc-b"), QStringLiteral("دوم"), other,
                                                                QStringLiteral("rb1"), QStringLiteral("seller")));
        // Fetching the device id beforehand moves the held read one step on: the request no longer
        // waits for the id, so the read that hangs is the one for the token.
        if (heldReads > 0) awaitTask(DeviceId::get(kAppSecureStorage())); // the device id is known
        f.store.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
        // Counted after the setup, so that the wait below reacts to a read made by the request
        // itself.
        const int readsBefore = f.store.secrets.reads;

        const auto call = start(dio->get(QStringLiteral("/api/v1/data")));
        QVERIFY(processEventsUntil([&] { return f.store.secrets.reads > readsBefore; }));
        awaitTask(AccountManager::instance().switchTo(other));
        // Released only after the switch, so the request resumes with the other account already
        // active.
        f.store.secrets.release();
        QVERIFY(f.settle({call}));

        QCOMPARE(failureOf(call).kind(), NetworkError::Kind::cancel);
        // Zero rather than one: the check comes before sending, so neither account's token goes
        // out with this request.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/data")), 0);
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(other));
        QVERIFY(storedAccount(kHash)->isLoggedIn);
        QVERIFY(storedAccount(other)->isLoggedIn);
        QVERIFY(f.navigations.isEmpty());
    }

    // A request made through a piece of work's client carries the work's account, whichever
    // is active when it is made: it goes with that account's token while the account is
    // active, and is not sent at all once another one is.
    void aWorksRequestCarriesItsOwnAccount_data() {
        QTest::addColumn<bool>("switchedFirst");
        QTest::newRow("its account active") << false;
        QTest::newRow("another account active") << true;
    }
    void aWorksRequestCarriesItsOwnAccount() {
        QFETCH(bool, switchedFirst);
        NetworkFixture f;
        QVERIFY(f.serverListening);
        const QString other = QStringLiteral("seller-2");
        f.signIn(kHash, QStringLiteral("acc-a"), QStringLiteral("ra1"));
        f.server.on("GET", "/api/v1/data", ScriptedResponse::json(QJsonObject{}));
        auto dio = f.dio();
        awaitTask(AccountManager::instance().storeLinkedSession(QStringLiteral("acc-b"), QStringLiteral("دوم"), other,
                                                                QStringLiteral("rb1"), QStringLiteral("seller")));
        // The work takes the account active at this point, so it has to begin before the optional
        // switch below.
        const AccountWork work = awaitTask(AccountWork::begin());
        QCOMPARE(work.account(), kHash);
        if (switchedFirst) awaitTask(AccountManager::instance().switchTo(other));
        QCOMPARE(work.isCurrent(), !switchedFirst);

        // The call is made after the switch, when a plain call on the shared client would belong
        // to the other account. The client obtained from the work ties it to the first one
        // instead.
        const auto call = start(work.client(dio)->get(QStringLiteral("/api/v1/data")));
        QVERIFY(f.settle({call}));
        if (switchedFirst) {
            QCOMPARE(failureOf(call).kind(), NetworkError::Kind::cancel);
            QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/data")), 0);
            // Code that makes no request can find out about the switch through ensureCurrent,
            // which throws where the client would cancel.
            QVERIFY_THROWS_EXCEPTION(AccountChangedError, work.ensureCurrent());
        } else {
            QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/data")).first().header("Authorization"),
                     QByteArray("Bearer acc-a"));
        }
        // Holds for both rows: a cancelled request must leave the count of running calls just as a
        // finished one does.
        QCOMPARE(dio->callsInFlight(), 0);
    }

    // A token whose expiry cannot be read counts as not expiring, so it is sent as it is and the
    // server's answer decides. Treating it as expiring would force a refresh ahead of requests
    // that use opaque tokens.
    void expiryIsReadFromThePayload_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("expiresSoon");
        const QDateTime now = QDateTime(QDate(2024, 3, 20), QTime(10, 0));
        QTest::newRow("60 s ahead") << tokenExpiringAt(now.addSecs(60)) << true;
        QTest::newRow("already past") << tokenExpiringAt(now.addSecs(-10)) << true;
        QTest::newRow("two hours ahead") << tokenExpiringAt(now.addSecs(7200)) << false;
        QTest::newRow("no exp") << QStringLiteral("a.eyJzdWIiOiJ4In0.s") << false;
        QTest::newRow("exp as text") << QStringLiteral("a.eyJleHAiOiIxIn0.s") << false;
        QTest::newRow("undecodable payload") << QStringLiteral("a.%%%.s") << false;
        QTest::newRow("one part") << QStringLiteral("opaque") << false;
    }
    void expiryIsReadFromThePayload() {
        QFETCH(QString, token);
        QFETCH(bool, expiresSoon);
        // The check takes no time argument, so the manual clock must exist while it runs, set to
        // the same moment the rows are built from. Measured against the real time, the "two hours
        // ahead" token would long be past.
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
        QCOMPARE(AuthInterceptor::accessTokenExpiresSoon(token), expiresSoon);
    }

    // Matching ignores case, and the report path needs something after its slash:
    // "/credit/report/12" is an inquiry, "/credit/report" is not. Sharing the "/credit/" prefix is
    // not enough either, as the score row shows.
    void inquiryPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inquiry");
        QTest::newRow("lookup") << QStringLiteral("/api/v1/credit/lookup/x") << true;
        QTest::newRow("advanced") << QStringLiteral("/api/v1/credit/advanced-inquiry") << true;
        QTest::newRow("report") << QStringLiteral("/api/v1/credit/report/12") << true;
        QTest::newRow("report data without slash") << QStringLiteral("/api/v1/credit/report") << false;
        QTest::newRow("identity inquiry") << QStringLiteral("/api/v1/auth/identity/inquiry") << true;
        QTest::newRow("shahkar capitals") << QStringLiteral("/API/V1/USERS/IDENTITY/SHAHKAR") << true;
        QTest::newRow("score") << QStringLiteral("/api/v1/credit/score") << false;
    }
    void inquiryPaths() {
        QFETCH(QString, path);
        QFETCH(bool, inquiry);
        QCOMPARE(isInquiryApiPath(path), inquiry);
    }
};

// Enters the class in the test registry. The moc output is included below because a class with
// Q_OBJECT defined in a .cpp file needs its generated code in the same translation unit.
TESSARO_TEST(AuthInterceptorTest)
#include "auth_interceptor_test.moc"
