/*
 * Checks how SMS log pages are read and requested, and how a chat room is found or created for a
 * contact. The parser tests hand JSON straight to the page type, while the query test compares
 * what a local scripted server logged. The room tests go through RoomFixture, whose server lists
 * the rooms a test gives it and answers a creation with id 9, so the resolved id tells a found
 * room from a new one. A room is resolved only once an account is signed in, because the account's
 * role decides which side of the pair the user takes.
 */
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/presentation/providers/chat_providers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

const QString kChatRoomsPath = QStringLiteral("/api/v1/chat/rooms");

// This is the smallest entry the parser accepts. The strict tests remove or spoil one field of it,
// so each failure has a single cause.
QJsonObject logEntry() {
    return QJsonObject{{QStringLiteral("id"), 3},
                       {QStringLiteral("created_at"), QStringLiteral("2024-03-10T05:35:00Z")}};
}

// The registry's chat client on a stand-in server that lists `rooms` and creates room 9.
struct RoomFixture {
    AccountStoreFixture accounts;
    StandInServer server;
    ProviderContainer container;
    QJsonArray rooms;

    RoomFixture() {
        if (!server.listen()) qFatal("the stand-in server did not start");
        auto client = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
        // The callback holds the client by shared pointer, which keeps it alive for as long as the
        // override exists. Each ChatApi built here shares that one client.
        container.overrideWith(chatApiProvider, [client](Ref &) { return std::make_shared<ChatApi>(client); });
        // The list is read when a request comes in, so a test may fill rooms after construction.
        // The handler keeps a pointer to this object, which therefore must not be copied or moved
        // while the server is in use.
        server.on("GET", kChatRoomsPath, [this](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("rooms"), rooms}});
        });
        // The posted body is echoed with an id added, so the hashes in the reply are the ones the
        // client chose.
        server.on("POST", kChatRoomsPath, [](const RecordedRequest &r) {
            QJsonObject room = r.json().toObject();
            room.insert(QStringLiteral("room_id"), 9);
            return ScriptedResponse::json(room, 201);
        });
    }
    // The hash is always me; the role alone decides whether the user is looked up as seller or as
    // buyer.
    void signIn(const QString &role) {
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("a"), QStringLiteral("me"), QString(), role));
    }
    std::optional<qint64> resolve(const domain::Contact &contact) {
        return awaitTask(resolveChatRoomForCounterparty(&container, contact));
    }
    // The contact's hashId differs from its userHash on purpose: rooms are matched by userHash,
    // and mixing up the two would look for h and find nothing.
    static domain::Contact peer(bool verified = true) {
        domain::Contact c;
        c.hashId = QStringLiteral("h");
        c.userHash = QStringLiteral("peer");
        c.isVerified = verified;
        return c;
    }
    static QJsonObject room(int id, const QString &seller, const QString &buyer) {
        return QJsonObject{{QStringLiteral("room_id"), id},
                           {QStringLiteral("seller_hash"), seller},
                           {QStringLiteral("buyer_hash"), buyer}};
    }
};

} // namespace

class ChatRoomAndSmsLogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void smsLogPages_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageSize");
        // Missing totals are not derived from the items: one entry is listed, yet the total is 0,
        // with page 1 and page size 20 as defaults.
        QTest::newRow("absent totals") << QJsonObject{{QStringLiteral("items"), QJsonArray{logEntry()}}} << 0 << 1
                                       << 20;
        QTest::newRow("given") << QJsonObject{{QStringLiteral("items"), QJsonArray{}},
                                              {QStringLiteral("total"), 41},
                                              {QStringLiteral("page"), 3},
                                              {QStringLiteral("page_size"), 20}}
                               << 41 << 3 << 20;
    }
    void smsLogPages() {
        QFETCH(QJsonObject, body);
        QFETCH(int, total);
        QFETCH(int, page);
        QFETCH(int, pageSize);
        const SmsLogsPage read = SmsLogsPage::fromBody(body);
        QCOMPARE(read.total, total);
        QCOMPARE(read.page, page);
        QCOMPARE(read.pageSize, pageSize);
    }

    void smsLogEntryIsReadStrictly_data() {
        QTest::addColumn<QJsonObject>("entry");
        QJsonObject noId = logEntry();
        noId.remove(QStringLiteral("id"));
        QJsonObject noDate = logEntry();
        noDate.remove(QStringLiteral("created_at"));
        QJsonObject badDate = logEntry();
        badDate.insert(QStringLiteral("created_at"), QStringLiteral("yesterday"));
        QJsonObject wrongKind = logEntry();
        // A status of the wrong JSON type must be refused and not treated as absent. An absent one
        // is allowed and reads as an empty string, as the bare entry in the test shows.
        wrongKind.insert(QStringLiteral("status"), 5);
        QTest::newRow("no id") << noId;
        QTest::newRow("no created_at") << noDate;
        QTest::newRow("malformed created_at") << badDate;
        QTest::newRow("status of another kind") << wrongKind;
    }
    void smsLogEntryIsReadStrictly() {
        QFETCH(QJsonObject, entry);
        bool failed = false;
        try {
            // One bad entry must fail the whole page; skipping it quietly would hide it behind a
            // shorter list.
            SmsLogsPage::fromBody(QJsonObject{{QStringLiteral("items"), QJsonArray{entry}}});
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        // The defaults of a bare entry.
        const SmsLogItem bare = SmsLogItem::fromJson(logEntry());
        QCOMPARE(bare.status, QString());
        QCOMPARE(bare.canResend, false);
        // The trailing Z makes 05:35 a UTC time. Read as local time it would be another instant on
        // a machine outside UTC, and this comparison would fail.
        QCOMPARE(bare.createdAt, QDateTime(QDate(2024, 3, 10), QTime(5, 35), Qt::UTC));
    }

    void listSmsLogsSendsThePeerOnlyWhenGiven() {
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", QStringLiteral("/api/v1/notifications/sms/logs"), ScriptedResponse::json(QJsonObject{}));
        ChatApi api(std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())));
        awaitTask(api.listSmsLogs(2, QStringLiteral("all"), QStringLiteral("  peer ")));
        awaitTask(api.listSmsLogs(1, QStringLiteral("sent"), QStringLiteral("   ")));
        const QList<RecordedRequest> asked = server.requests();
        // The queries are compared as text, which fixes the order of the parameters too. The peer
        // is trimmed, so "  peer " is sent as peer, and one made of blanks alone is left out
        // entirely.
        QCOMPARE(asked.at(0).query.toString(), QStringLiteral("scope=all&page=2&page_size=20&peer_hash=peer"));
        QCOMPARE(asked.at(1).query.toString(), QStringLiteral("scope=sent&page=1&page_size=20"));
    }

    void roomIsFoundOrCreatedForThePair_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QJsonArray>("rooms");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QString>("createdSeller");
        // Room 4 has the right buyer but another seller, so it must be passed over. Both sides
        // have to match, which leaves room 5.
        QTest::newRow("seller finds his room")
            << "seller" << QJsonArray{room(4, "other", "peer"), room(5, "me", "peer")} << qint64(5) << QString();
        // For a buyer the contact is the seller, so the pair looked for is peer/me.
        QTest::newRow("buyer's roles are swapped")
            << "buyer" << QJsonArray{room(6, "peer", "me")} << qint64(6) << QString();
        // ME is not me, so room 7 is no match. A creation is posted with seller me, and the
        // fixture answers with room 9.
        QTest::newRow("letter case differs: a new room")
            << "seller" << QJsonArray{room(7, "ME", "peer")} << qint64(9) << "me";
        QTest::newRow("buyer creates with the contact as seller") << "buyer" << QJsonArray{} << qint64(9) << "peer";
    }
    void roomIsFoundOrCreatedForThePair() {
        QFETCH(QString, role);
        QFETCH(QJsonArray, rooms);
        QFETCH(qint64, room);
        QFETCH(QString, createdSeller);
        RoomFixture f;
        f.signIn(role);
        f.rooms = rooms;
        QCOMPARE(f.resolve(RoomFixture::peer()), std::optional<qint64>(room));
        // An empty createdSeller marks the rows where a listed room is found, in which case
        // nothing may be posted.
        QCOMPARE(f.server.countOf(kChatRoomsPath, "POST"), createdSeller.isEmpty() ? 0 : 1);
        if (!createdSeller.isEmpty())
            QCOMPARE(f.server.requestsTo(kChatRoomsPath, "POST")
                         .first()
                         .json()
                         .toObject()
                         .value(QStringLiteral("seller_hash"))
                         .toString(),
                     createdSeller);
    }

    void noRoomWithoutAVerifiedPeerOrAnAccount() {
        RoomFixture f;
        // This case must come before signIn, as the fixture has no account only until then.
        QCOMPARE(f.resolve(RoomFixture::peer()), std::nullopt); // no active account
        f.signIn(QStringLiteral("seller"));
        QCOMPARE(f.resolve(RoomFixture::peer(false)), std::nullopt);
        domain::Contact noUser = RoomFixture::peer();
        noUser.userHash.reset();
        QCOMPARE(f.resolve(noUser), std::nullopt);
        // Every refusal above must be decided locally, before the room list is asked for or a room
        // is created.
        QCOMPARE(f.server.requests().size(), 0);
    }

private:
    // Plain C strings keep the data rows short; the hashes used there are ASCII, so the Latin-1
    // conversion loses nothing.
    static QJsonObject room(int id, const char *seller, const char *buyer) {
        return RoomFixture::room(id, QString::fromLatin1(seller), QString::fromLatin1(buyer));
    }
};

TESSARO_TEST(ChatRoomAndSmsLogTest)
#include "chat_room_and_sms_log_test.moc"
