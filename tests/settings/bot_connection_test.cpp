#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "features/settings/presentation/providers/bot_providers.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The bot service on a stand-in server; `verified` decides what the accounts list says.
struct BotServer {
    StandInServer server;
    std::shared_ptr<BotConnectionApi> api;
    // Read when a link request arrives, not when the handler is registered, so it can be set or
    // changed after construction.
    QJsonValue linkReply;
    bool verified = false;

    BotServer() {
        // qFatal stops the run: a failed QVERIFY would only return from the constructor and the
        // test would go on without a server.
        if (!server.listen()) qFatal("the stand-in server did not start");
        api = std::make_shared<BotConnectionApi>(
            std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())));
        // The handlers capture this, so a BotServer has to stay where it was built and not be
        // copied or moved.
        server.on("POST", QStringLiteral("/api/v1/bots/link"),
                  [this](const RecordedRequest &) { return ScriptedResponse::json(linkReply); });
        server.on("GET", QStringLiteral("/api/v1/bots/accounts"), [this](const RecordedRequest &) {
            return ScriptedResponse::json(
                QJsonObject{{"accounts", QJsonArray{QJsonObject{{"messenger", "bale"}, {"is_verified", verified}}}}});
        });
        server.on("PUT", QStringLiteral("/api/v1/bots/direct-link"), ScriptedResponse::json(QJsonObject{}));
        server.on("DELETE", QStringLiteral("/api/v1/bots/link/*"), ScriptedResponse::json(QJsonObject{}));
    }
    // A code expiring `ms` after the manual clock's now.
    void codeExpiringIn(const ManualClock &clock, qint64 ms) {
        // The milliseconds are written out because a plain ISO date would cut 95500 ms to a whole
        // second and shift the countdown.
        linkReply = QJsonObject{{"code", "4821"},
                                {"expires_at", clock.now().toUTC().addMSecs(ms).toString(Qt::ISODateWithMs)},
                                {"bot_username", "@tessaro_bot"}};
    }
};

template<typename T>
T parsed(const QJsonObject &json) {
    return T::fromJson(json);
}

} // namespace

class BotConnectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordsAreReadAsTheServerWritesThem() {
        // Spaces are trimmed first, then one leading @ goes: the padded @name becomes name, while
        // @@x below keeps its second sign.
        const BotLinkStart start =
            parsed<BotLinkStart>(QJsonObject{{"expires_at", "2024-03-20T10:00:00Z"}, {"bot_username", "  @name "}});
        QCOMPARE(start.botUsername, QStringLiteral("name"));
        QCOMPARE(start.code, QString()); // a reply without a code is still a start
        QVERIFY_THROWS_EXCEPTION(std::exception, parsed<BotLinkStart>(QJsonObject{{"code", "1"}}));

        const MessengerDirectoryEntry entry = parsed<MessengerDirectoryEntry>(
            QJsonObject{{"id", " bale "}, {"bot_username", "@@x"}, {"deep_link_base", "https://ble.ir///"}});
        QCOMPARE(entry.id, QStringLiteral("bale"));
        QCOMPARE(entry.botUsername, QStringLiteral("@x"));
        QCOMPARE(entry.deepLinkBase, QStringLiteral("https://ble.ir"));
        QVERIFY(entry.enabled);
        QVERIFY(!entry.comingSoon);

