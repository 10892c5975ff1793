/*
 * Checks what a failed call turns into: its kind, its status, the text the user reads, and for
 * writes whether the outcome is unknown. Tests that need a server script a route on the fixture,
 * send through f.dio(), settle the call and read the error with failureOf and appMessageOf; the
 * table of connection failures calls messageFor directly. Where a time limit matters, the test
 * waits until the manual clock shows the expected deadline and only then advances it. The 426 test
 * also reads the gate from the fixture's container, because one answer feeds both the caller's
 * text and the gate.
 */
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/network/interceptors/error_handler.h"
#include "core/version/app_version_info.h"
#include "network_fixture.h"
#include "support/test_registry.h"

#include <QTest>

using namespace nettest;
using namespace std::chrono_literals;

// The texts every failure of the shared client carries, and the forced-update gate.
class ErrorTranslationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix the order in which a text is chosen: a "message" with visible characters, then
    // "error", then the text for the status. 402 stands outside this order and keeps its own text
    // whatever the server says.
    void failedAnswersCarryTheStatusText_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("text");
        const QByteArray json = "application/json";
        QTest::newRow("401 bare") << 401 << QByteArray("{}") << json << ErrorTexts::authenticationFailed();
        QTest::newRow("401 with message")
            << 401 << QByteArray("{\"message\":\"کد نادرست\"}") << json << QStringLiteral("کد نادرست");
        QTest::newRow("402 ignores the server")
            << 402 << QByteArray("{\"message\":\"balance low\"}") << json << ErrorTexts::insufficientWalletBalance();
        // A message that is present but not a string ends the search: "gone" is not used and the
        // 404 text is shown. Only a blank string falls through to "error", as the next row shows.
        QTest::newRow("404 numeric message")
            << 404 << QByteArray("{\"message\":5,\"error\":\"gone\"}") << json << ErrorTexts::dataNotFound();
        // Two spaces count as blank, so the text is judged by its visible characters and not by
        // its length.
        QTest::newRow("404 blank message falls to error")
            << 404 << QByteArray("{\"message\":\"  \",\"error\":\"پیدا نشد\"}") << json << QStringLiteral("پیدا نشد");
        QTest::newRow("404 blank both") << 404 << QByteArray("{\"message\":\"\",\"error\":\" \"}") << json
                                        << ErrorTexts::dataNotFound();
        // An empty body labelled JSON on a failed status is still read by its status and is not
        // reported as a failed decoding.
        QTest::newRow("426 empty") << 426 << QByteArray() << json << ErrorTexts::outdatedVersion();
        QTest::newRow("422 message over error")
            << 422 << QByteArray("{\"message\":\"m\",\"error\":\"e\"}") << json << QStringLiteral("m");
        QTest::newRow("500 error only") << 500 << QByteArray("{\"error\":\"boom\"}") << json << QStringLiteral("boom");
        // The page's markup must not reach the user, so the generic text takes its place.
        QTest::newRow("500 html") << 500 << QByteArray("<html><body>Oops</body></html>") << QByteArray("text/html")
                                  << ErrorTexts::generic();
        // Valid JSON, but a list has no "message" or "error" to look up, so it ends at the generic
        // text too.
        QTest::newRow("503 list") << 503 << QByteArray("[\"x\"]") << json << ErrorTexts::generic();
    }
    void failedAnswersCarryTheStatusText() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, text);
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("GET", "/api/v1/thing", ScriptedResponse::text(body, status, contentType));
        auto dio = f.dio();
        const auto call = start(dio->get(QStringLiteral("/api/v1/thing")));
        QVERIFY(f.settle({call}));
        const NetworkError error = failureOf(call);
        // The kind stays badResponse for every row, including the empty and the HTML bodies: the
        // status decides, not whether the body could be read.
        QCOMPARE(error.kind(), NetworkError::Kind::badResponse);
        QCOMPARE(error.statusCode(), std::optional<int>(status));
        // The raw body stays on the error even where the text ignores it, as with 402.
        QCOMPARE(error.responseBody(), body);
        QCOMPARE(appMessageOf(error), text);
    }

    void aSuccessWithBrokenJsonIsAFailedDecoding() {
        // A 2xx answer that says it is JSON but is not is a failed decoding.
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("GET", "/api/v1/thing", ScriptedResponse::text("{oops", 200, "application/json"));
        auto dio = f.dio();
        const auto call = start(dio->get(QStringLiteral("/api/v1/thing")));
        QVERIFY(f.settle({call}));
        // The kind is unknown and not badResponse, which is kept for answers with a failed status
        // such as the 500 page above.
        QCOMPARE(failureOf(call).kind(), NetworkError::Kind::unknown);
        QCOMPARE(appMessageOf(failureOf(call)), ErrorTexts::generic());
    }

    // The expected text depends on the kind, except for the unknown kind, where the message is
    // searched as well.
    void connectionFailuresAndTheirTexts_data() {
        QTest::addColumn<NetworkError::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // Shares its text with "no connection", since in both cases no connection came about; the
        // send and receive time-outs have a text of their own.
        QTest::newRow("connect time-out")
            << NetworkError::Kind::connectionTimeout << QString() << ErrorTexts::connection();
        QTest::newRow("send time-out") << NetworkError::Kind::sendTimeout << QString() << ErrorTexts::requestTimedOut();
        QTest::newRow("receive time-out")
            << NetworkError::Kind::receiveTimeout << QString() << ErrorTexts::requestTimedOut();
        QTest::newRow("bad certificate") << NetworkError::Kind::badCertificate << QString() << ErrorTexts::generic();
        QTest::newRow("cancel") << NetworkError::Kind::cancel << QString() << ErrorTexts::cancelled();
        QTest::newRow("no connection") << NetworkError::Kind::connectionError << QString() << ErrorTexts::connection();
        // The marker is found in the middle of the message, so "x online_required y" reads as a
        // connection problem while "weird" falls to the generic text.
        QTest::newRow("online_required in the message")
            << NetworkError::Kind::unknown << QStringLiteral("x online_required y") << ErrorTexts::connection();
        QTest::newRow("unknown") << NetworkError::Kind::unknown << QStringLiteral("weird") << ErrorTexts::generic();
    }
    // Works on errors made by hand, with no server and no request behind them, so only the mapping
    // from kind and message to text is tested here.
    void connectionFailuresAndTheirTexts() {
        QFETCH(NetworkError::Kind, kind);
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(ErrorHandlerInterceptor::messageFor(NetworkError(kind, message)), text);
    }

    // Uses one route that never answers for two endings: the receive limit running out, and the
    // caller cancelling.
    void connectAndReceiveTimeOutsReadDifferently() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("GET", "/api/v1/slow", ScriptedResponse::silence());
        auto dio = f.dio();
        // The request reaches the server, then nothing comes back for 30 s.
        const auto receive = start(dio->get(QStringLiteral("/api/v1/slow")));
        // A deadline exactly 30 s ahead shows that the client now waits for the answer. Advancing
        // the clock earlier could run out the limit of another phase and give another kind.
        QVERIFY(processEventsUntil([&] { return f.clock.nextDeadline() == f.clock.now().addSecs(30); }));
        f.clock.advance(30s);
        QVERIFY(f.settle({receive}));
        QCOMPARE(failureOf(receive).kind(), NetworkError::Kind::receiveTimeout);
        QCOMPARE(appMessageOf(failureOf(receive)), ErrorTexts::requestTimedOut());

        // A cancelled call reads "انصراف".
        RequestOptions request;
        request.path = QStringLiteral("/api/v1/slow");
        // The token is held by shared pointer, so cancelling it through this request object also
        // reaches the call already under way.
        request.cancelToken = std::make_shared<CancelToken>();
        const auto cancelled = start(dio->fetch(request));
        // The count is 2 because the timed-out call above used the same route. Waiting for it
        // makes sure that a request already sent is cancelled, not one still being prepared.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(QStringLiteral("/api/v1/slow")) == 2; }));
        request.cancelToken->cancel();
        QVERIFY(f.settle({cancelled}));
        QCOMPARE(failureOf(cancelled).kind(), NetworkError::Kind::cancel);
        QCOMPARE(appMessageOf(failureOf(cancelled)), ErrorTexts::cancelled());
    }

    // Through the shared client and its stages: a write whose connection closed after the
    // server took it, and one whose answer came later than its limit, are sent once and read
    // as unknown outcomes; a read that timed out reads as a time-out.
    void aLostAnswerReadsAsAnUnknownOutcome() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        const QString path = QStringLiteral("/api/v1/credit/payment-declaration");
        f.server.on("POST", path, ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}}));
        // The last argument limits the fault to one request, so the second half of the test meets
        // a server that behaves again.
        f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", path, 1);
        auto dio = f.dio();
        const auto closed = start(dio->send("POST", path, {}, QByteArray("{}")));
        QVERIFY(f.settle({closed}));
        QVERIFY(failureOf(closed).outcomeUnknown());
        QCOMPARE(appMessageOf(failureOf(closed)), ErrorTexts::outcomeUnknown());
        // Two ways of reading the error are compared, because screens that report a write must
        // show the same warning as the general text.
        QCOMPARE(mutationErrorMessage(failureOf(closed)), ErrorTexts::outcomeUnknown());
        QCOMPARE(f.server.countOf(path), 1);

        // Replaces the first route. The answer is due at 31 s, one second past the 30 s limit, so
        // the limit runs out first.
        f.server.on("POST", path, ScriptedResponse::json(QJsonObject{}).after(31s));
        const auto late = start(dio->send("POST", path, {}, QByteArray("{}")));
        // Both conditions are needed: the count shows that the server has the write, the deadline
        // that the receive limit is running. Only then is the outcome truly open.
        QVERIFY(processEventsUntil(
            [&] { return f.server.countOf(path) == 2 && f.clock.nextDeadline() == f.clock.now().addSecs(30); }));
        f.clock.advance(30s);
        QVERIFY(f.settle({late}));
        // This text differs from both the plain time-out and the plain unknown outcome: it tells
        // the user that time ran out and that the write may have happened.
        QCOMPARE(appMessageOf(failureOf(late)), ErrorTexts::requestTimedOutOutcomeUnknown());
        QCOMPARE(mutationErrorMessage(failureOf(late)), ErrorTexts::requestTimedOutOutcomeUnknown());
        // One arrival for each of the two calls, so neither was repeated behind the caller's back.
        QCOMPARE(f.server.countOf(path), 2);
    }

    // A 502 or 504 that is not the API's own answer (a gateway's page, or nothing) to a write
    // may come after the API acted: an unknown outcome, sent once. The API's own JSON 502, a
    // 503 and any answer to a read are the server's plain errors.
    void aGatewaysErrorAfterAWriteIsAnUnknownOutcome_data() {
        // The rows vary one thing at a time. The PUT and GET rows send the same 504 page and
        // differ only in the method, which alone turns "unknown" from true to false.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<QString>("text");
        const QByteArray html = "text/html";
        const QByteArray page502 = "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>";
        const QByteArray page503 = "<html><head><title>503 Service Unavailable</title></head><body></body></html>";
        const QByteArray page504 = "<html><head><title>504 Gateway Time-out</title></head><body>nginx</body></html>";
        QTest::newRow("POST, a gateway's 502 page")
            << QByteArray("POST") << 502 << page502 << html << true << ErrorTexts::outcomeUnknown();
        QTest::newRow("POST, a gateway's 504 page")
            << QByteArray("POST") << 504 << page504 << html << true << ErrorTexts::outcomeUnknown();
        // No body and no content type: the lack of an answer from the API is enough, a gateway's
        // page is not required.
        QTest::newRow("POST, an empty 504")
            << QByteArray("POST") << 504 << QByteArray() << QByteArray() << true << ErrorTexts::outcomeUnknown();
        QTest::newRow("PUT, a gateway's 504 page")
            << QByteArray("PUT") << 504 << page504 << html << true << ErrorTexts::outcomeUnknown();
        // Same method and status as the first row, but a JSON body marks the answer as the API's
        // own. Its "detail" is not one of the fields used for texts, so the generic one is shown.
        QTest::newRow("POST, the API's JSON 502")
            << QByteArray("POST") << 502 << QByteArray("{\"detail\":\"upstream refused\"}")
            << QByteArray("application/json") << false << ErrorTexts::generic();
        // A 503 page stays a plain error although it is HTML and answers a POST: the status must
        // be 502 or 504 as well.
        QTest::newRow("POST, a 503 page")
            << QByteArray("POST") << 503 << page503 << html << false << ErrorTexts::generic();
        QTest::newRow("GET, a gateway's 504 page")
            << QByteArray("GET") << 504 << page504 << html << false << ErrorTexts::generic();
    }
    void aGatewaysErrorAfterAWriteIsAnUnknownOutcome() {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, unknown);
        QFETCH(QString, text);
        NetworkFixture f;
        QVERIFY(f.serverListening);
        const QString path = QStringLiteral("/api/v1/sync/ledger/installments/payment");
        // The row without a body takes the empty answer, so the test does not label nothing with a
        // content type.
        f.server.on(method, path,
                    body.isEmpty() ? ScriptedResponse::empty(status)
                                   : ScriptedResponse::text(body, status, contentType));
        auto dio = f.dio();
        // A GET goes through get and has no body; every other method is sent with "{}".
        const auto call = start(method == "GET" ? dio->get(path) : dio->send(method, path, {}, QByteArray("{}")));
        QVERIFY(f.settle({call}));
        const NetworkError error = failureOf(call);
        QCOMPARE(error.statusCode(), std::optional<int>(status));
        QCOMPARE(error.outcomeUnknown(), unknown);
        // Wrapped in an exception_ptr as well, because code that catches a failure holds it in
        // that form; both ways must give the same verdict.
        QCOMPARE(isUnknownOutcome(std::make_exception_ptr(error)), unknown);
        QCOMPARE(appMessageOf(error), text);
        QCOMPARE(mutationErrorMessage(error), text);
        // Holds for the GET row too: a 504 that arrived is an answer, and the client does not ask
        // again.
        QCOMPARE(f.server.countOf(path), 1);
    }

    // Gate and caller read the same body in opposite order. With "error" and "message" both
    // filled, the gate shows the error, trimmed, and the caller reads "m" from the message.
    void a426RaisesTheGate_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("gateMessage");
        QTest::addColumn<QString>("gateUrl");
        QTest::addColumn<QString>("gateVersion");
        QTest::addColumn<QString>("callerText");
        // The test body sets this link again as a literal for the last version check; the two must
        // stay equal.
        const QString lastCheckUrl = QStringLiteral("https://dl.example.ir/tessaro.exe");
        QTest::newRow("empty body takes the last check's link")
            << QByteArray() << ErrorTexts::outdatedVersionNotice() << lastCheckUrl << QString()
            << ErrorTexts::outdatedVersion();
        // A blank "error" does not make the gate fall back to "message": it takes the default
        // notice, while the caller still reads the message. Link and version lose their outer
        // spaces, so " 1.3.0 " becomes "1.3.0".
        QTest::newRow("blank error: default notice; caller reads message")
            << QByteArray("{\"error\":\"  \",\"message\":\"به روز کنید\",\"upgrade_url\":\" https://u.ir/x \","
                          "\"latest_version\":\" 1.3.0 \"}")
            << ErrorTexts::outdatedVersionNotice() << QStringLiteral("https://u.ir/x") << QStringLiteral("1.3.0")
            << QStringLiteral("به روز کنید");
        QTest::newRow("error over message")
            << QByteArray("{\"error\":\" قدیمی \",\"message\":\"m\"}") << QStringLiteral("قدیمی") << lastCheckUrl
            << QString() << QStringLiteral("m");
        QTest::newRow("html body") << QByteArray("<html></html>") << ErrorTexts::outdatedVersionNotice() << lastCheckUrl
                                   << QString() << ErrorTexts::outdatedVersion();
    }
    void a426RaisesTheGate() {
        QFETCH(QByteArray, body);
        QFETCH(QString, gateMessage);
        QFETCH(QString, gateUrl);
        QFETCH(QString, gateVersion);
        QFETCH(QString, callerText);
        NetworkFixture f;
        QVERIFY(f.serverListening);
        AppVersionInfo lastCheck;
        lastCheck.upgradeUrl = QStringLiteral("https://dl.example.ir/tessaro.exe");
        // Set before the call, since the gate takes its link from here when the 426 body names
        // none.
        appVersionInfoProvider.set(f.container, lastCheck);
        // Every row is labelled JSON, even the empty and the HTML one, so the gate must also rise
        // when the body cannot be parsed.
        f.server.on("GET", "/api/v1/thing", ScriptedResponse::text(body, 426, "application/json"));
        auto dio = f.dio();
        // Shows that the gate starts empty, so the value read later comes from this one answer.
        QCOMPARE(f.container.read(forceUpdateGateProvider), std::nullopt);

        const auto call = start(dio->get(QStringLiteral("/api/v1/thing")));
        QVERIFY(f.settle({call}));
        QCOMPARE(appMessageOf(failureOf(call)), callerText);
        const auto gate = f.container.read(forceUpdateGateProvider);
        // Checked before the arrows below, which need a gate that holds a value.
        QVERIFY(gate);
        QCOMPARE(gate->message, gateMessage);
        QCOMPARE(gate->upgradeUrl, gateUrl);
        QCOMPARE(gate->latestVersion, gateVersion);
    }
};

TESSARO_TEST(ErrorTranslationTest)
#include "error_translation_test.moc"
