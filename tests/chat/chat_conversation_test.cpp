#include "chat_room_server.h"

#include "core/account/account_manager.h"
#include "core/account/account_scope.h"
#include "core/account/unsent_work_guard.h"
#include "core/errors/error_texts.h"
#include "core/storage/key_value_store.h"
#include "features/chat/data/chat_secrets.h"
#include "features/chat/data/local_message_store.h"
#include "support/expiring_token.h"

#include <QScopeGuard>
#include <QTest>

using namespace chattest;
using namespace std::chrono_literals;

namespace {

const QString kSeller = QStringLiteral("s1");
const QString kBuyer = QStringLiteral("b1");
constexpr qint64 kRoom = 7;

// Two members, their keys and the chat service on one stand-in server.
struct Chat {
    ChatEnvironment env;
    FakeConnectivity connectivity;
    StandInServer server;
    std::unique_ptr<ChatRoomServer> rooms;

    Chat() {
        ConnectivityService::setInstance(&connectivity);
        if (!server.listen()) qFatal("the stand-in server did not start");
        rooms = std::make_unique<ChatRoomServer>(server);
    }
    ~Chat() { ConnectivityService::setInstance(nullptr); }

    void publish(const QString &user) {
        awaitTask(SignalService::forUser(user)->init());
        awaitTask(SignalService::forUser(user)->publishIfNeeded(rooms->keys.apiFor(user)));
    }
    // Both members with published keys and the seller's conversation open (null when it did not open).
    std::unique_ptr<ConversationSide> sellerWithKeys() {
        publish(kSeller);
        publish(kBuyer);
        auto seller = side(kSeller, kBuyer);
        if (!seller->open()) return nullptr;
        return seller;
    }
    std::unique_ptr<ConversationSide> side(const QString &user, const QString &peer, qint64 room = kRoom) {
        return std::make_unique<ConversationSide>(server, user, ConversationSide::peerArgs(room, peer));
    }
    // Waits for the catch-up of the connection the conversation made when it opened.
    bool caughtUp() const {
        return processEventsUntil([&] { return !afterIds(kRoom).isEmpty(); });
    }
    QList<qint64> receiptsOf(const QString &reader) const {
        QList<qint64> out;
        for (const ChatRoomServer::Receipt &r : rooms->receipts)
            if (r.reader == reader) out.append(r.upTo);
        return out;
    }
    int bundlesOf(const QString &user) const {
        return server.countOf(QStringLiteral("/api/v1/chat/prekeys/bundle/") + user);
    }
    QList<qint64> afterIds(qint64 room) const {
        QList<qint64> out;
        for (const RecordedRequest &r : rooms->historyRequests(room))
            if (r.query.hasQueryItem(QStringLiteral("after_id")))
                out.append(r.query.queryItemValue(QStringLiteral("after_id")).toLongLong());
        return out;
    }
};

// How a post's answer is lost on its way back, the server having taken nothing (yet).
enum class LostAnswer { timedOut, gatewayPage, closedBeforeAnswer };

// The room a lost post goes to: the seller's enciphered room with the buyer, or the buyer's
// support room (plain text), open and caught up with nothing on its way.
std::unique_ptr<ConversationSide> openCaughtUp(Chat &c, bool support) {
    std::unique_ptr<ConversationSide> side;
    if (support) {
        ChatConversationArgs args;
        args.roomIdText = QString::number(ChatRoomServer::kSupportRoom);
        args.peerName = QStringLiteral("پشتیبانی");
        args.supportMarked = true;
        side = std::make_unique<ConversationSide>(c.server, kBuyer, args);
        if (!side->open()) return nullptr;
    } else {
        side = c.sellerWithKeys();
        if (!side) return nullptr;
    }
    const qint64 room = side->state().roomId;
    if (!processEventsUntil([&] { return !c.afterIds(room).isEmpty(); })) return nullptr;
    if (!processEventsUntil([&] { return side->http->callsInFlight() == 0; })) return nullptr;
    return side;
}

QString postPathOf(qint64 room) {
    return room == ChatRoomServer::kSupportRoom ? QStringLiteral("/api/v1/chat/support/room/messages")
                                                : QStringLiteral("/api/v1/chat/rooms/%1/messages").arg(room);
}

// The next post to the room reaches the server, which keeps nothing, and its answer is lost.
void loseNextAnswer(Chat &c, qint64 room, LostAnswer lost) {
    switch (lost) {
    case LostAnswer::timedOut: c.server.enqueue("POST", postPathOf(room), ScriptedResponse::silence()); break;
    case LostAnswer::gatewayPage:
        c.server.enqueue(
            "POST", postPathOf(room),
            ScriptedResponse::text("<html><body><h1>504 Gateway Time-out</h1></body></html>", 504, "text/html"));
        break;
    case LostAnswer::closedBeforeAnswer: {
        ScriptedResponse cut;
        cut.dropConnection = true;
        c.server.enqueue("POST", postPathOf(room), cut);
        break;
    }
    }
}

// Sends `text` whose answer is lost; true once the post failed (the look right after it
// included). A post that waits for its answer waits a time-out on the test's clock.
bool sendWithLostAnswer(Chat &c, ConversationSide &side, const QString &text, LostAnswer lost) {
    const qint64 room = side.state().roomId;
    const auto posts = c.rooms->posts(room).size();
    loseNextAnswer(c, room, lost);
    auto sending = start(side.conversation->sendText(text));
    if (!processEventsUntil([&] { return c.rooms->posts(room).size() > posts; })) return false;
    for (int i = 0; i < 45 && !sending->done; ++i) {
        processEventsUntil([&] { return sending->done; }, 50);
        if (lost == LostAnswer::timedOut && !sending->done) c.env.clock.advance(1000ms);
    }
    return processEventsUntil([&] { return sending->done && side.http->callsInFlight() == 0; });
}

QString hhmm(const QDateTime &at) { return at.toLocalTime().toString(QStringLiteral("HH:mm")); }

const ChatRoomServer::Message *messageWithId(const QList<ChatRoomServer::Message> &messages, qint64 id) {
    for (const ChatRoomServer::Message &m : messages)
        if (m.id == id) return &m;
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(LostAnswer)

class ChatConversationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSignalTextReachesThePeerAndItsReceiptComesBack() {
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        auto buyer = c.side(kBuyer, kSeller);
        QVERIFY(buyer->open());
        QVERIFY(seller->state().signalReady);
        QVERIFY(!seller->state().legacyKeyHeld);

        awaitTask(seller->conversation->sendText(QStringLiteral(" سلام ")));
        QCOMPARE(seller->cleared, 1);
        const QList<ChatRoomServer::Message> &stored = c.rooms->rooms[kRoom];
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored.at(0).body.startsWith(QLatin1String("SIG:")));

        QVERIFY(processEventsUntil([&] { return buyer->texts() == QStringList{QStringLiteral("سلام")}; }));
        QVERIFY(!buyer->state().rows.at(0).isMine);
        // The buyer's receipt turns the seller's row to a double tick.
        QVERIFY(processEventsUntil([&] { return seller->state().rows.value(0).readByPeer; }));
        QCOMPARE(seller->state().rows.size(), 1);
        QCOMPARE(seller->state().rows.at(0).serverId, stored.at(0).id);
        QCOMPARE(seller->state().rows.at(0).time, hhmm(stored.at(0).sentAt));
        QCOMPARE(c.rooms->receipts.last().reader, kBuyer);
        QCOMPARE(c.rooms->receipts.last().upTo, stored.at(0).id);

        // A long text goes as its first 512 code points, a character outside the basic plane
        // counting once; the cipher text itself is posted whole.
        const QString smile = QStringLiteral("😀");
        const QString longText = QString(511, QChar(0x0633)) + smile.repeated(89);
        awaitTask(seller->conversation->sendText(longText));
        const QString cut = QString(511, QChar(0x0633)) + smile;
        QVERIFY(processEventsUntil([&] { return buyer->texts().value(1) == cut; }));
        QCOMPARE(seller->state().rows.at(1).text, cut);
        QCOMPARE(
            awaitTask(SignalService::forUser(kSeller)->tryDecrypt(kBuyer, c.rooms->rooms[kRoom].at(1).body)).outcome,
            SignalDecryptResult::Outcome::failed); // one's own message is never read back here

        // And the other way round.
        awaitTask(buyer->conversation->sendText(QStringLiteral("درود")));
        QVERIFY(processEventsUntil([&] { return seller->texts().value(2) == QStringLiteral("درود"); }));
    }

    void theEchoAndTheReplyConfirmOnlyTheirOwnRow() {
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);

        // The echo comes before the reply: one confirmed row.
        c.rooms->replyDelay = 1000ms;
        auto first = start(seller->conversation->sendText(QStringLiteral("یک")));
        QVERIFY(processEventsUntil([&] { return seller->state().rows.value(0).serverId.has_value(); }));
        c.env.clock.advance(1000ms);
        QVERIFY(processEventsUntil([&] { return first->done; }));
        QCOMPARE(seller->state().rows.size(), 1);

        // A send answered 500 stays unconfirmed.
        c.rooms->replyDelay = 0ms;
        c.rooms->failNextPosts = 1;
        awaitTask(seller->conversation->sendText(QStringLiteral("دو")));
        QCOMPARE(seller->state().rows.size(), 2);
        QCOMPARE(seller->state().rows.at(1).time, ChatConversation::kNowTime);
        QVERIFY(!seller->state().rows.at(1).serverId);
        QVERIFY(!seller->state().rows.at(1).readByPeer);
        QCOMPARE(seller->snacks.size(), 1);