        // Both spellings of the keys are accepted, and a missing verified flag means not verified.
        QCOMPARE(parsed<BotAccount>(QJsonObject{{"Messenger", "bale"}, {"IsVerified", true}}),
                 (BotAccount{QStringLiteral("bale"), true}));
        QCOMPARE(parsed<BotAccount>(QJsonObject{{"messenger", "bale"}}), (BotAccount{QStringLiteral("bale"), false}));
    }

    void listsGiveEmptyOnAnyFailure_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("count");
        const QJsonObject ok{{"id", "bale"}};
        QTest::newRow("directory null") << "/api/v1/bots/directory" << QJsonObject{{"messengers", QJsonValue()}} << 200
                                        << 0;
        QTest::newRow("directory error status")
            << "/api/v1/bots/directory" << QJsonObject{{"messengers", QJsonArray{ok}}} << 500 << 0;
        QTest::newRow("blank id dropped")
            << "/api/v1/bots/directory" << QJsonObject{{"messengers", QJsonArray{ok, QJsonObject{{"id", "  "}}}}} << 200
            << 1;
        // Here "yes" is no boolean, and the valid bale entry is lost with it: 0, not 1. A blank id
        // in the directory costs only its own entry.
        QTest::newRow("one wrong type spoils the accounts")
            << "/api/v1/bots/accounts"
            << QJsonObject{{"accounts", QJsonArray{QJsonObject{{"messenger", "bale"}, {"is_verified", true}},
                                                   QJsonObject{{"messenger", "gap"}, {"is_verified", "yes"}}}}}
            << 200 << 0;
    }
    void listsGiveEmptyOnAnyFailure() {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(int, count);
        BotServer s;
        s.server.on("GET", path, ScriptedResponse::json(body, status));
        const qsizetype got = path.endsWith(QLatin1String("directory")) ? awaitTask(s.api->listDirectory()).size()
                                                                        : awaitTask(s.api->listAccounts()).size();
        QCOMPARE(got, count);
    }

    void unlinkSendsADeleteWithoutBody() {
        BotServer s;
        awaitTask(s.api->disconnect(QStringLiteral("telegram")));
        const RecordedRequest r = s.server.requests().last();
        QCOMPARE(r.method, QByteArray("DELETE"));
        QCOMPARE(r.path, QStringLiteral("/api/v1/bots/link/telegram"));
        QVERIFY(r.body.isEmpty());
        // Failures reach the caller.
        s.server.on("DELETE", QStringLiteral("/api/v1/bots/link/*"), ScriptedResponse::json(QJsonObject{}, 500));
        // Unlike listDirectory, which turns a 500 into an empty list, disconnect throws.
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(s.api->disconnect(QStringLiteral("bale"))));
    }

    void codeCountsDownAndStopsAtExpiry() {
        ManualClock clock;
        BotServer s;
        // 95.5 seconds are shown as 95, rounded down. After steps of 2 seconds 93.5, 91.5 and 89.5
        // are left, shown as 93, 91 and 89.
        s.codeExpiringIn(clock, 95500);
        BotLinkSession session(s.api, QStringLiteral("bale"));
        QVERIFY(awaitTask(session.startCode()));
        QCOMPARE(session.state().secondsLeft, 95);
        QCOMPARE(session.state().linkStart->botUsername, QStringLiteral("tessaro_bot"));
        QList<int> shown;
        for (int i = 0; i < 3; ++i) {
            clock.advance(2000ms);
            // Each step of 2 seconds starts one poll. It must end before the next step, so that
            // three steps give three requests.
            QTRY_VERIFY(!session.state().polling);
            shown << session.state().secondsLeft;
        }
        QCOMPARE(shown, QList<int>({93, 91, 89}));
        const int polls = s.server.countOf(QStringLiteral("/api/v1/bots/accounts"), "GET");
        QCOMPARE(polls, 3);
        // 6 seconds have passed; 96 more make 102, beyond the expiry at 95.5.
        clock.advance(std::chrono::milliseconds(96000));
        QTRY_VERIFY(!session.state().polling);
        clock.advance(2000ms); // a tick past the expiry, with no poll waiting
        QTRY_VERIFY(!session.isPolling());
        QCOMPARE(session.state().secondsLeft, 0);
        // Counted once polling has stopped. The next 10 seconds would hold five more polls if a
        // timer were still running.
        const int atExpiry = s.server.countOf(QStringLiteral("/api/v1/bots/accounts"), "GET");
        clock.advance(10000ms);
        QCoreApplication::processEvents();
        QCOMPARE(s.server.countOf(QStringLiteral("/api/v1/bots/accounts"), "GET"), atExpiry);
    }

    void confirmedLinkClosesTheSheetLater_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("code tab") << 0;
        QTest::newRow("id tab showing") << 1;
    }
    void confirmedLinkClosesTheSheetLater() {
        QFETCH(int, tab);
        ManualClock clock;
        BotServer s;
        s.codeExpiringIn(clock, 120000);
        BotLinkSession session(s.api, QStringLiteral("bale"));
        QSignalSpy close(&session, &BotLinkSession::closeRequested);
        QVERIFY(awaitTask(session.startCode()));
        session.selectTab(tab);
        s.verified = true;
        clock.advance(2000ms);
        QTRY_VERIFY(session.state().linked);
        QVERIFY(!session.isPolling());
        // The sheet stays open 1500 ms after the link is seen: nothing at 1499, the signal one
        // millisecond later.
        clock.advance(1499ms);
        QCoreApplication::processEvents();
        QCOMPARE(close.count(), 0);
        clock.advance(1ms);
        QTRY_COMPARE(close.count(), 1);
    }

    void closingDuringACodeRequestStartsNoTimer() {
        ManualClock clock;
        BotServer s;
        s.codeExpiringIn(clock, 120000);
        BotLinkSession session(s.api, QStringLiteral("bale"));
        QCoro::Task<bool> asked = session.startCode();
        // Closed while the request is still out. The task is then awaited to its end, so the late
        // reply has been handled before the checks: it must neither start polling nor store a
        // link.
        session.close();
        awaitTask(std::move(asked));
        QVERIFY(!session.isPolling());
        QVERIFY(!session.state().linkStart);
    }

    void savedIdIsSentAsAsciiDigits() {
        ManualClock clock;
        BotServer s;
        BotLinkSession session(s.api, QStringLiteral("bale"));
        QSignalSpy close(&session, &BotLinkSession::closeRequested);
        // An id of blanks sends no request; a padded one is trimmed first.
        awaitTask(session.saveId(QStringLiteral("   ")));
        QCOMPARE(s.server.countOf(QStringLiteral("/api/v1/bots/direct-link"), "PUT"), 0);
        awaitTask(session.saveId(QStringLiteral(" 1234 ")));
        // Compared byte for byte, so the key order, the missing spaces and chat_id being a string
        // all count.
        QCOMPARE(s.server.requestsTo(QStringLiteral("/api/v1/bots/direct-link"), "PUT").first().body,
                 QByteArray("{\"messenger\":\"bale\",\"chat_id\":\"1234\"}"));
        QVERIFY(session.state().idSaved);
        clock.advance(800ms);
        QTRY_COMPARE(close.count(), 1);
    }
};

TESSARO_TEST(BotConnectionTest)
#include "bot_connection_test.moc"
