/*
 * Drives the shared client against a local scripted server and judges it mainly by what that
 * server recorded, not only by what the caller got back. Each test builds its own NetworkFixture,
 * checks that its server listens, scripts the routes and only then takes the client from f.dio().
 * Calls meant to succeed go through awaitTask; calls meant to fail are begun with start, run to
 * their end by f.settle and opened with failureOf. Tests about origins add a second StandInServer,
 * whose log shows whether anything reached it. Sign-in, secret store, connectivity and clock
 * belong to the fixture, so a test can change them while the client is in use.
 */
#include "core/errors/error_texts.h"
#include "core/exceptions/app_exceptions.h"
#include "network_fixture.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>

using namespace nettest;
using namespace std::chrono_literals;

// The shared client's request stages as the server sees them: headers, the bearer token
// only for the API origin, the connectivity gate for writes, redirects and the device id.
class DioClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sends the same call twice, so that a value that must stay (the device id) can be told from
    // one that must change (the request id).
    void everyRequestCarriesTheSecurityHeadersAndTheBearer() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.signIn(QStringLiteral("seller-1"), QStringLiteral("opaque-access"), QStringLiteral("r1"));
        f.server.on("GET", "/api/v1/ping", ScriptedResponse::json(QJsonObject{}));
        auto dio = f.dio();
        QVERIFY(awaitTask(dio->get(QStringLiteral("/api/v1/ping"))).data.isObject());
        awaitTask(dio->get(QStringLiteral("/api/v1/ping")));

        // QCOMPARE leaves the function when it fails, so requests[0] and requests[1] below are
        // reached only with both entries present.
        const auto requests = f.server.requestsTo(QStringLiteral("/api/v1/ping"));
        QCOMPARE(requests.size(), 2);
        // Read from the store after the calls, so the header is held against what was really kept
        // there. The emptiness check comes first because an empty id could otherwise match an
        // empty header.
        const QString storedId = f.store.secrets.values.value(DeviceId::kStorageKey);
        QVERIFY(!storedId.isEmpty());
        // Anchored at both ends: "00ff00ff00ff00ff" matches, while upper-case digits, a dashed
        // UUID or a seventeenth digit do not.
        const QRegularExpression sixteenHex(QStringLiteral("^[0-9a-f]{16}$"));
        for (const auto &r : requests) {
            QCOMPARE(r.header("X-Device-ID"), storedId.toUtf8());
            QVERIFY2(sixteenHex.match(QString::fromLatin1(r.header("X-Request-ID"))).hasMatch(),
                     r.header("X-Request-ID"));
            QCOMPARE(r.header("X-App-Version"), QByteArray("1.2.0"));
            QCOMPARE(r.header("X-Platform"), QByteArray("windows"));
            QCOMPARE(r.header("Accept-Language"), QByteArray("fa"));
            QCOMPARE(r.header("Accept"), QByteArray("application/json"));
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer opaque-access"));
        }
        QVERIFY(requests[0].header("X-Request-ID") != requests[1].header("X-Request-ID"));
    }

    // Calls an absolute address on a second server. The seller is signed in first, so a missing
    // bearer comes from the foreign origin and not from the lack of a session.
    void anotherOriginGetsNeitherBearerNorDeviceHeaders() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        StandInServer other;
        QVERIFY(other.listen());
        other.on("GET", "/file", ScriptedResponse::text("x"));
        f.signIn(QStringLiteral("seller-1"), QStringLiteral("opaque-access"), QStringLiteral("r1"));
        auto dio = f.dio();
        awaitTask(dio->get(other.url(QStringLiteral("/file")).toString()));

        const auto request = other.requestsTo(QStringLiteral("/file")).first();
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("X-Device-ID"));
        QVERIFY(!request.hasHeader("X-Request-ID"));
    }

    // Two redirects with opposite ends: the one to another server comes back to the caller as a
    // failed 302, the one within the API is followed and still carries the bearer.
    void redirectsStayOnTheApiOrigin() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        StandInServer other;
        QVERIFY(other.listen());
        // Answers whatever the method, so a redirect that was wrongly followed would succeed and
        // show in the request count below.
        other.on("*", "/steal", ScriptedResponse::json(QJsonObject{}));
        f.signIn(QStringLiteral("seller-1"), QStringLiteral("opaque-access"), QStringLiteral("r1"));
        f.server.on(
            "GET", "/api/v1/away",
            ScriptedResponse::empty(302).withHeader("Location", other.url(QStringLiteral("/steal")).toEncoded()));
        // A Location without scheme or host is resolved against the address of the request, so it
        // stays on the API origin.
        f.server.on("GET", "/api/v1/old", ScriptedResponse::empty(302).withHeader("Location", "/api/v1/new"));
        f.server.on("GET", "/api/v1/new", ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}}));
        auto dio = f.dio();

        const auto away = start(dio->get(QStringLiteral("/api/v1/away")));
        QVERIFY(f.settle({away}));
        QCOMPARE(failureOf(away).statusCode(), std::optional<int>(302));
        QCOMPARE(other.requests().size(), 0);

        const HttpResponse moved = awaitTask(dio->get(QStringLiteral("/api/v1/old")));
        QCOMPARE(moved.data.toObject().value(QStringLiteral("ok")), QJsonValue(true));
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/new")).first().header("Authorization"),
                 QByteArray("Bearer opaque-access"));
    }

    // A write the API moves with 307 or 308 did nothing where it was sent: it goes, body and
    // all, to the new address on the same server, once; a second move is the answer. Another
    // server never gets it.
    void aWriteMovedOnTheApiOriginGoesToItsNewAddressOnce_data() {
        // Qt Test runs the function of the same name without _data once for each row. The movedTo
        // column picks the layout of the servers.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("movedTo");
        QTest::newRow("POST 307") << QByteArray("POST") << 307 << QStringLiteral("this server");
        QTest::newRow("POST 308") << QByteArray("POST") << 308 << QStringLiteral("this server");
        QTest::newRow("PUT 307") << QByteArray("PUT") << 307 << QStringLiteral("this server");
        QTest::newRow("PUT 308") << QByteArray("PUT") << 308 << QStringLiteral("this server");
        QTest::newRow("POST 307, moved again") << QByteArray("POST") << 307 << QStringLiteral("moved again");
        QTest::newRow("POST 307 to another server") << QByteArray("POST") << 307 << QStringLiteral("another server");
        QTest::newRow("PUT 308 to another server") << QByteArray("PUT") << 308 << QStringLiteral("another server");
    }
    void aWriteMovedOnTheApiOriginGoesToItsNewAddressOnce() {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QString, movedTo);
        NetworkFixture f;
        QVERIFY(f.serverListening);
        StandInServer other;
        QVERIFY(other.listen());
        other.on("*", "/api/v1/payments", ScriptedResponse::json(QJsonObject{}, 201));
        f.signIn(QStringLiteral("seller-1"), QStringLiteral("opaque-access"), QStringLiteral("r1"));
        // These words must equal those in the rows exactly; a misspelt one would quietly run as
        // the plain same-server case.
        const bool elsewhere = movedTo == QLatin1String("another server");
        const bool again = movedTo == QLatin1String("moved again");
        // The other server needs an absolute address; on the same server a bare path is given, so
        // both forms of Location are covered.
        const QByteArray target =
            elsewhere ? other.url(QStringLiteral("/api/v1/payments")).toEncoded() : QByteArray("/api/v1/payments");
        f.server.on(method, "/api/v1/old-payments", ScriptedResponse::empty(status).withHeader("Location", target));
        // In the "moved again" row this second address answers with the same status once more.
        // Otherwise it returns id 7, which tells its 201 from the empty objects scripted on the
        // other routes.
        f.server.on(method, "/api/v1/payments",
                    again ? ScriptedResponse::empty(status).withHeader("Location", "/api/v1/new-payments")
                          : ScriptedResponse::json(QJsonObject{{QStringLiteral("id"), 7}}, 201));
        // Scripted to succeed, so that a second hop, if it were taken, would be counted instead of
        // being lost.
        f.server.on("*", "/api/v1/new-payments", ScriptedResponse::json(QJsonObject{}, 201));
        auto dio = f.dio();
        const QByteArray body("{\"amount_rials\":50000}");

        const auto call = start(dio->send(method, QStringLiteral("/api/v1/old-payments"), {}, body));
        QVERIFY(f.settle({call}));
        // Expected counts for old, moved and new address: 1, 1, 0 on this server and when moved
        // again, 1, 0, 0 for another server. In the "moved again" row the second 307 ends the
        // call.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/old-payments")), 1);
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/payments")), elsewhere ? 0 : 1);
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/new-payments")), 0);
        QCOMPARE(other.requests().size(), 0);
        if (elsewhere || again) {
            // The server's whole answer: nothing was done.
            const NetworkError answer = failureOf(call);
            QCOMPARE(answer.statusCode(), std::optional<int>(status));
            QVERIFY(!answer.outcomeUnknown());
            return;
        }
        QVERIFY2(call->value, qPrintable(failureOf(call).message()));
        QCOMPARE(call->value->data.toObject().value(QStringLiteral("id")), QJsonValue(7));
        const RecordedRequest moved = f.server.requestsTo(QStringLiteral("/api/v1/payments")).first();
        // 307 and 308 keep the method and body, unlike a 303, which turns the request into a GET;
        // a write that arrived as a GET or without its body would be a different request.
        QCOMPARE(moved.method, method);
        QCOMPARE(moved.body, body);
        QCOMPARE(moved.header("Authorization"), QByteArray("Bearer opaque-access"));
    }

    void offlineWritesAreRefusedUntranslatedWhileReadsGo_data() {
        // The mixed spellings show that a write is recognised whatever the case of its method:
        // "post" and "Put" are held back just as "POST" is.
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("POST") << QByteArray("POST");
        QTest::newRow("post") << QByteArray("post");
        QTest::newRow("Put") << QByteArray("Put");
        QTest::newRow("patch") << QByteArray("patch");
        QTest::newRow("DELETE") << QByteArray("DELETE");
    }
    // The route exists and the server keeps listening, so a count of 0 can only come from the
    // refusal. setOffline changes what the client is told about the connection, not whether the
    // server can be reached.
    void offlineWritesAreRefusedUntranslatedWhileReadsGo() {
        QFETCH(QByteArray, method);
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("*", "/api/v1/thing", ScriptedResponse::json(QJsonObject{}));
        f.connectivity.setOffline();
        auto dio = f.dio();

        const auto write = start(dio->send(method, QStringLiteral("/api/v1/thing"), {}, "{}"));
        QVERIFY(f.settle({write}));
        const NetworkError refusal = failureOf(write);
        QCOMPARE(refusal.kind(), NetworkError::Kind::connectionError);
        QCOMPARE(refusal.message(), ErrorTexts::noInternet());
        // The typed cause travels inside the NetworkError, so a caller can tell this refusal from
        // a connection that really broke, although both have the kind connectionError.
        QVERIFY(refusal.causeAs<OnlineRequiredException>());
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/thing")), 0);

        // Still offline here: a read is sent all the same and gets its answer.
        awaitTask(dio->get(QStringLiteral("/api/v1/thing")));
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/thing"), "GET"), 1);
    }

    // Pins the order of the stages: the token is renewed before the connectivity check refuses the
    // write. One refresh reaches the server, the write itself does not.
    void anOfflineWriteWithAnExpiringTokenRefreshesFirst() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        // With 60 s left the token already counts as expiring, while the replacement below has
        // 3600 s.
        f.signIn(QStringLiteral("seller-1"), tokenExpiringAt(f.clock.now().addSecs(60)), QStringLiteral("r1"));
        f.server.on(
            "POST", "/api/v1/auth/refresh",
            ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"),
                                                tokenExpiringAt(f.clock.now().addSecs(3600), QStringLiteral("new"))}}));
        f.connectivity.setOffline();
        auto dio = f.dio();
        const auto write = start(dio->send("POST", QStringLiteral("/api/v1/thing"), {}, "{}"));
        QVERIFY(f.settle({write}));
        QVERIFY(failureOf(write).causeAs<OnlineRequiredException>());
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/auth/refresh")), 1);
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/thing")), 0);
    }

    // The first call waits for the device id until the load limit passes, then fails unsent. The
    // store's mode is changed before any request, while no id has been loaded yet.
    void aSecureStoreThatNeverAnswersHoldsNoLaterRequest() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("GET", "/api/v1/ping", ScriptedResponse::json(QJsonObject{}));
        auto dio = f.dio();
        f.store.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
        const auto stuck = start(dio->get(QStringLiteral("/api/v1/ping")));
        // The fixture's clock moves only by hand, so the whole limit passes without real waiting.
        f.clock.advance(DeviceId::kLoadLimit);
        QVERIFY(f.settle({stuck}));
        QVERIFY(!appMessageOf(failureOf(stuck)).isEmpty());
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/ping")), 0);

        // Once the store answers again, the next call must load the id afresh; if it still waited
        // on the unanswered load it would not get through.
        f.store.secrets.setMode(InMemorySecretStorage::Mode::Normal);
        awaitTask(dio->get(QStringLiteral("/api/v1/ping")));
        // The first recorded request is the second call's, since the count above was 0.
        const auto request = f.server.requestsTo(QStringLiteral("/api/v1/ping")).first();
        QCOMPARE(request.header("X-Device-ID"), f.store.secrets.values.value(DeviceId::kStorageKey).toUtf8());
    }
};

// Q_OBJECT stands in a .cpp here, so the moc output has to be included at the end of this same
// file.
TESSARO_TEST(DioClientTest)
#include "dio_client_test.moc"
