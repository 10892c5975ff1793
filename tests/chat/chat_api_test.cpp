/*
 * Checks the requests the chat client sends and how it reads the answers, against an HTTP server
 * that lives inside the test. The parsing and trimming tests call the conversion functions
 * directly on JSON or text. The others start a server, script its answer, await one api call and
 * then look at the last request recorded. The server must be listening before the api is built,
 * because the client takes its base URL from it. Every server is local to one test, so scripted
 * answers and recorded requests never pass between tests.
 */
#include "chat_fixture.h"

#include "core/network/network_error.h"

#include <QTest>

using namespace chattest;

namespace {

QJsonObject chatApiRoom(int id) {
    return QJsonObject{{QStringLiteral("room_id"), id},
                       {QStringLiteral("seller_hash"), QStringLiteral("s1")},
                       {QStringLiteral("buyer_hash"), QStringLiteral("b1")}};
}

// Serves as a history entry, as a server answer and, with a field spoiled, as a malformed record.
// The sender is set apart from the reader's own hash, which the parsers take separately to decide
// isMine.
QJsonObject message(const QJsonValue &id, const QString &sender, const QString &body, const QString &sentAt) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("sender_hash"), sender},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("sent_at"), sentAt}};
}

// Builds a new client on every call, so a test that makes several requests through one client
// keeps the returned pointer. Call it after listen() has succeeded.
std::shared_ptr<ChatApi> apiFor(const StandInServer &server) {
    return std::make_shared<ChatApi>(std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())));
}