        // Two sends on their way, posted one after the other: each echo confirms the row that
        // posted its body, and the failed row is left alone.
        c.rooms->replyDelay = 1000ms;
        auto third = start(seller->conversation->sendText(QStringLiteral("سه")));
        auto fourth = start(seller->conversation->sendText(QStringLiteral("چهار")));
        QVERIFY(processEventsUntil(
            [&] { return seller->state().rows.size() == 4 && seller->state().rows.at(2).serverId; }));
        QCOMPARE(c.rooms->posts(kRoom).size(), 3);
        QVERIFY(seller->state().rows.at(3).isPending());
        c.env.clock.advance(1000ms);
        QVERIFY(processEventsUntil([&] { return third->done && seller->state().rows.at(3).serverId; }));
        QVERIFY(!seller->state().rows.at(1).serverId);
        c.env.clock.advance(1000ms);
        QVERIFY(processEventsUntil([&] { return fourth->done; }));
        const ChatConversationState s = seller->state();
        QCOMPARE(s.rows.size(), 4);
        QSet<qint64> ids;
        for (const ChatConversationRow &row : s.rows) {
            if (!row.serverId) continue;
            QVERIFY(!ids.contains(*row.serverId));
            ids.insert(*row.serverId);
            const ChatRoomServer::Message *m = messageWithId(c.rooms->rooms[kRoom], *row.serverId);
            QVERIFY(m);
            QCOMPARE(row.postedBody, m->body);
            QCOMPARE(seller->conversation->knownText(*row.serverId), row.text);
        }
        QCOMPARE(ids.size(), 3);
        QCOMPARE(s.rows.at(1).time, ChatConversation::kNowTime);
        QVERIFY(!s.rows.at(1).serverId);
    }

    void aRoomWithoutPeerPostsPlainTextOnlyWhenItIsTheSupportRoom_data() {
        QTest::addColumn<qint64>("room");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("posts");
        QTest::newRow("opened by the support screen") << ChatRoomServer::kSupportRoom << true << true;
        QTest::newRow("the support room's id") << ChatRoomServer::kSupportRoom << false << true;
        QTest::newRow("another room") << qint64(8) << false << false;
    }
    void aRoomWithoutPeerPostsPlainTextOnlyWhenItIsTheSupportRoom() {
        QFETCH(qint64, room);
        QFETCH(bool, marked);
        QFETCH(bool, posts);
        Chat c;
        ChatConversationArgs args;
        args.roomIdText = QString::number(room);
        args.peerName = QStringLiteral("پشتیبانی");
        args.supportMarked = marked;
        ConversationSide user(c.server, kBuyer, args);
        QVERIFY(user.open());
        QCOMPARE(user.state().isSupport, posts);
        QVERIFY(!user.state().secureChannelMissing);

        awaitTask(user.conversation->sendText(QStringLiteral("برنامه باز نمی‌شود")));
        const QList<RecordedRequest> support = c.rooms->posts(ChatRoomServer::kSupportRoom);
        QCOMPARE(support.size(), posts ? 1 : 0);
        QCOMPARE(c.rooms->posts(8).size(), 0);
        QVERIFY(user.snacks.isEmpty());
        QCOMPARE(user.cleared, posts ? 1 : 0);
        if (posts) {
            QCOMPARE(support.at(0).json().toObject().value(QStringLiteral("body")).toString(),
                     QStringLiteral("برنامه باز نمی‌شود"));
            QVERIFY(user.state().rows.at(0).serverId);
        }
        // No key of a peer is looked for.
        for (const RecordedRequest &r : c.server.requests())
            QVERIFY2(r.method != "GET" || !r.path.contains(QLatin1String("key")), qPrintable(r.path));
    }

    void ownSignalBodiesReadAsSentUnlessThisDeviceSentThem() {
        Chat c;
        {
            auto seller = c.sellerWithKeys();
            QVERIFY(seller);
            awaitTask(seller->conversation->sendText(QStringLiteral("از این دستگاه")));
            QVERIFY(seller->state().rows.at(0).serverId);
        }
        // Another device of the seller's wrote too.
        c.rooms->store(kRoom, kSeller, QStringLiteral("SIG:AwAAAA=="));

        c.env.restartProcess();
        auto again = c.side(kSeller, kBuyer);
        QVERIFY(again->open());
        QCOMPARE(again->texts(), (QStringList{QStringLiteral("از این دستگاه"), ChatConversation::kOwnSignalBody}));
    }

    void aPeerWithoutKeysGetsNothing() {
        Chat c;
        c.publish(kSeller);
        const QString peer = QStringLiteral("nokeys");
        c.rooms->store(9, peer, QStringLiteral("SIG:AwAAAA=="));
        c.rooms->store(9, peer, QStringLiteral("ENC:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="));
        auto seller = c.side(kSeller, peer, 9);
        QVERIFY(seller->open());
        QCOMPARE(seller->snacks, QStringList{ChatConversation::kSecureChannelNotReady});
        QVERIFY(seller->state().secureChannelMissing);
        QCOMPARE(seller->texts(), QStringList(2, ChatConversation::kLockedBody));

        awaitTask(seller->conversation->sendText(QStringLiteral("سلام")));
        QCOMPARE(c.rooms->posts(9).size(), 0);
        QCOMPARE(seller->cleared, 0);
        QCOMPARE(seller->state().rows.size(), 2);
        QCOMPARE(seller->snacks.size(), 2);
        QCOMPARE(seller->snacks.last(), ChatConversation::kSecureChannelNotReady);
    }

    void aLegacyOnlyPeerTalksEncBothWays() {
        Chat c;
        c.publish(kSeller);
        const QString peer = QStringLiteral("old1");
        const QString sellerKey = awaitTask(ChatCrypto::getPublicKeyBase64(kSeller));
        c.rooms->legacyKeys.insert(peer, awaitTask(ChatCrypto::getPublicKeyBase64(peer)));
        const QByteArray secret = awaitTask(ChatCrypto::deriveSharedSecret(peer, sellerKey));
        c.rooms->store(10, peer, ChatCrypto::encrypt(QStringLiteral("درود"), secret));
        c.rooms->store(10, kSeller, ChatCrypto::encrypt(QStringLiteral("پاسخ"), secret));

        auto seller = c.side(kSeller, peer, 10);
        QVERIFY(seller->open());
        QVERIFY(seller->snacks.isEmpty());
        QVERIFY(seller->state().legacyKeyHeld);
        QCOMPARE(seller->texts(), (QStringList{QStringLiteral("درود"), QStringLiteral("پاسخ")}));

        awaitTask(seller->conversation->sendText(QStringLiteral("بعدی")));
        const QString body = c.rooms->rooms[10].last().body;
        QVERIFY(body.startsWith(QLatin1String("ENC:")));
        QCOMPARE(ChatCrypto::tryDecrypt(body, secret), std::optional<QString>(QStringLiteral("بعدی")));
        // The conversation registered the seller's key on the way.
        QVERIFY(processEventsUntil([&] { return c.rooms->legacyKeys.value(kSeller) == sellerKey; }));
    }

    void aSignalPeerIsNeverMovedToTheOlderScheme_data() {
        QTest::addColumn<bool>("tampered");
        QTest::newRow("bundle withheld") << false;
        QTest::newRow("bundle with a bad signature") << true;
    }
    void aSignalPeerIsNeverMovedToTheOlderScheme() {
        QFETCH(bool, tampered);
        Chat c;
        c.publish(kSeller);
        QByteArray identity(33, '\x05');
        if (tampered) {
            c.publish(kBuyer);
            c.rooms->keys.tamperSignatures = true;
            identity = QByteArray::fromBase64(c.rooms->keys.published.value(kBuyer)
                                                  .identity.value(QStringLiteral("identity_key"))
                                                  .toString()
                                                  .toLatin1());
        }
        // The seller trusts the buyer's Signal identity from before; the buyer also has a key of
        // the older scheme.
        awaitTask(SignalService::forUser(kSeller)->store().saveIdentity(kBuyer, identity));
        c.rooms->legacyKeys.insert(kBuyer, awaitTask(ChatCrypto::getPublicKeyBase64(kBuyer)));

        auto seller = c.side(kSeller, kBuyer);
        QVERIFY(seller->open());
        QVERIFY(!seller->state().legacyKeyHeld);
        QVERIFY(seller->state().secureChannelMissing);
        QCOMPARE(seller->snacks, QStringList{ChatConversation::kSecureChannelNotReady});
        awaitTask(seller->conversation->sendText(QStringLiteral("سلام")));
        QCOMPARE(c.rooms->posts(kRoom).size(), 0);
        QVERIFY(!c.server.requests().isEmpty());
        for (const RecordedRequest &r : c.server.requests())
            QVERIFY2(!r.path.startsWith(QLatin1String("/api/v1/chat/keys/")), qPrintable(r.path));
    }

    void aChangedPeerIdentityStopsSendingUntilAccepted() {
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        {
            auto buyer = c.side(kBuyer, kSeller);
            QVERIFY(buyer->open());
            awaitTask(buyer->conversation->sendText(QStringLiteral("اول")));
            QVERIFY(processEventsUntil([&] { return seller->texts() == QStringList{QStringLiteral("اول")}; }));
        }

        // The buyer starts over with a new identity and writes again.
        awaitTask(removeUserChatSecrets(kBuyer));
        c.publish(kBuyer);
        auto buyer = c.side(kBuyer, kSeller);
        QVERIFY(buyer->open());
        awaitTask(buyer->conversation->sendText(QStringLiteral("گوشی نو")));
        QVERIFY(processEventsUntil([&] { return seller->state().rows.size() == 2; }));
        QVERIFY(seller->state().peerIdentityChanged);
        QCOMPARE(seller->texts().at(1), ChatConversation::kIdentityChanged);

        const int postsBefore = c.rooms->posts(kRoom).size();
        awaitTask(seller->conversation->sendText(QStringLiteral("کی هستی؟")));
        QCOMPARE(c.rooms->posts(kRoom).size(), postsBefore);
        QCOMPARE(seller->cleared, 0);
        QCOMPARE(seller->snacks.last(), ChatConversation::kIdentityChanged);

        awaitTask(seller->conversation->acceptPeerIdentity());
        QVERIFY(!seller->state().peerIdentityChanged);
        QCOMPARE(seller->texts().at(1), QStringLiteral("گوشی نو"));
        awaitTask(seller->conversation->sendText(QStringLiteral("خوش آمدی")));
        QCOMPARE(seller->cleared, 1);
        QVERIFY(processEventsUntil([&] { return buyer->texts().contains(QStringLiteral("خوش آمدی")); }));
    }

    void aRoomIdThatIsNoPositiveNumberAsksNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("empty") << QString();
        QTest::newRow("negative") << QStringLiteral("-4");
        QTest::newRow("trailing letters") << QStringLiteral("12a");
    }
    void aRoomIdThatIsNoPositiveNumberAsksNothing() {
        QFETCH(QString, id);
        Chat c;
        ConversationSide user(c.server, kSeller,
                              ChatConversationArgs::fromRoute(id, QVariantMap{
                                                                      {QStringLiteral("hash"), kBuyer},
                                                                  }));
        awaitTask(user.conversation->start());
        QCOMPARE(user.state().error, std::optional<QString>(ChatConversation::kRoomNotFound));
        QVERIFY(!user.state().loading);
        QVERIFY(c.server.requests().isEmpty());
    }

    void routeExtrasGiveNameHashAndSupportMark() {
        const auto map = ChatConversationArgs::fromRoute(QStringLiteral("5"),
                                                         QVariantMap{{QStringLiteral("name"), QStringLiteral("علی")},
                                                                     {QStringLiteral("hash"), QStringLiteral("h1")},
                                                                     {QStringLiteral("peerName"), 3}});
        QCOMPARE(map.peerName, std::nullopt); // "peerName" present but not a text
        QCOMPARE(map.peerHash, std::optional<QString>(QStringLiteral("h1")));
        QVERIFY(!map.supportMarked);
        const auto support = ChatConversationArgs::fromRoute(
            QStringLiteral("5"),
            QVariantMap{{QStringLiteral("peerName"), QStringLiteral("پشتیبانی")}, {QStringLiteral("support"), true}});
        QVERIFY(support.supportMarked);
        QCOMPARE(support.peerHash, std::nullopt);
        const auto plain = ChatConversationArgs::fromRoute(QStringLiteral("5"), QStringLiteral("مریم"));
        QCOMPARE(plain.peerName, std::optional<QString>(QStringLiteral("مریم")));
        ChatConversationState s;
        s.peerName = plain.peerName;
        QCOMPARE(s.title(), QStringLiteral("گفتگو با مریم"));
        s.peerName = QString();
        QCOMPARE(s.title(), QStringLiteral("گفتگو"));
    }

    void aReadFrameMarksOwnRowsUpToItsId() {
        Chat c;
        c.rooms->nextId = 55;
        // Each cipher text is another (one is never made twice).
        c.rooms->store(kRoom, kSeller, QStringLiteral("SIG:AwAAAA=="));
        c.rooms->store(kRoom, kBuyer, QStringLiteral("سلام"));
        c.rooms->store(kRoom, kSeller, QStringLiteral("SIG:AwAAAQ=="));
        c.rooms->store(kRoom, kSeller, QStringLiteral("SIG:AwAAAg=="));
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        // The seller's own receipt for the buyer's row was posted (and not sent back to him).
        QVERIFY(processEventsUntil([&] { return !c.rooms->receipts.isEmpty(); }));
        QCOMPARE(c.rooms->receipts.at(0).upTo, 56);

        c.rooms->broadcast(kRoom, QJsonObject{{QStringLiteral("type"), QStringLiteral("read")},
                                              {QStringLiteral("up_to_message_id"), 57}});
        QVERIFY(processEventsUntil([&] { return seller->state().rows.value(2).readByPeer; }));
        QList<bool> read;
        for (const ChatConversationRow &row : seller->state().rows) read.append(row.readByPeer);
        QCOMPARE(read, (QList<bool>{true, false, true, false}));
    }

    void framesWithoutIdOrBodyAreIgnored_data() {
        QTest::addColumn<QJsonObject>("frame");
        const QJsonObject base{{QStringLiteral("type"), QStringLiteral("message")},
                               {QStringLiteral("sender_hash"), kBuyer},
                               {QStringLiteral("body"), QStringLiteral("x")},
                               {QStringLiteral("id"), 40}};
        QJsonObject zero = base;
        zero.insert(QStringLiteral("id"), 0);
        QJsonObject noId = base;
        noId.remove(QStringLiteral("id"));
        QJsonObject blank = base;
        blank.insert(QStringLiteral("body"), QStringLiteral("   "));
        QJsonObject noSender = base;
        noSender.remove(QStringLiteral("sender_hash"));
        QTest::newRow("id 0") << zero;
        QTest::newRow("no id") << noId;
        QTest::newRow("blank body") << blank;
        QTest::newRow("no sender") << noSender;
    }
    void framesWithoutIdOrBodyAreIgnored() {
        QFETCH(QJsonObject, frame);
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        c.rooms->broadcast(kRoom, frame);
        c.rooms->broadcast(kRoom, QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                                              {QStringLiteral("sender_hash"), kBuyer},
                                              {QStringLiteral("body"), QStringLiteral(" بعدی ")},
                                              {QStringLiteral("id"), 41}});
        QVERIFY(processEventsUntil([&] { return !seller->state().rows.isEmpty(); }));
        QCOMPARE(seller->texts(), QStringList{QStringLiteral("بعدی")});
    }

    void anOwnEchoFromAnotherDeviceAddsASentRow() {
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        const ChatRoomServer::Message &m = c.rooms->store(kRoom, kSeller, QStringLiteral("SIG:AwAAAA=="));
        c.rooms->broadcast(kRoom, ChatRoomServer::frameOf(m));
        QVERIFY(processEventsUntil([&] { return seller->state().rows.size() == 1; }));
        QCOMPARE(seller->texts(), QStringList{ChatConversation::kOwnSignalBody});
        QVERIFY(seller->state().rows.at(0).isMine);
        QCOMPARE(seller->state().rows.at(0).serverId, m.id);
    }

    // The room's socket carries the access token: one that expired is renewed through the
    // requests' refresh path before the socket connects.
    void theRoomSocketRenewsAnExpiredTokenBeforeConnecting() {
        Chat c;
        AccountManager &accounts = AccountManager::instance();
        accounts.closeForTesting();
        const auto closeAccounts = qScopeGuard([] { AccountManager::instance().closeForTesting(); });
        awaitTask(accounts.addAccount(QStringLiteral("فروشنده"), kSeller, QString(), QStringLiteral("seller")));
        const QString expired = accessTokenExpiringAt(c.env.clock.nowUtc().addSecs(-3600), QStringLiteral("old"));
        const QString renewed = accessTokenExpiringAt(c.env.clock.nowUtc().addSecs(3600), QStringLiteral("new"));
        awaitTask(accounts.saveTokens(kSeller, expired, QStringLiteral("r-s1")));
        const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
        c.server.on("POST", refreshPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), renewed}}));
        c.publish(kSeller);
        c.publish(kBuyer);
        ConversationSide seller(c.server, kSeller, ConversationSide::peerArgs(kRoom, kBuyer), true);
        QVERIFY(seller.open());
        QCOMPARE(seller.state().wsStatus, ChatWsStatus::connected);
        QCOMPARE(c.server.webSocketHandshakes().last().query.queryItemValue(QStringLiteral("token")), renewed);
        QCOMPARE(c.server.countOf(refreshPath), 1);
        QCOMPARE(c.server.requestsTo(refreshPath).first().json().toObject().value(QStringLiteral("refresh_token")),
                 QJsonValue(QStringLiteral("r-s1")));
    }

    void aReconnectionCatchesUpPageByPage_data() {
        QTest::addColumn<bool>("throughOffline");
        QTest::newRow("reconnecting") << false;
        QTest::newRow("reconnecting, offline") << true;
    }
    void aReconnectionCatchesUpPageByPage() {
        QFETCH(bool, throughOffline);
        Chat c;
        for (int i = 0; i < 3; ++i) c.rooms->store(kRoom, kBuyer, QStringLiteral("پیام %1").arg(i));
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        // The first connection catches up too, from the newest message of the first page.
        QVERIFY(c.caughtUp());
        QCOMPARE(c.afterIds(kRoom), QList<qint64>{3});

        for (int i = 3; i < 68; ++i) c.rooms->store(kRoom, kBuyer, QStringLiteral("پیام %1").arg(i));
        c.server.dropWebSockets();
        QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::reconnecting; }));
        if (throughOffline) c.connectivity.setOffline();
        c.env.clock.advance(1000ms);
        if (throughOffline) {
            QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::offline; }));
            QVERIFY(!seller->state().composerEnabled());
            QCOMPARE(seller->state().statusText(), std::optional<QString>(ChatConversation::kOffline));
            c.connectivity.setOnline();
        }
        QVERIFY(processEventsUntil([&] { return seller->state().rows.size() == 68; }));
        QCOMPARE(c.afterIds(kRoom), (QList<qint64>{3, 3, 33, 63}));
        QCOMPARE(seller->texts().last(), QStringLiteral("پیام 67"));
        QVERIFY(!seller->state().hasMoreNewer);
    }

    void theCatchUpEndsOnAPageWithNothingNewer() {
        Chat c;
        for (int i = 0; i < 3; ++i) c.rooms->store(kRoom, kBuyer, QStringLiteral("پیام %1").arg(i));
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        QVERIFY(c.caughtUp());
        for (int i = 3; i < 40; ++i) c.rooms->store(kRoom, kBuyer, QStringLiteral("پیام %1").arg(i));
        // The first page after the reconnection says there is more but brings nothing.
        c.server.enqueue("GET", QStringLiteral("/api/v1/chat/rooms/7/messages"),
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("messages"), QJsonArray{}},
                                                            {QStringLiteral("has_more_newer"), true}}));
        c.server.dropWebSockets();
        QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::reconnecting; }));
        c.env.clock.advance(1000ms);
        QVERIFY(processEventsUntil([&] { return c.afterIds(kRoom).size() == 2; }));

        // The next reconnection catches up from the same place: the first one had ended.
        QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::connected; }));
        c.server.dropWebSockets();
        QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::reconnecting; }));
        c.env.clock.advance(1000ms);
        QVERIFY(processEventsUntil([&] { return seller->state().rows.size() == 40; }));
        QCOMPARE(c.afterIds(kRoom), (QList<qint64>{3, 3, 3, 33}));
    }

    // A reconnection while the last one's catch-up still waits for its page is caught up
    // too, once that page is in: what came while this connection was down is not left out.
    void aReconnectionDuringACatchUpIsCaughtUpAfterIt() {
        Chat c;
        for (int i = 0; i < 3; ++i) c.rooms->store(kRoom, kBuyer, QStringLiteral("پیام %1").arg(i));
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        QVERIFY(c.caughtUp());
        // The first catch-up's page is held for five seconds and then says nothing is newer.
        c.server.enqueue("GET", QStringLiteral("/api/v1/chat/rooms/7/messages"),
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("messages"), QJsonArray{}},
                                                            {QStringLiteral("has_more_newer"), false}})
                             .after(5000ms));
        c.server.dropWebSockets();
        QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::reconnecting; }));
        c.env.clock.advance(1000ms);
        QVERIFY(processEventsUntil([&] { return c.afterIds(kRoom).size() == 2; }));

        // Meanwhile the buyer writes, and the connection drops and comes back again.
        for (int i = 3; i < 40; ++i) c.rooms->store(kRoom, kBuyer, QStringLiteral("پیام %1").arg(i));
        QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::connected; }));
        c.server.dropWebSockets();
        QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::reconnecting; }));
        c.env.clock.advance(1000ms);
        QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::connected; }));
        processEventsFor(50);
        QCOMPARE(c.afterIds(kRoom).size(), 2);

        c.env.clock.advance(4000ms);
        QVERIFY(processEventsUntil([&] { return seller->state().rows.size() == 40; }));
        QCOMPARE(c.afterIds(kRoom), (QList<qint64>{3, 3, 3, 33}));
        QCOMPARE(seller->texts().last(), QStringLiteral("پیام 39"));
    }

    // History pages leave the texts they read and the session with the peer stored: after a
    // restart the texts come from the device and the session goes on from the last page.
    void historyPagesStoreTheirTextsAndTheSession() {
        Chat c;
        c.publish(kSeller);
        c.publish(kBuyer);
        QVERIFY(awaitTask(SignalService::forUser(kBuyer)->ensureSession(c.rooms->keys.apiFor(kBuyer), kSeller)));
        QStringList written;
        for (int i = 0; i < 40; ++i) {
            written.append(QStringLiteral("قسط %1").arg(i));
            c.rooms->store(kRoom, kBuyer, awaitTask(SignalService::forUser(kBuyer)->encrypt(kSeller, written.last())));
        }
        QByteArray session;
        {
            auto seller = c.side(kSeller, kBuyer);
            QVERIFY(seller->open());
            awaitTask(seller->conversation->loadOlder());
            QCOMPARE(seller->texts(), written);
            session = awaitTask(SignalService::forUser(kSeller)->store().loadSession(kBuyer));
            QVERIFY(!SignalService::forUser(kSeller)->store().hasHeld());
        }
        c.env.restartProcess();
        QCOMPARE(awaitTask(SignalService::forUser(kSeller)->store().loadSession(kBuyer)), session);
        auto again = c.side(kSeller, kBuyer);
        QVERIFY(again->open());
        awaitTask(again->conversation->loadOlder());
        QCOMPARE(again->texts(), written);
    }

    // The server kept the post and its echo went out, but the answer was cut: the row is the
    // message, with its text, now and after the room opens again; no failure is shown.
    void aPostWhoseAnswerIsCutKeepsItsText_data() {
        QTest::addColumn<bool>("socketUp");
        QTest::newRow("socket up") << true;
        QTest::newRow("socket down") << false;
    }
    void aPostWhoseAnswerIsCutKeepsItsText() {
        QFETCH(bool, socketUp);
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        QVERIFY(c.caughtUp());
        if (!socketUp) {
            c.server.dropWebSockets();
            QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::reconnecting; }));
        }
        c.server.injectFault(ServerFault::closeMidBody, "POST", QStringLiteral("/api/v1/chat/rooms/7/messages"), 1);
        awaitTask(seller->conversation->sendText(QStringLiteral("سلام")));
        QCOMPARE(c.rooms->rooms[kRoom].size(), 1);
        const qint64 id = c.rooms->rooms[kRoom].at(0).id;
        QVERIFY(processEventsUntil([&] { return seller->state().rows.value(0).serverId == id; }));
        QCOMPARE(seller->texts(), QStringList{QStringLiteral("سلام")});
        QVERIFY(!seller->state().rows.at(0).sendFailed);
        QVERIFY2(seller->snacks.isEmpty(), qPrintable(seller->snacks.join(QLatin1Char('|'))));
        QCOMPARE(seller->conversation->knownText(id), std::optional<QString>(QStringLiteral("سلام")));
        if (!socketUp) {
            // The catch-up after the reconnection brings the server's copy: still one row.
            const int before = int(c.afterIds(kRoom).size());
            c.env.clock.advance(1000ms);
            QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::connected; }));
            QVERIFY(processEventsUntil([&] { return c.afterIds(kRoom).size() > before; }));
            QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
            QCOMPARE(seller->texts(), QStringList{QStringLiteral("سلام")});
        }
        seller.reset();
        c.env.restartProcess();
        auto again = c.side(kSeller, kBuyer);
        QVERIFY(again->open());
        QCOMPARE(again->texts(), QStringList{QStringLiteral("سلام")});
    }

    // The network sent one post twice and the server kept both copies: the peer reads the
    // message once (one cipher text reads only once), and the sender sees one row.
    void aCipherTextArrivingTwiceIsShownOnce_data() {
        QTest::addColumn<bool>("live");
        QTest::newRow("live") << true;
        QTest::newRow("history") << false;
    }
    void aCipherTextArrivingTwiceIsShownOnce() {
        QFETCH(bool, live);
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        std::unique_ptr<ConversationSide> buyer;
        if (live) {
            buyer = c.side(kBuyer, kSeller);
            QVERIFY(buyer->open());
        }
        awaitTask(seller->conversation->sendText(QStringLiteral("سلام")));
        const QString body = c.rooms->rooms[kRoom].at(0).body;
        const ChatRoomServer::Message &copy = c.rooms->store(kRoom, kSeller, body);
        c.rooms->broadcast(kRoom, ChatRoomServer::frameOf(copy));
        awaitTask(seller->conversation->sendText(QStringLiteral("فردا پرداخت می‌کنم")));
        const QStringList expected{QStringLiteral("سلام"), QStringLiteral("فردا پرداخت می‌کنم")};
        if (!live) {
            buyer = c.side(kBuyer, kSeller);
            QVERIFY(buyer->open());
        }
        QVERIFY(processEventsUntil([&] { return buyer->texts().contains(expected.last()); }));
        QCOMPARE(buyer->texts(), expected);
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        QCOMPARE(seller->texts(), expected);
    }

    // A message the peer wrote while the socket was down (or before it first stood) is caught
    // up from the newest message received, not from an own message posted meanwhile; then it
    // is receipted.
    void messagesWrittenWhileTheSocketWasDownAreCaughtUp_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("own message meanwhile") << QStringLiteral("own");
        QTest::newRow("empty room") << QStringLiteral("empty");
        QTest::newRow("before the first connection") << QStringLiteral("first");
    }
    void messagesWrittenWhileTheSocketWasDownAreCaughtUp() {
        QFETCH(QString, when);
        Chat c;
        QStringList expected;
        if (when != QLatin1String("empty")) {
            c.rooms->store(kRoom, kBuyer, QStringLiteral("یک"));
            expected.append(QStringLiteral("یک"));
        }
        qint64 missed = 0;
        QMetaObject::Connection hook;
        if (when == QLatin1String("first")) {
            // Written after the first page was read and before the socket stood.
            hook = QObject::connect(&c.server, &StandInServer::webSocketConnected, [&] {
                if (!missed) missed = c.rooms->store(kRoom, kBuyer, QStringLiteral("دو")).id;
            });
        }
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        if (when != QLatin1String("first")) {
            QVERIFY(c.caughtUp());
            c.server.dropWebSockets();
            QVERIFY(processEventsUntil([&] { return seller->state().wsStatus == ChatWsStatus::reconnecting; }));
            missed = c.rooms->store(kRoom, kBuyer, QStringLiteral("دو")).id;
            if (when == QLatin1String("own")) {
                awaitTask(seller->conversation->sendText(QStringLiteral("سه")));
                QVERIFY(seller->state().rows.last().serverId > missed);
            }
            c.env.clock.advance(1000ms);
        }
        QObject::disconnect(hook);
        expected.append(QStringLiteral("دو"));
        if (when == QLatin1String("own")) expected.append(QStringLiteral("سه"));
        QVERIFY(processEventsUntil([&] {
            QStringList texts = seller->texts();
            std::sort(texts.begin(), texts.end());
            QStringList sorted = expected;
            std::sort(sorted.begin(), sorted.end());
            return texts == sorted;
        }));
        QVERIFY(processEventsUntil([&] { return c.receiptsOf(kSeller).contains(missed); }));
        // The live frames go on from there.
        const ChatRoomServer::Message &next = c.rooms->store(kRoom, kBuyer, QStringLiteral("چهار"));
        c.rooms->broadcast(kRoom, ChatRoomServer::frameOf(next));
        QVERIFY(processEventsUntil([&] { return c.receiptsOf(kSeller).contains(next.id); }));
    }

    // Nothing is receipted while the user cannot see the conversation; once he can, it is.
    void receiptsWaitUntilTheConversationIsSeen() {
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        QVERIFY(c.caughtUp());
        seller->conversation->setSeen(false);
        auto buyer = c.side(kBuyer, kSeller);
        QVERIFY(buyer->open());
        awaitTask(buyer->conversation->sendText(QStringLiteral("سلام")));
        QVERIFY(processEventsUntil([&] { return seller->texts() == QStringList{QStringLiteral("سلام")}; }));
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        QVERIFY(c.receiptsOf(kSeller).isEmpty());
        QVERIFY(!buyer->state().rows.at(0).readByPeer);

        seller->conversation->setSeen(true);
        const qint64 id = *seller->state().rows.at(0).serverId;
        QVERIFY(processEventsUntil([&] { return c.receiptsOf(kSeller) == QList<qint64>{id}; }));
        QVERIFY(processEventsUntil([&] { return buyer->state().rows.at(0).readByPeer; }));
    }

    // The buyer starts over with new keys. The seller learns it before his next message goes
    // (when the room opens, or before a send after a pause), and what reaches the buyer with
    // the old keys is never receipted as read.
    void aPeerWithNewKeysGetsNothingUntilTheyAreAccepted_data() {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("after a pause") << false;
        QTest::newRow("when the room opens") << true;
    }
    void aPeerWithNewKeysGetsNothingUntilTheyAreAccepted() {
        QFETCH(bool, reopen);
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        awaitTask(seller->conversation->sendText(QStringLiteral("سلام")));

        awaitTask(removeUserChatSecrets(kBuyer));
        c.publish(kBuyer);
        // Right away, before any look at the buyer's keys: this one goes with the old keys.
        awaitTask(seller->conversation->sendText(QStringLiteral("دوم")));
        QCOMPARE(c.rooms->posts(kRoom).size(), 2);
        {
            auto buyer = c.side(kBuyer, kSeller);
            QVERIFY(buyer->open());
            QCOMPARE(buyer->texts(), QStringList(2, ChatConversation::kLockedBody));
            QVERIFY(processEventsUntil([&] { return buyer->http->callsInFlight() == 0; }));
        }
        QVERIFY(c.receiptsOf(kBuyer).isEmpty());
        QVERIFY(!seller->state().rows.at(1).readByPeer);

        // The buyer's keys are looked at again after a pause (each look costs him a one-time key).
        const auto pause = std::chrono::milliseconds(SignalService::kIdentityLookIntervalMs + 1000);
        if (reopen) {
            seller.reset();
            c.env.clock.advance(pause);
            seller = c.side(kSeller, kBuyer);
            QVERIFY(seller->open());
            QVERIFY(seller->state().peerIdentityChanged);
        } else {
            c.env.clock.advance(pause);
        }
        awaitTask(seller->conversation->sendText(QStringLiteral("سوم")));
        QCOMPARE(c.rooms->posts(kRoom).size(), 2);
        QVERIFY(seller->state().peerIdentityChanged);
        QCOMPARE(seller->snacks.last(), ChatConversation::kIdentityChanged);
        // Known at the press, the composer keeps the text; found by the look after it was
        // taken, the text is kept, failed, in its row.
        QCOMPARE(seller->cleared, reopen ? 0 : 3);
        if (!reopen) {
            QCOMPARE(seller->texts().last(), QStringLiteral("سوم"));
            QVERIFY(seller->state().rows.last().sendFailed);
        }

        // Once accepted, the text goes with the new keys and the buyer reads it.
        awaitTask(seller->conversation->acceptPeerIdentity());
        QVERIFY(!seller->state().peerIdentityChanged);
        if (reopen)
            awaitTask(seller->conversation->sendText(QStringLiteral("سوم")));
        else
            awaitTask(seller->conversation->resend(seller->state().rows.last().localKey));
        QCOMPARE(c.rooms->posts(kRoom).size(), 3);
        auto buyer = c.side(kBuyer, kSeller);
        QVERIFY(buyer->open());
        QCOMPARE(buyer->texts().last(), QStringLiteral("سوم"));
    }

    // A send the server refuses says so, keeps its text when the room closes and opens
    // again, and goes when sent again.
    void aFailedSendIsKeptAndSentAgain() {
        Chat c;
        {
            auto seller = c.sellerWithKeys();
            QVERIFY(seller);
            c.rooms->failNextPosts = 1;
            awaitTask(seller->conversation->sendText(QStringLiteral("قسط را فردا می‌دهم")));
            QCOMPARE(seller->cleared, 1);
            QCOMPARE(seller->state().rows.size(), 1);
            QVERIFY(seller->state().rows.at(0).sendFailed);
            QVERIFY(!seller->state().rows.at(0).isSent());
            QCOMPARE(seller->snacks.size(), 1);
        }
        auto seller = c.side(kSeller, kBuyer);
        QVERIFY(seller->open());
        QCOMPARE(seller->texts(), QStringList{QStringLiteral("قسط را فردا می‌دهم")});
        const ChatConversationRow row = seller->state().rows.at(0);
        QVERIFY(row.sendFailed);
        QVERIFY(row.localKey);
        QVERIFY(!row.serverId);

        awaitTask(seller->conversation->resend(row.localKey));
        QCOMPARE(c.rooms->posts(kRoom).size(), 2);
        QCOMPARE(c.rooms->rooms[kRoom].size(), 1);
        QVERIFY(seller->state().rows.at(0).isSent());
        QVERIFY(!seller->state().rows.at(0).sendFailed);
        auto buyer = c.side(kBuyer, kSeller);
        QVERIFY(buyer->open());
        QCOMPARE(buyer->texts(), QStringList{QStringLiteral("قسط را فردا می‌دهم")});
    }

    // The first send after a long pause looks at the peer's published keys first. The text
    // is taken at the press (its row stands, the composer is empty) so a second press while
    // the look is on its way posts nothing more.
    void aSecondPressWhileThePeersKeysAreLookedAtPostsNothing() {
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        QVERIFY(c.caughtUp());
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        c.env.clock.advance(std::chrono::hours(25));
        c.rooms->keys.bundleDelay = 2000ms;
        const int looks = c.bundlesOf(kBuyer);
        const QString text = QStringLiteral("فردا می‌آیم");
        // The screen: a press sends what the composer holds, which the conversation empties.
        QString composer = text;
        QObject::connect(seller->conversation.get(), &ChatConversation::composerCleared,
                         [&composer] { composer.clear(); });
        auto first = start(seller->conversation->sendText(composer));
        QVERIFY(processEventsUntil([&] { return c.bundlesOf(kBuyer) > looks; }));
        QCOMPARE(seller->texts(), QStringList{text});
        QVERIFY(seller->state().rows.at(0).isPending());
        QCOMPARE(composer, QString());
        auto second = start(seller->conversation->sendText(composer));
        QVERIFY(processEventsUntil([&] { return second->done; }));
        c.env.clock.advance(2000ms);
        QVERIFY(processEventsUntil([&] { return first->done; }));
        QVERIFY(processEventsUntil([&] { return seller->state().rows.value(0).serverId.has_value(); }));
        QCOMPARE(c.rooms->posts(kRoom).size(), 1);
        QCOMPARE(seller->texts(), QStringList{text});
    }

    // A text taken from the composer is posted, or kept with its text, though the user leaves
    // the room while it is enciphered (the keyring writing the session) or while the server is
    // asked about a post whose answer was lost. A lost post the server does not show yet is
    // kept of unknown outcome (never as failed), and its copy the server takes later confirms
    // it on reopening.
    void aTakenTextIsPostedOrKeptWhenTheRoomIsLeft_data() {
        QTest::addColumn<bool>("lostAnswer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the session being written") << false << true;
        QTest::newRow("a lost answer asked about, the server kept it") << true << true;
        QTest::newRow("a lost answer asked about, the server shows none yet") << true << false;
    }
    void aTakenTextIsPostedOrKeptWhenTheRoomIsLeft() {
        QFETCH(bool, lostAnswer);
        QFETCH(bool, kept);
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        QVERIFY(c.caughtUp());
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        const QString text = QStringLiteral("قسط سوم را واریز کردم");
        const QString path = QStringLiteral("/api/v1/chat/rooms/7/messages");
        if (lostAnswer) {
            c.rooms->echoPosts = false;
            c.rooms->afterDelay = 1000ms;
            if (kept) {
                c.server.injectFault(ServerFault::closeBeforeAnswer, "POST", path, 1);
            } else {
                ScriptedResponse cut;
                cut.dropConnection = true;
                c.server.enqueue("POST", path, cut);
            }
        } else {
            c.env.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
        }
        const auto pages = c.afterIds(kRoom).size();
        auto sending = start(seller->conversation->sendText(text));
        if (lostAnswer)
            QVERIFY(processEventsUntil([&] { return c.afterIds(kRoom).size() > pages; }));
        else
            QVERIFY(processEventsUntil([&] { return c.env.secrets.held > 0; }));
        QCOMPARE(seller->cleared, 1);

        // The user goes back.
        seller->conversation->close();
        if (lostAnswer) {
            c.env.clock.advance(1000ms);
        } else {
            c.env.secrets.setMode(InMemorySecretStorage::Mode::Normal);
            c.env.secrets.release();
        }
        QVERIFY(processEventsUntil([&] { return sending->done && c.env.secrets.held == 0; }));
        QVERIFY(processEventsUntil([&] { return c.rooms->rooms[kRoom].size() == (kept ? 1 : 0); }));
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        seller.reset();

        auto again = c.side(kSeller, kBuyer);
        QVERIFY(again->open());
        QCOMPARE(again->texts(), QStringList{text});
        QCOMPARE(again->state().rows.at(0).isSent(), kept);
        QCOMPARE(again->state().rows.at(0).sendFailed, !kept);
        QCOMPARE(again->state().rows.at(0).outcomeUnknown, !kept);
        QCOMPARE(c.rooms->posts(kRoom).size(), 1);
        if (kept) return;

        // The server takes the post late: the row reads as sent, the message is one.
        const QString body = c.rooms->posts(kRoom).last().json().toObject().value(QStringLiteral("body")).toString();
        c.env.clock.advance(3000ms);
        const ChatRoomServer::Message late = c.rooms->store(kRoom, kSeller, body);
        c.rooms->broadcast(kRoom, ChatRoomServer::frameOf(late));
        QVERIFY(processEventsUntil([&] { return again->state().rows.value(0).serverId == late.id; }));
        QCOMPARE(again->texts(), QStringList{text});
        QCOMPARE(c.rooms->posts(kRoom).size(), 1);
        QCOMPARE(c.rooms->rooms[kRoom].size(), 1);
    }

    // A text taken just before another account becomes the active one is neither posted as
    // that account nor dropped: it is kept, failed, for its own account, and goes when sent
    // again under it.
    void aTextTakenBeforeAnAccountSwitchIsKeptForItsAccount() {
        Chat c;
        AccountManager &accounts = AccountManager::instance();
        accounts.closeForTesting();
        const auto closeAccounts = qScopeGuard([] { AccountManager::instance().closeForTesting(); });
        awaitTask(accounts.addAccount(QStringLiteral("فروشنده"), kSeller, QString(), QStringLiteral("seller")));
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        QVERIFY(c.caughtUp());
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        // The first send after a long pause looks at the buyer's keys first, slowly.
        c.env.clock.advance(std::chrono::hours(25));
        c.rooms->keys.bundleDelay = 2000ms;
        const int looks = c.bundlesOf(kBuyer);
        const QString text = QStringLiteral("صورت‌حساب را فرستادم");
        auto sending = start(seller->conversation->sendText(text));
        QVERIFY(processEventsUntil([&] { return c.bundlesOf(kBuyer) > looks; }));
        awaitTask(
            accounts.addAccount(QStringLiteral("دیگری"), QStringLiteral("o1"), QString(), QStringLiteral("buyer")));
        c.env.clock.advance(2000ms);
        QVERIFY(processEventsUntil([&] { return sending->done; }));
        QCOMPARE(c.rooms->posts(kRoom).size(), 0);
        QCOMPARE(seller->texts(), QStringList{text});
        QVERIFY(seller->state().rows.at(0).sendFailed);
        QVERIFY(!seller->state().rows.at(0).outcomeUnknown);

        awaitTask(accounts.switchTo(kSeller));
        awaitTask(seller->conversation->resend(seller->state().rows.at(0).localKey));
        QCOMPARE(c.rooms->posts(kRoom).size(), 1);
        QVERIFY(seller->state().rows.at(0).isSent());
    }

    // A text the server refused stays, failed and with its text, when the user looks at his
    // other account and comes back; quitting asks first and names it.
    void aFailedTextOutlivesAnAccountSwitchAndQuittingNamesIt() {
        Chat c;
        const QString text = QStringLiteral("قسط را فردا می‌دهم");
        {
            auto seller = c.sellerWithKeys();
            QVERIFY(seller);
            c.rooms->failNextPosts = 1;
            awaitTask(seller->conversation->sendText(text));
            QVERIFY(seller->state().rows.at(0).sendFailed);
        }
        // Another account becomes the active one, then this one again.
        for (int i = 0; i < 2; ++i) {
            ProviderContainer scratch;
            AccountScope::dropPerAccount(scratch);
        }
        auto seller = c.side(kSeller, kBuyer);
        QVERIFY(seller->open());
        QCOMPARE(seller->texts(), QStringList{text});
        QVERIFY(seller->state().rows.at(0).sendFailed);

        QObject prompt;
        UnsentWorkGuard &guard = UnsentWorkGuard::instance();
        guard.setPrompt(&prompt);
        const auto noPrompt = qScopeGuard([] { UnsentWorkGuard::instance().setPrompt(nullptr); });
        auto quitting = start(guard.mayLeave(&seller->container, AccountLeaving::quit));
        QVERIFY(processEventsUntil([&] { return guard.state().step == UnsentWorkGuardState::Step::asking; }));
        QCOMPARE(guard.state().elsewhere, QStringList{ChatOutbox::unsentPhrase(1)});
        QCOMPARE(guard.state().left, UnsentWork{});
        guard.answer(false);
        QVERIFY(processEventsUntil([&] { return quitting->done; }));
        QCOMPARE(quitting->value, std::optional<bool>(false));
        QCOMPARE(seller->texts(), QStringList{text});

        // Given up, it is gone, and quitting loses nothing.
        seller->conversation->discard(seller->state().rows.at(0).localKey);
        QVERIFY(seller->texts().isEmpty());
        QCOMPARE(awaitTask(guard.mayLeave(&seller->container, AccountLeaving::quit)), true);
        QCOMPARE(c.rooms->posts(kRoom).size(), 1);
    }

    // A message that comes in a frame while the catch-up page holding it is on its way, with a
    // keyring slow to answer, is deciphered once: its row reads it, and it is receipted.
    void aMessageInAFrameAndInTheCatchUpPageIsDecipheredOnce() {
        Chat c;
        c.publish(kSeller);
        c.publish(kBuyer);
        QVERIFY(awaitTask(SignalService::forUser(kBuyer)->ensureSession(c.rooms->keys.apiFor(kBuyer), kSeller)));
        const QString text = QStringLiteral("رسید پرداخت را فرستادم");
        const QString body = awaitTask(SignalService::forUser(kBuyer)->encrypt(kSeller, text));
        // Written after the first page was read, before the socket stood: the catch-up of the
        // first connection brings it, and it is also sent as a frame.
        c.rooms->afterDelay = 1000ms;
        qint64 id = 0;
        const QMetaObject::Connection hook = QObject::connect(&c.server, &StandInServer::webSocketConnected, [&] {
            if (!id) id = c.rooms->store(kRoom, kBuyer, body).id;
        });
        auto seller = c.side(kSeller, kBuyer);
        QVERIFY(seller->open());
        QObject::disconnect(hook);
        QVERIFY(processEventsUntil([&] { return !c.afterIds(kRoom).isEmpty(); }));
        QVERIFY(id > 0);
        c.env.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
        c.rooms->broadcast(kRoom, ChatRoomServer::frameOf(c.rooms->rooms[kRoom].last()));
        QVERIFY(processEventsUntil([&] { return c.env.secrets.held > 0; }));
        c.env.clock.advance(1000ms);
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        c.env.secrets.setMode(InMemorySecretStorage::Mode::Normal);
        c.env.secrets.release();
        QVERIFY(processEventsUntil([&] { return c.env.secrets.held == 0; }));
        QVERIFY(processEventsUntil([&] { return seller->texts() == QStringList{text}; }));
        QVERIFY(processEventsUntil([&] { return c.receiptsOf(kSeller).contains(id); }));
        // Receipts go on past it.
        const QString next = QStringLiteral("دریافت شد؟");
        const ChatRoomServer::Message &m =
            c.rooms->store(kRoom, kBuyer, awaitTask(SignalService::forUser(kBuyer)->encrypt(kSeller, next)));
        c.rooms->broadcast(kRoom, ChatRoomServer::frameOf(m));
        QVERIFY(processEventsUntil([&] { return c.receiptsOf(kSeller).contains(m.id); }));
        QCOMPARE(seller->texts(), (QStringList{text, next}));
    }

    // The sender's text survives every copy the server keeps: a post the server kept though
    // it answered with an error, then sent again, reads as his text after a restart.
    void aResentTextTheServerKeptTwiceReadsAsSentAfterARestart() {
        Chat c;
        const QString text = QStringLiteral("چک را فردا می‌آورم");
        {
            auto seller = c.sellerWithKeys();
            QVERIFY(seller);
            c.rooms->failNextPosts = 1;
            c.rooms->keepFailedPosts = true;
            awaitTask(seller->conversation->sendText(text));
            QVERIFY(seller->state().rows.at(0).sendFailed);
            awaitTask(seller->conversation->resend(seller->state().rows.at(0).localKey));
            QVERIFY(seller->state().rows.at(0).isSent());
            QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        }
        QCOMPARE(c.rooms->rooms[kRoom].size(), 2);
        QCOMPARE(c.rooms->rooms[kRoom].at(0).body, c.rooms->rooms[kRoom].at(1).body);
        c.env.restartProcess();
        auto again = c.side(kSeller, kBuyer);
        QVERIFY(again->open());
        QCOMPARE(again->texts(), QStringList{text});
        QVERIFY(again->state().rows.at(0).isSent());
    }

    // The peer's published keys are looked at when the room opens and before a send after a
    // quiet pause, each look costing him one of his one-time keys: sends in between ask
    // nothing.
    void thePeersKeysAreLookedAtWhenTheRoomOpensAndAfterAPause() {
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        // The session was built from his bundle: that was the look.
        QCOMPARE(c.bundlesOf(kBuyer), 1);
        for (int i = 0; i < 4; ++i) {
            c.env.clock.advance(std::chrono::minutes(1));
            awaitTask(seller->conversation->sendText(QStringLiteral("پیام %1").arg(i)));
        }
        QCOMPARE(c.rooms->posts(kRoom).size(), 4);
        QCOMPARE(c.bundlesOf(kBuyer), 1);

        c.env.clock.advance(std::chrono::milliseconds(SignalService::kIdentityLookIntervalMs));
        awaitTask(seller->conversation->sendText(QStringLiteral("بعد از مکث")));
        QCOMPARE(c.bundlesOf(kBuyer), 2);
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        seller.reset();

        // Opening the room looks again, however recent the last look; a send right after
        // it asks nothing.
        auto again = c.side(kSeller, kBuyer);
        QVERIFY(again->open());
        QCOMPARE(c.bundlesOf(kBuyer), 3);
        awaitTask(again->conversation->sendText(QStringLiteral("تازه")));
        QCOMPARE(c.rooms->posts(kRoom).size(), 6);
        QCOMPARE(c.bundlesOf(kBuyer), 3);
    }

    // The buyer reinstalls and publishes a new identity. The seller notices it before his
    // next text goes, the same day: with the room open after a pause, when he opens the room
    // again, and after a restart; once he accepts it, the buyer reads the text.
    void aPeerWhoStartedOverReadsTheNextText_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("minutes");
        QTest::newRow("ten minutes later, the room open") << QStringLiteral("open") << 10;
        QTest::newRow("an hour later, the room opened again") << QStringLiteral("reopen") << 60;
        QTest::newRow("after a restart") << QStringLiteral("restart") << 2;
    }
    void aPeerWhoStartedOverReadsTheNextText() {
        QFETCH(QString, how);
        QFETCH(int, minutes);
        Chat c;
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        {
            auto buyer = c.side(kBuyer, kSeller);
            QVERIFY(buyer->open());
            awaitTask(seller->conversation->sendText(QStringLiteral("سلام")));
            QVERIFY(processEventsUntil([&] { return buyer->texts() == QStringList{QStringLiteral("سلام")}; }));
        }
        awaitTask(removeUserChatSecrets(kBuyer));
        c.publish(kBuyer);
        c.env.clock.advance(std::chrono::minutes(minutes));
        if (how != QLatin1String("open")) {
            seller.reset();
            if (how == QLatin1String("restart")) c.env.restartProcess();
            seller = c.side(kSeller, kBuyer);
            QVERIFY(seller->open());
        }
        const int posted = int(c.rooms->posts(kRoom).size());
        const QString text = QStringLiteral("قسط این ماه رسید");
        awaitTask(seller->conversation->sendText(text));
        QVERIFY(seller->state().peerIdentityChanged);
        QCOMPARE(c.rooms->posts(kRoom).size(), posted);
        QCOMPARE(seller->snacks.last(), ChatConversation::kIdentityChanged);

        awaitTask(seller->conversation->acceptPeerIdentity());
        QVERIFY(!seller->state().peerIdentityChanged);
        // Taken before the look found the new identity, the text waits in its row, failed.
        const ChatConversationRow last = seller->state().rows.last();
        if (last.sendFailed && last.text == text)
            awaitTask(seller->conversation->resend(last.localKey));
        else
            awaitTask(seller->conversation->sendText(text));
        QCOMPARE(c.rooms->posts(kRoom).size(), posted + 1);
        auto buyer = c.side(kBuyer, kSeller);
        QVERIFY(buyer->open());
        QCOMPARE(buyer->texts().last(), text);
    }

    // Two equal texts in the support room (plain text, equal bodies): the second's answer is
    // lost before the first's echo came, or while the socket reconnects. Each row keeps its
    // own message, or the second reads as of unknown outcome when the server shows none for
    // it (it may still take it); the first row never gives its message to the second.
    void twoEqualTextsKeepOneMessageEach_data() {
        QTest::addColumn<bool>("socketDown");
        QTest::addColumn<bool>("secondKept");
        QTest::newRow("before the first's echo") << false << true;
        QTest::newRow("while the socket reconnects") << true << true;
        QTest::newRow("the server shows none for the second") << false << false;
    }
    void twoEqualTextsKeepOneMessageEach() {
        QFETCH(bool, socketDown);
        QFETCH(bool, secondKept);
        Chat c;
        c.rooms->echoPosts = false;
        ChatConversationArgs args;
        args.roomIdText = QString::number(ChatRoomServer::kSupportRoom);
        args.peerName = QStringLiteral("پشتیبانی");
        args.supportMarked = true;
        ConversationSide user(c.server, kBuyer, args);
        QVERIFY(user.open());
        QVERIFY(processEventsUntil([&] { return !c.afterIds(ChatRoomServer::kSupportRoom).isEmpty(); }));
        QVERIFY(processEventsUntil([&] { return user.http->callsInFlight() == 0; }));
        if (socketDown) {
            c.server.dropWebSockets();
            QVERIFY(processEventsUntil([&] { return user.state().wsStatus == ChatWsStatus::reconnecting; }));
        }

        const QString text = QStringLiteral("سلام، کسی هست؟");
        awaitTask(user.conversation->sendText(text));
        const QString path = QStringLiteral("/api/v1/chat/support/room/messages");
        if (secondKept) {
            c.server.injectFault(ServerFault::closeBeforeAnswer, "POST", path, 1);
        } else {
            ScriptedResponse cut;
            cut.dropConnection = true;
            c.server.enqueue("POST", path, cut);
        }
        awaitTask(user.conversation->sendText(text));
        const QList<ChatRoomServer::Message> &stored = c.rooms->rooms[ChatRoomServer::kSupportRoom];
        QCOMPARE(stored.size(), secondKept ? 2 : 1);

        const auto check = [&] {
            const QList<ChatConversationRow> rows = user.state().rows;
            QCOMPARE(rows.size(), 2);
            QCOMPARE(user.texts(), QStringList(2, text));
            QVERIFY(rows.at(0).localKey && rows.at(1).localKey && rows.at(0).localKey != rows.at(1).localKey);
            QCOMPARE(rows.at(0).serverId, std::optional<qint64>(stored.at(0).id));
            QVERIFY(rows.at(0).isSent());
            if (secondKept) {
                QCOMPARE(rows.at(1).serverId, std::optional<qint64>(stored.at(1).id));
                QVERIFY(!rows.at(1).sendFailed);
            } else {
                QVERIFY(!rows.at(1).serverId);
                QVERIFY(rows.at(1).sendFailed);
                QVERIFY(rows.at(1).outcomeUnknown);
            }
        };
        check();
        if (QTest::currentTestFailed()) return;
        if (socketDown) {
            // The catch-up after the reconnection brings both messages: still a row each.
            const auto pages = c.afterIds(ChatRoomServer::kSupportRoom).size();
            c.env.clock.advance(1000ms);
            QVERIFY(processEventsUntil([&] { return user.state().wsStatus == ChatWsStatus::connected; }));
            QVERIFY(processEventsUntil([&] { return c.afterIds(ChatRoomServer::kSupportRoom).size() > pages; }));
            QVERIFY(processEventsUntil([&] { return user.http->callsInFlight() == 0; }));
            check();
        }
    }

    // A post whose answer is lost and which the server does not show right after: it may
    // still take it. The row reads as of unknown outcome, never as failed, and the server's
    // copy that arrives seconds later (its echo, or the catch-up after a reconnection)
    // confirms it: one row, one message, one post.
    void aLostPostTheServerTakesLateReadsAsSentOnce_data() {
        QTest::addColumn<LostAnswer>("lost");
        QTest::addColumn<bool>("support");
        QTest::addColumn<bool>("catchUp");
        QTest::newRow("time-out, support room, echo") << LostAnswer::timedOut << true << false;
        QTest::newRow("time-out, enciphered, catch-up") << LostAnswer::timedOut << false << true;
        QTest::newRow("gateway 504 page, support room, catch-up") << LostAnswer::gatewayPage << true << true;
        QTest::newRow("gateway 504 page, enciphered, echo") << LostAnswer::gatewayPage << false << false;
        QTest::newRow("closed before answer, support room, echo") << LostAnswer::closedBeforeAnswer << true << false;
        QTest::newRow("closed before answer, enciphered, echo") << LostAnswer::closedBeforeAnswer << false << false;
    }
    void aLostPostTheServerTakesLateReadsAsSentOnce() {
        QFETCH(LostAnswer, lost);
        QFETCH(bool, support);
        QFETCH(bool, catchUp);
        Chat c;
        auto side = openCaughtUp(c, support);
        QVERIFY(side);
        const qint64 room = side->state().roomId;
        bool readFailed = false;
        QObject::connect(side->conversation.get(), &ChatConversation::changed, [&] {
            for (const ChatConversationRow &row : side->state().rows)
                if (row.sendFailed && !row.outcomeUnknown) readFailed = true;
        });
        const QString text = QStringLiteral("قسط سوم را واریز کردم");
        QVERIFY(sendWithLostAnswer(c, *side, text, lost));
        QCOMPARE(c.rooms->rooms[room].size(), 0);
        QCOMPARE(side->texts(), QStringList{text});
        QVERIFY(side->state().rows.at(0).sendFailed);
        QVERIFY(side->state().rows.at(0).outcomeUnknown);
        QVERIFY(!side->snacks.isEmpty());
        QVERIFY(side->snacks.last() == ErrorTexts::outcomeUnknown() ||
                side->snacks.last() == ErrorTexts::requestTimedOutOutcomeUnknown());

        // Three seconds later the server takes the post it was given.
        const QString body = c.rooms->posts(room).last().json().toObject().value(QStringLiteral("body")).toString();
        if (catchUp) {
            c.server.dropWebSockets();
            QVERIFY(processEventsUntil([&] { return side->state().wsStatus == ChatWsStatus::reconnecting; }));
        }
        c.env.clock.advance(3000ms);
        const ChatRoomServer::Message kept = c.rooms->store(room, side->user(), body);
        if (!catchUp) c.rooms->broadcast(room, ChatRoomServer::frameOf(kept));
        QVERIFY(processEventsUntil([&] { return side->state().rows.value(0).serverId == kept.id; }));
        QVERIFY(processEventsUntil([&] { return side->http->callsInFlight() == 0; }));
        QCOMPARE(side->texts(), QStringList{text});
        QVERIFY(side->state().rows.at(0).isSent());
        QVERIFY(!readFailed);
        QCOMPARE(c.rooms->rooms[room].size(), 1);
        QCOMPARE(c.rooms->posts(room).size(), 1);
        QCOMPARE(side->conversation->knownText(kept.id), std::optional<QString>(text));
    }

    // «ارسال دوباره» on a row of unknown outcome reads what the server holds first: a copy
    // taken meanwhile confirms the row and nothing is posted. While there is still none, the
    // conversation asks; nothing goes on a cancel (a copy arriving later still confirms the
    // row), and on the user's word it is looked for once more and posted only when still absent.
    void aSecondPressReadsAgainAndAsksBeforePosting_data() {
        QTest::addColumn<bool>("support");
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("kept before the press, support room") << true << QStringLiteral("kept before the press");
        QTest::newRow("kept before the press, enciphered") << false << QStringLiteral("kept before the press");
        QTest::newRow("still absent, cancelled") << true << QStringLiteral("cancel");
        QTest::newRow("still absent, kept while asked, then yes") << true << QStringLiteral("kept while asked");
        QTest::newRow("still absent, yes, support room") << true << QStringLiteral("yes");
        QTest::newRow("still absent, yes, enciphered") << false << QStringLiteral("yes");
        QTest::newRow("still absent, yes, the server refuses the new post") << true << QStringLiteral("yes, refused");
    }
    void aSecondPressReadsAgainAndAsksBeforePosting() {
        QFETCH(bool, support);
        QFETCH(QString, meanwhile);
        Chat c;
        auto side = openCaughtUp(c, support);
        QVERIFY(side);
        const qint64 room = side->state().roomId;
        const QString text = QStringLiteral("سلام، کسی هست؟");
        QVERIFY(sendWithLostAnswer(c, *side, text, LostAnswer::closedBeforeAnswer));
        const ChatConversationRow row = side->state().rows.at(0);
        QVERIFY(row.sendFailed && row.outcomeUnknown);
        const QString body = c.rooms->posts(room).last().json().toObject().value(QStringLiteral("body")).toString();
        const auto keep = [&] { return c.rooms->store(room, side->user(), body).id; };

        std::optional<qint64> kept;
        if (meanwhile == QLatin1String("kept before the press")) kept = keep();
        const ChatResend pressed = awaitTask(side->conversation->resend(row.localKey));
        if (kept) {
            QCOMPARE(pressed, ChatResend::done);
            QCOMPARE(side->state().rows.at(0).serverId, kept);
            QVERIFY(side->state().rows.at(0).isSent());
            QCOMPARE(c.rooms->posts(room).size(), 1);
            QCOMPARE(c.rooms->rooms[room].size(), 1);
            QCOMPARE(side->conversation->knownText(*kept), std::optional<QString>(text));
            return;
        }
        QCOMPARE(pressed, ChatResend::askFirst);
        QCOMPARE(c.rooms->posts(room).size(), 1);
        QCOMPARE(side->texts(), QStringList{text});
        QVERIFY(side->state().rows.at(0).sendFailed);
        QVERIFY(side->state().rows.at(0).outcomeUnknown);

        if (meanwhile == QLatin1String("cancel")) {
            // Nothing goes; the server's copy arriving later still confirms the row.
            processEventsUntil([] { return false; }, 50);
            QCOMPARE(c.rooms->posts(room).size(), 1);
            c.env.clock.advance(3000ms);
            const ChatRoomServer::Message &late = c.rooms->store(room, side->user(), body);
            c.rooms->broadcast(room, ChatRoomServer::frameOf(late));
            QVERIFY(processEventsUntil([&] { return side->state().rows.value(0).isSent(); }));
            QCOMPARE(side->texts(), QStringList{text});
            QCOMPARE(c.rooms->posts(room).size(), 1);
            QCOMPARE(c.rooms->rooms[room].size(), 1);
            return;
        }
        if (meanwhile == QLatin1String("kept while asked")) kept = keep();
        if (meanwhile == QLatin1String("yes, refused")) {
            // The refusal says nothing of the first post: the row stays of unknown outcome,
            // and the next press asks again.
            c.rooms->failNextPosts = 1;
            awaitTask(side->conversation->sendAnyway(row.localKey));
            QCOMPARE(c.rooms->posts(room).size(), 2);
            QVERIFY(side->state().rows.at(0).sendFailed);
            QVERIFY(side->state().rows.at(0).outcomeUnknown);
            const ChatResend again = awaitTask(side->conversation->resend(row.localKey));
            QCOMPARE(again, ChatResend::askFirst);
            QCOMPARE(c.rooms->posts(room).size(), 2);
            QCOMPARE(c.rooms->rooms[room].size(), 0);
            return;
        }
        awaitTask(side->conversation->sendAnyway(row.localKey));
        QVERIFY(processEventsUntil([&] { return side->http->callsInFlight() == 0; }));
        QCOMPARE(side->texts(), QStringList{text});
        QVERIFY(side->state().rows.at(0).isSent());
        QCOMPARE(c.rooms->rooms[room].size(), 1);
        QCOMPARE(c.rooms->posts(room).size(), kept ? 1 : 2);
        if (kept) QCOMPARE(side->state().rows.at(0).serverId, kept);
        // The same body goes again, so a late copy of the first would read as the same message.
        QCOMPARE(c.rooms->rooms[room].at(0).body, body);
    }

    // In the support room equal texts are equal bodies. A post whose answer was lost, then the
    // same text again whose echo comes before its answer: that message is the second press's
    // (its answer names it), and the lost row stays of unknown outcome, offering to send it
    // again. When the server takes the first post late, two sent rows show two messages. When
    // the first lands while the second is on its way, each row still gets its own message.
    void anUnknownRowLeavesTheEchoOfALaterEqualTextToItsPress_data() {
        QTest::addColumn<bool>("sentFirst");
        QTest::addColumn<bool>("landsMeanwhile");
        QTest::newRow("lost, then the same again") << false << false;
        QTest::newRow("sent, lost, then the same again") << true << false;
        QTest::newRow("the lost one lands while the same again is on its way") << false << true;
    }
    void anUnknownRowLeavesTheEchoOfALaterEqualTextToItsPress() {
        QFETCH(bool, sentFirst);
        QFETCH(bool, landsMeanwhile);
        Chat c;
        auto side = openCaughtUp(c, true);
        QVERIFY(side);
        const qint64 room = side->state().roomId;
        const QString text = QStringLiteral("سلام، کسی هست؟");
        // Each row's server id, 0 for none.
        const auto rowIds = [&] {
            QList<qint64> out;
            for (const ChatConversationRow &row : side->state().rows) out.append(row.serverId.value_or(0));
            return out;
        };
        const auto serverIds = [&] {
            QList<qint64> out;
            for (const ChatRoomServer::Message &m : c.rooms->rooms[room]) out.append(m.id);
            return out;
        };
        if (sentFirst) {
            awaitTask(side->conversation->sendText(text));
            QVERIFY(processEventsUntil([&] { return side->http->callsInFlight() == 0; }));
            QVERIFY(side->state().rows.at(0).isSent());
        }
        const qsizetype lost = sentFirst ? 1 : 0;
        QVERIFY(sendWithLostAnswer(c, *side, text, LostAnswer::closedBeforeAnswer));
        QVERIFY(side->state().rows.at(lost).outcomeUnknown);

        if (landsMeanwhile) {
            // The same text again, its answer 2 s later and its echo after that; meanwhile the
            // server takes the lost post, whose echo comes at once.
            c.rooms->echoPosts = false;
            c.rooms->replyDelay = 2000ms;
            auto again = start(side->conversation->sendText(text));
            QVERIFY(processEventsUntil([&] { return c.rooms->rooms[room].size() == 1; }));
            const ChatRoomServer::Message second = c.rooms->rooms[room].at(0);
            const ChatRoomServer::Message late = c.rooms->store(room, side->user(), text);
            c.rooms->broadcast(room, ChatRoomServer::frameOf(late));
            processEventsFor(200);
            c.env.clock.advance(2000ms);
            QVERIFY(processEventsUntil([&] { return again->done; }));
            c.rooms->broadcast(room, ChatRoomServer::frameOf(second));
            QVERIFY(processEventsUntil([&] { return side->state().rows.at(0).isSent(); }));
            QVERIFY(processEventsUntil([&] { return side->http->callsInFlight() == 0; }));
            processEventsFor(200);
            QCOMPARE(rowIds(), (QList<qint64>{late.id, second.id}));
            QVERIFY(side->state().rows.at(1).isSent());
            QCOMPARE(side->texts(), QStringList(2, text));
            QCOMPARE(c.rooms->posts(room).size(), 2);
            return;
        }

        // The same text again: the server takes it and its echo comes 2 s before its answer.
        c.rooms->replyDelay = 2000ms;
        auto again = start(side->conversation->sendText(text));
        QVERIFY(processEventsUntil([&] { return c.rooms->rooms[room].size() == lost + 1; }));
        processEventsFor(200);
        c.env.clock.advance(2000ms);
        QVERIFY(processEventsUntil([&] { return again->done; }));
        QVERIFY(processEventsUntil([&] { return side->http->callsInFlight() == 0; }));
        QCOMPARE(side->texts(), QStringList(lost + 2, text));
        QList<qint64> expected = serverIds();
        expected.insert(lost, 0);
        QCOMPARE(rowIds(), expected);
        QVERIFY(side->state().rows.at(lost).sendFailed && side->state().rows.at(lost).outcomeUnknown);
        QVERIFY(side->state().rows.at(lost + 1).isSent());

        // The server takes the lost post three seconds later.
        c.env.clock.advance(3000ms);
        const ChatRoomServer::Message late = c.rooms->store(room, side->user(), text);
        c.rooms->broadcast(room, ChatRoomServer::frameOf(late));
        QVERIFY(processEventsUntil([&] { return side->state().rows.at(lost).isSent(); }));
        QVERIFY(processEventsUntil([&] { return side->http->callsInFlight() == 0; }));
        expected[lost] = late.id;
        QCOMPARE(rowIds(), expected);
        QCOMPARE(side->texts(), QStringList(lost + 2, text));
        QCOMPARE(c.rooms->rooms[room].size(), lost + 2);
        QCOMPARE(c.rooms->posts(room).size(), lost + 2);
    }

    // An enciphered text whose answer was lost, given up or left behind by a restart, that
    // the server takes late: the sender's device reads it as he wrote it (the text was kept by
    // the body posted), and the peer reads it as ever.
    void aLostTextTheServerTakesLateReadsAsWrittenOnTheSendersDevice_data() {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("whileOpen");
        QTest::newRow("deleted, its echo while the room is open") << false << true;
        QTest::newRow("deleted, read when the room opens again") << false << false;
        QTest::newRow("a restart, read when the room opens") << true << false;
        QTest::newRow("a restart, its echo while the room is open") << true << true;
    }
    void aLostTextTheServerTakesLateReadsAsWrittenOnTheSendersDevice() {
        QFETCH(bool, restart);
        QFETCH(bool, whileOpen);
        Chat c;
        auto seller = openCaughtUp(c, false);
        QVERIFY(seller);
        const QString text = QStringLiteral("چک را فردا می‌آورم");
        QVERIFY(sendWithLostAnswer(c, *seller, text, LostAnswer::closedBeforeAnswer));
        const ChatConversationRow row = seller->state().rows.at(0);
        QVERIFY(row.sendFailed && row.outcomeUnknown);
        const QString body = c.rooms->posts(kRoom).last().json().toObject().value(QStringLiteral("body")).toString();
        QVERIFY(SignalService::isSignalMessage(body));

        if (restart) {
            seller.reset();
            c.env.restartProcess();
        } else {
            seller->conversation->discard(row.localKey);
            QVERIFY(seller->state().rows.isEmpty());
        }
        if (!whileOpen) {
            seller.reset();
        } else if (!seller) {
            seller = c.side(kSeller, kBuyer);
            QVERIFY(seller->open());
            QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
            QVERIFY(seller->state().rows.isEmpty());
        }

        c.env.clock.advance(3000ms);
        const ChatRoomServer::Message late = c.rooms->store(kRoom, kSeller, body);
        if (whileOpen) {
            c.rooms->broadcast(kRoom, ChatRoomServer::frameOf(late));
        } else {
            seller = c.side(kSeller, kBuyer);
            QVERIFY(seller->open());
        }
        QVERIFY(processEventsUntil([&] { return seller->state().rows.size() == 1; }));
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
        QCOMPARE(seller->texts(), QStringList{text});
        QCOMPARE(seller->state().rows.at(0).serverId, std::optional<qint64>(late.id));
        QVERIFY(seller->state().rows.at(0).isSent());
        // It is kept under the message's id now, and no longer by its body.
        KeyValueStore &boxes = KeyValueStore::instance();
        QVERIFY(processEventsUntil([&] {
            if (!boxes.isBoxOpen(HiveLocalMessageStore::kBoxName)) return false;
            const std::shared_ptr<KeyValueBox> box = boxes.openBox(HiveLocalMessageStore::kBoxName);
            return box->get(LocalMessageStore::keyFor(kSeller, kRoom, late.id)) == text &&
                   !box->contains(LocalMessageStore::postedKeyFor(kSeller, kRoom, body));
        }));
        seller.reset();
        c.env.restartProcess();
        auto again = c.side(kSeller, kBuyer);
        QVERIFY(again->open());
        QCOMPARE(again->texts(), QStringList{text});

        auto buyer = c.side(kBuyer, kSeller);
        QVERIFY(buyer->open());
        QCOMPARE(buyer->texts(), QStringList{text});
        QVERIFY(!buyer->state().rows.at(0).isMine);
        QCOMPARE(c.rooms->posts(kRoom).size(), 1);
    }

    // A text the server refused, given up: nothing of it can arrive, and nothing of it stays on
    // the device.
    void aRefusedTextGivenUpLeavesNoTextOnTheDevice() {
        Chat c;
        auto seller = openCaughtUp(c, false);
        QVERIFY(seller);
        c.rooms->failNextPosts = 1;
        awaitTask(seller->conversation->sendText(QStringLiteral("سلام")));
        const ChatConversationRow row = seller->state().rows.at(0);
        QVERIFY(row.sendFailed && !row.outcomeUnknown);
        const QString body = c.rooms->posts(kRoom).last().json().toObject().value(QStringLiteral("body")).toString();
        const std::shared_ptr<KeyValueBox> box = KeyValueStore::instance().openBox(HiveLocalMessageStore::kBoxName);
        const QString posted = LocalMessageStore::postedKeyFor(kSeller, kRoom, body);
        QVERIFY(box->contains(posted));
        seller->conversation->discard(row.localKey);
        QVERIFY(processEventsUntil([&] { return !box->contains(posted); }));
    }

    // The room's first catch-up meets a gateway's 503 page: it is tried again, and a message
    // that arrives while the user looks is receipted all the same.
    void aMessageSeenAfterAFailedFirstCatchUpIsReceipted_data() {
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("the first catch-up answered") << false;
        QTest::newRow("the first catch-up a 503 page") << true;
    }
    void aMessageSeenAfterAFailedFirstCatchUpIsReceipted() {
        QFETCH(bool, firstFails);
        Chat c;
        c.publish(kSeller);
        c.publish(kBuyer);
        const QString path = QStringLiteral("/api/v1/chat/rooms/7/messages");
        bool injected = false;
        const QMetaObject::Connection hook = QObject::connect(&c.server, &StandInServer::webSocketConnected, [&] {
            if (firstFails && !injected) c.server.injectFault(ServerFault::serviceUnavailable, "GET", path, 1);
            injected = true;
        });
        auto seller = c.side(kSeller, kBuyer);
        QVERIFY(seller->open());
        QVERIFY(c.caughtUp());
        QObject::disconnect(hook);
        QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));

        auto buyer = c.side(kBuyer, kSeller);
        QVERIFY(buyer->open());
        awaitTask(buyer->conversation->sendText(QStringLiteral("سلام")));
        QVERIFY(processEventsUntil([&] { return seller->texts() == QStringList{QStringLiteral("سلام")}; }));
        const qint64 id = *seller->state().rows.at(0).serverId;
        c.env.clock.advance(std::chrono::milliseconds(ChatConversation::kCatchUpRetryFirstMs));
        QVERIFY(processEventsUntil([&] { return c.receiptsOf(kSeller).contains(id); }));
        QVERIFY(processEventsUntil([&] { return buyer->state().rows.at(0).readByPeer; }));

        // And the next one, live.
        awaitTask(buyer->conversation->sendText(QStringLiteral("هستی؟")));
        QVERIFY(processEventsUntil([&] { return seller->state().rows.size() == 2; }));
        const qint64 next = *seller->state().rows.at(1).serverId;
        QVERIFY(processEventsUntil([&] { return c.receiptsOf(kSeller).contains(next); }));
    }

    // The user leaves the room while a message of the peer's is being deciphered (the keyring
    // slow to answer): its text is kept, and it reads as written when the room opens again.
    void aMessageDecipheredWhileTheRoomIsLeftReadsOnReopening_data() {
        QTest::addColumn<bool>("inAPage");
        QTest::newRow("a live message") << false;
        QTest::newRow("a message of the catch-up page") << true;
    }
    void aMessageDecipheredWhileTheRoomIsLeftReadsOnReopening() {
        QFETCH(bool, inAPage);
        Chat c;
        c.publish(kSeller);
        c.publish(kBuyer);
        QVERIFY(awaitTask(SignalService::forUser(kBuyer)->ensureSession(c.rooms->keys.apiFor(kBuyer), kSeller)));
        const QString text = QStringLiteral("فاکتور را امضا کردم");
        const QString body = awaitTask(SignalService::forUser(kBuyer)->encrypt(kSeller, text));
        qint64 id = 0;
        QMetaObject::Connection hook;
        if (inAPage) {
            // Written before the socket stood: the first catch-up's page brings it, late.
            c.rooms->afterDelay = 1000ms;
            hook = QObject::connect(&c.server, &StandInServer::webSocketConnected, [&] {
                if (!id) id = c.rooms->store(kRoom, kBuyer, body).id;
            });
        }
        auto seller = c.side(kSeller, kBuyer);
        QVERIFY(seller->open());
        QObject::disconnect(hook);
        if (inAPage) {
            QVERIFY(processEventsUntil([&] { return !c.afterIds(kRoom).isEmpty(); }));
            c.env.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
            c.env.clock.advance(1000ms);
        } else {
            QVERIFY(c.caughtUp());
            QVERIFY(processEventsUntil([&] { return seller->http->callsInFlight() == 0; }));
            const ChatRoomServer::Message &m = c.rooms->store(kRoom, kBuyer, body);
            id = m.id;
            c.env.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
            c.rooms->broadcast(kRoom, ChatRoomServer::frameOf(m));
        }
        QVERIFY(processEventsUntil([&] { return c.env.secrets.held > 0; }));

        // The user goes back: the view and its conversation are gone.
        seller.reset();
        c.env.secrets.setMode(InMemorySecretStorage::Mode::Normal);
        c.env.secrets.release();
        QVERIFY(processEventsUntil([&] { return c.env.secrets.held == 0; }));
        // Once deciphering has ended (the text is on the device, or never will be).
        processEventsUntil([&] {
            KeyValueStore &boxes = KeyValueStore::instance();
            return boxes.isBoxOpen(HiveLocalMessageStore::kBoxName) &&
                   boxes.openBox(HiveLocalMessageStore::kBoxName)
                       ->get(LocalMessageStore::keyFor(kSeller, kRoom, id))
                       .has_value();
        });

        auto again = c.side(kSeller, kBuyer);
        QVERIFY(again->open());
        QCOMPARE(again->texts(), QStringList{text});
    }

    void olderPagesArePlacedByIdAndRepeatsAreDropped() {
        Chat c;
        for (int i = 0; i < 70; ++i) c.rooms->store(kRoom, kBuyer, QString::number(i));
        auto seller = c.sellerWithKeys();
        QVERIFY(seller);
        QCOMPARE(seller->state().rows.size(), 30);
        QVERIFY(seller->state().hasMoreOlder);
        awaitTask(seller->conversation->loadOlder());
        awaitTask(seller->conversation->loadOlder());
        QVERIFY(!seller->state().hasMoreOlder);
        // A page that repeats what is held adds nothing.
        awaitTask(seller->conversation->loadNewer());
        QStringList expected;
        for (int i = 0; i < 70; ++i) expected.append(QString::number(i));
        QCOMPARE(seller->texts(), expected);
    }
};

TESSARO_TEST(ChatConversationTest)
#include "chat_conversation_test.moc"