// Needs at least one recorded request, since last() on an empty list is invalid: await the api
// call first. The bytes come back as sent, so comparisons also fix field order and spacing.
QByteArray lastBody(const StandInServer &server) { return server.requests().last().body; }

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without the suffix then runs once per row.
class ChatApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roomPages_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rooms");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("empty body") << QByteArray() << 0 << false;
        // Page 1 of 20 covers 20 of the 25 rooms, so more remain although the answer says nothing
        // of has_more.
        QTest::newRow("more by the totals") << QJsonDocument(QJsonObject{{QStringLiteral("rooms"), QJsonArray{chatApiRoom(3)}},
                                                                         {QStringLiteral("page"), 1},
                                                                         {QStringLiteral("page_size"), 20},
                                                                         {QStringLiteral("total"), 25}})
                                                   .toJson()
                                            << 1 << true;
        // The same totals as the row before would give true; the explicit has_more of false
        // decides.
        QTest::newRow("has_more wins over the totals")
            << QJsonDocument(QJsonObject{{QStringLiteral("rooms"), QJsonArray{chatApiRoom(3)}},
                                         {QStringLiteral("page"), 1},
                                         {QStringLiteral("page_size"), 20},
                                         {QStringLiteral("total"), 25},
                                         {QStringLiteral("has_more"), false}})
                   .toJson()
            << 1 << false;
        // Without page or total, the two rooms read count as the whole list, so nothing more is
        // expected.
        QTest::newRow("totals default to the rooms read")
            << QJsonDocument(QJsonObject{{QStringLiteral("rooms"), QJsonArray{chatApiRoom(3), chatApiRoom(4)}}}).toJson() << 2
            << false;
    }
    void roomPages() {
        QFETCH(QByteArray, body);
        QFETCH(int, rooms);
        QFETCH(bool, hasMore);
        StandInServer server;
        QVERIFY(server.listen());
        // An empty body column stands for a 200 answer with no content, which must read as an
        // empty page and not as a failure.
        server.on("GET", QStringLiteral("/api/v1/chat/rooms"),
                  body.isEmpty() ? ScriptedResponse::empty(200)
                                 : ScriptedResponse::text(body, 200, "application/json"));
        // The temporary api pointer lives until the end of this full statement, so it outlasts the
        // awaited request.
        const ChatRoomsPage page = awaitTask(apiFor(server)->listRooms(20));
        QCOMPARE(page.rooms.size(), rooms);
        QCOMPARE(page.hasMore, hasMore);
        // The caller gives just the page size; page=1 is the default.
        QCOMPARE(server.requests().last().rawPath, QByteArray("/api/v1/chat/rooms?page=1&page_size=20"));
    }

    // An id that cannot be read becomes 0 instead of an error. A fraction is cut, not rounded:
    // 42.9 gives 42.
    void messageIds_data() {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QJsonValue(42) << qint64(42);
        QTest::newRow("text with spaces") << QJsonValue(QStringLiteral(" 42 ")) << qint64(42);
        QTest::newRow("fraction") << QJsonValue(42.9) << qint64(42);
        QTest::newRow("letters") << QJsonValue(QStringLiteral("abc")) << qint64(0);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(0);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(0);
    }
    void messageIds() {
        QFETCH(QJsonValue, id);
        QFETCH(qint64, expected);
        QJsonObject json;
        // The undefined row leaves the key out, which tests an absent id apart from the null row,
        // where the key is present.
        if (!id.isUndefined()) json.insert(QStringLiteral("id"), id);
        QCOMPARE(coerceChatMessageId(json), expected);
    }

    // The kept column holds indexes into sentAt, not message ids.
    void echoesWithinFiveSecondsCollapse_data() {
        QTest::addColumn<QStringList>("sentAt");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("compared with the last kept")
            << QStringList{QStringLiteral("2024-03-20T10:00:00Z"), QStringLiteral("2024-03-20T10:00:04Z"),
                           QStringLiteral("2024-03-20T10:00:10Z")}
            << QList<int>{0, 2};
        // The limit is inclusive: a gap of exactly 5 s still collapses.
        QTest::newRow("exactly five seconds")
            << QStringList{QStringLiteral("2024-03-20T10:00:00Z"), QStringLiteral("2024-03-20T10:00:05Z")}
            << QList<int>{0};
        // QDateTime holds milliseconds, in which this gap would be 5.000 s and collapse. The
        // microseconds of sent_at must therefore survive parsing for both messages to be kept.
        QTest::newRow("a microsecond more")
            << QStringList{QStringLiteral("2024-03-20T10:00:00.000000Z"), QStringLiteral("2024-03-20T10:00:05.000001Z")}
            << QList<int>{0, 1};
        // The second message is 4 s earlier than the first and is dropped too, so the gap counts
        // in both directions.
        QTest::newRow("earlier echo") << QStringList{QStringLiteral("2024-03-20T10:00:05Z"),
                                                     QStringLiteral("2024-03-20T10:00:01Z")}
                                      << QList<int>{0};
    }
    void echoesWithinFiveSecondsCollapse() {
        QFETCH(QStringList, sentAt);
        QFETCH(QList<int>, kept);
        QJsonArray messages;
        // Sender and body are equal throughout and the ids differ, so the times alone decide what
        // collapses. Ids start at 1, as 0 is what an unreadable id becomes.
        for (int i = 0; i < sentAt.size(); ++i)
            messages.append(message(i + 1, QStringLiteral("u1"), QStringLiteral("same"), sentAt.at(i)));
        const HistoryResult result =
            HistoryResult::fromBody(QJsonObject{{QStringLiteral("messages"), messages}}, QStringLiteral("me"));
        QList<int> ids;
        // Turns id back into the index: the message at index 2 was given id 3.
        for (const ChatMessageDto &m : result.messages) ids.append(int(m.id) - 1);
        QCOMPARE(ids, kept);
    }

    // Messages 1 and 3 are equal and 2 s apart, inside the echo window, but another sender's
    // message stands between them, so all three stay.
    void equalMessagesApartAreBothKeptAndMineIgnoresCaseAndBlanks() {
        const QJsonArray messages{
            message(1, QStringLiteral("AbC"), QStringLiteral("x"), QStringLiteral("2024-03-20T10:00:00Z")),
            message(2, QStringLiteral("other"), QStringLiteral("y"), QStringLiteral("2024-03-20T10:00:01Z")),
            message(3, QStringLiteral("AbC"), QStringLiteral("x"), QStringLiteral("2024-03-20T10:00:02Z"))};
        const HistoryResult result = HistoryResult::fromBody(
            QJsonObject{{QStringLiteral("messages"), messages}, {QStringLiteral("has_more"), true}},
            QStringLiteral("  abc "));
        QCOMPARE(result.messages.size(), 3);
        QVERIFY(result.messages.at(0).isMine);
        QVERIFY(!result.messages.at(1).isMine);
        QVERIFY(result.hasMore);
        // The body has no has_more_newer, which reads as false and is not inferred from has_more.
        QVERIFY(!result.hasMoreNewer);
    }

    void malformedRecordsFail_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("sent_at not a date")
            << message(1, QStringLiteral("u"), QStringLiteral("b"), QStringLiteral("yesterday"));
        QJsonObject noBody =
            message(1, QStringLiteral("u"), QStringLiteral("b"), QStringLiteral("2024-03-20T10:00:00Z"));
        // Replaces the text with a number; it must be refused, not converted to "5".
        noBody.insert(QStringLiteral("body"), 5);
        QTest::newRow("body not a text") << noBody;
    }
    void malformedRecordsFail() {
        QFETCH(QJsonObject, json);
        bool failed = false;
        try {
            // Just TessaroException counts as the expected failure; an exception of another type
            // would escape the slot.
            ChatMessageDto::fromJson(json, QStringLiteral("me"));
        } catch (const TessaroException &) {
            failed = true;
        }
        QVERIFY(failed);
    }

    void requestsCarryTheirBodiesAndQueries() {
        StandInServer server;
        QVERIFY(server.listen());
        // Answers any method. A path ending in /messages gets a single message, any other a room.
        // The history fetches below get that message as well, but their results are not looked at,
        // only their requests.
        server.on("*", QStringLiteral("/api/v1/chat/*"), [](const RecordedRequest &r) {
            if (r.path.endsWith(QLatin1String("/messages")))
                return ScriptedResponse::json(
                    message(9, QStringLiteral("me"), QStringLiteral("ok"), QStringLiteral("2024-03-20T10:00:00Z")));
            return ScriptedResponse::json(chatApiRoom(7));
        });
        auto api = apiFor(server);

        // An empty category adds no query string at all.
        awaitTask(api->getSupportRoom(QString()));
        QCOMPARE(server.requests().last().rawPath, QByteArray("/api/v1/chat/support/room"));
        awaitTask(api->getSupportRoom(QStringLiteral("گزارش فروشنده")));
        QCOMPARE(server.requests().last().query.queryItemValue(QStringLiteral("category"), QUrl::FullyDecoded),
                 QStringLiteral("گزارش فروشنده"));

        const ChatRoomSummary created = awaitTask(api->createRoom(QStringLiteral("s1"), QStringLiteral("b1")));
        QCOMPARE(created.roomId, qint64(7));
        QCOMPARE(created.unreadCount, 0);
        // QJsonObject writes its keys sorted, which would put buyer_hash first, so a body
        // serialized from one would fail this comparison.
        QCOMPARE(lastBody(server), QByteArray("{\"seller_hash\":\"s1\",\"buyer_hash\":\"b1\"}"));

        // A category passed for an ordinary room is left out of the body.
        awaitTask(api->sendMessage(QStringLiteral("hi"), QStringLiteral("me"), 7, false, QStringLiteral("cat")));
        QCOMPARE(server.requests().last().path, QStringLiteral("/api/v1/chat/rooms/7/messages"));
        QCOMPARE(lastBody(server), QByteArray("{\"body\":\"hi\"}"));
        // For support the path carries no room id, so 0 will do, and the category is sent. The
        // answer's sender "me" matches "ME", since hashes compare without regard to case.
        const ChatMessageDto sent =
            awaitTask(api->sendMessage(QStringLiteral("hi"), QStringLiteral("ME"), 0, true, QStringLiteral("cat")));
        QCOMPARE(server.requests().last().path, QStringLiteral("/api/v1/chat/support/room/messages"));
        QCOMPARE(lastBody(server), QByteArray("{\"body\":\"hi\",\"category\":\"cat\"}"));
        QVERIFY(sent.isMine);

        // An up-to id of 0 means no bound, so the field is omitted instead of being sent as 0.
        awaitTask(api->markMessagesRead(7, 0));
        QCOMPARE(lastBody(server), QByteArray("{}"));
        awaitTask(api->markMessagesRead(7, 41));
        QCOMPARE(lastBody(server), QByteArray("{\"up_to_message_id\":41}"));

        // The blank second argument goes out as an empty sender_name, with its key still present.
        // The text of 70 characters is cut to 64.
        awaitTask(api->sendChatSMS(7, QStringLiteral("   "), QString(70, QLatin1Char('x'))));
        QCOMPARE(server.requests().last().path, QStringLiteral("/api/v1/chat/rooms/7/sms"));
        QCOMPARE(lastBody(server), "{\"text\":\"" + QByteArray(64, 'x') + "\",\"sender_name\":\"\"}");

        awaitTask(api->fetchHistoryBefore(30, QStringLiteral("me"), 7));
        QCOMPARE(server.requests().last().rawPath, QByteArray("/api/v1/chat/rooms/7/messages?before_id=30&limit=30"));
        // No limit is passed here; the 30 in the query is the api's own page size.
        awaitTask(api->fetchBootstrapHistory(QStringLiteral("me"), 7));
        QCOMPARE(server.requests().last().rawPath, QByteArray("/api/v1/chat/rooms/7/messages?bootstrap=true&limit=30"));
    }

    // A plain text is trimmed and cut to 512 code points; an enciphered body is never cut,
    // since a cut one cannot be deciphered.
    void outgoingBodies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent");
        const QString longPersian = QString(600, QChar(0x0633));
        // Trimming comes before the cut. Cutting first would count the two blanks and leave 510
        // letters instead of 512.
        QTest::newRow("long plain text") << (QStringLiteral("  ") + longPersian) << longPersian.left(512);
        QString emoji;
        for (int i = 0; i < 520; ++i) emoji += QStringLiteral("😀");
        QString emoji512;
        for (int i = 0; i < 512; ++i) emoji512 += QStringLiteral("😀");
        // Each emoji takes two UTF-16 units, so the 512 kept are 1024 units long. A cut by QString
        // length would keep only 256 of them.
        QTest::newRow("code points, not units") << emoji << emoji512;
        // 900 bytes make 1200 base64 characters, 1204 with the prefix: well past 512, yet the body
        // must come out unchanged.
        const QString signal = QStringLiteral("SIG:") + QString::fromLatin1(QByteArray(900, 'A').toBase64());
        QTest::newRow("Signal body") << signal << signal;
        const QString legacy = QStringLiteral("ENC:") + QString::fromLatin1(QByteArray(700, 'B').toBase64());
        QTest::newRow("legacy body") << legacy << legacy;
        // "!" is not a base64 character, so the prefix alone does not exempt the text. It is cut
        // to the prefix and 508 marks.
        const QString fake = QStringLiteral("SIG:") + QString(600, QLatin1Char('!'));
        QTest::newRow("looks enciphered, is not") << fake << fake.left(512);
    }
    void outgoingBodies() {
        QFETCH(QString, body);
        QFETCH(QString, sent);
        QCOMPARE(ChatApi::outgoingBody(body), sent);
    }

    // Separates "the peer has none", an empty result, from a real failure, which throws. Each
    // answer is queued just before the one call that is to receive it.
    void keysAndBundles() {
        StandInServer server;
        QVERIFY(server.listen());
        auto api = apiFor(server);
        server.enqueue("GET", QStringLiteral("/api/v1/chat/prekeys/bundle/*"),
                       ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("none")}}, 404));
        QVERIFY(!awaitTask(api->fetchPreKeyBundle(QStringLiteral("u/1"))));
        // The slash in the user id must travel as %2F, or it would split the id into two path
        // segments. The raw path is compared because a decoded one would hide the difference.
        QCOMPARE(server.requests().last().rawPath, QByteArray("/api/v1/chat/prekeys/bundle/u%2F1"));

        server.enqueue("GET", QStringLiteral("/api/v1/chat/prekeys/bundle/*"), ScriptedResponse::text("boom", 500));
        bool failed = false;
        try {
            awaitTask(api->fetchPreKeyBundle(QStringLiteral("u1")));
        } catch (const NetworkError &error) {
            // A NetworkError with another status leaves failed false, so the status has to reach
            // the caller too.
            failed = error.statusCode() == 500;
        }
        QVERIFY(failed);

        server.enqueue("GET", QStringLiteral("/api/v1/chat/prekeys/bundle/*"),
                       ScriptedResponse::json(QJsonObject{{QStringLiteral("registration_id"), 12.7},
                                                          {QStringLiteral("identity_key"), QStringLiteral("AQ==")},
                                                          {QStringLiteral("one_time_prekey"), QJsonValue::Null}}));
        const auto bundle = awaitTask(api->fetchPreKeyBundle(QStringLiteral("u1")));
        QVERIFY(bundle);
        // 12.7 is cut to 12, the absent device id defaults to 1, and a null one-time key reads as
        // none, without failing the bundle.
        QCOMPARE(bundle->registrationId, qint64(12));
        QCOMPARE(bundle->deviceId, qint64(1));
        QVERIFY(!bundle->oneTimePreKey);

        // A registration id given as text, with no identity_key, makes the fetch fail; it does not
        // pass for a peer without a bundle.
        server.enqueue("GET", QStringLiteral("/api/v1/chat/prekeys/bundle/*"),
                       ScriptedResponse::json(QJsonObject{{QStringLiteral("registration_id"), QStringLiteral("12")}}));
        QVERIFY(!failureOf(api->fetchPreKeyBundle(QStringLiteral("u1"))).isEmpty());

        server.enqueue("GET", QStringLiteral("/api/v1/chat/keys/*"), ScriptedResponse::empty(404));
        QVERIFY(!awaitTask(api->fetchPeerPublicKey(QStringLiteral("u1"))));
        // A 200 answer with a null key means the same to the caller as the 404 above: no key.
        server.enqueue("GET", QStringLiteral("/api/v1/chat/keys/*"),
                       ScriptedResponse::json(QJsonObject{{QStringLiteral("public_key"), QJsonValue::Null}}));
        QVERIFY(!awaitTask(api->fetchPeerPublicKey(QStringLiteral("u1"))));
        server.enqueue("GET", QStringLiteral("/api/v1/chat/prekeys/count"),
                       ScriptedResponse::json(QJsonObject{{QStringLiteral("count"), 9.8}}));
        QCOMPARE(awaitTask(api->preKeyCount()), qint64(9));
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output must be included after the class for
// the slots to be found.
TESSARO_TEST(ChatApiTest)
#include "chat_api_test.moc"
