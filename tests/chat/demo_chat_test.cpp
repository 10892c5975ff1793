#include "chat_fixture.h"

#include "demo_api.h"
#include "features/chat/data/chat_ws_client.h"

#include <QTest>

using namespace chattest;

namespace {

// The demo server with its seeded seller and buyer signed in.
struct DemoPair {
    ChatEnvironment env;
    StandInServer server;
    DemoApi demo;
    QString sellerToken;
    QString buyerToken;
    QString seller = DemoApi::seedSeller().hashId;
    QString buyer = DemoApi::seedBuyer().hashId;

    DemoPair() {
        QString code;
        demo.onCodeSent = [&code](const QString &, const QString &c) { code = c; };
        demo.install(server);
        server.listen();
        sellerToken = signIn(DemoApi::seedSeller().phone, code);
        buyerToken = signIn(DemoApi::seedBuyer().phone, code);
        demo.onCodeSent = {};
    }
    std::shared_ptr<HttpClient> client(const QString &token = {}) const {
        HttpClient::Options options = DioClient::baseOptions(server.baseUrl().toString());
        if (!token.isEmpty()) options.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        return std::make_shared<HttpClient>(options);
    }
    QString signIn(const QString &phone, const QString &code) {
        auto http = client();
        QJsonObject send{{QStringLiteral("phone"), phone}, {QStringLiteral("signup"), false}};
        awaitTask(http->send("POST", QStringLiteral("/api/v1/auth/otp/send"), {}, QJsonDocument(send).toJson()));
        QJsonObject verify{{QStringLiteral("phone"), phone}, {QStringLiteral("code"), code}};
        const HttpResponse tokens =
            awaitTask(http->send("POST", QStringLiteral("/api/v1/auth/otp/verify"), {}, QJsonDocument(verify).toJson()));
        return tokens.data.toObject().value(QStringLiteral("access_token")).toString();
    }
    std::shared_ptr<ChatApi> api(const QString &token) const { return std::make_shared<ChatApi>(client(token)); }
    // The room socket of a member, with its frames collected.
    std::unique_ptr<ChatWsClient> socket(qint64 roomId, const QString &token, QList<ChatWsEvent> &frames) {
        auto ws = std::make_unique<ChatWsClient>(roomId, server.baseUrl().toString(),
                                                 [token]() -> QCoro::Task<std::optional<QString>> { co_return token; });
        QObject::connect(ws.get(), &ChatWsClient::eventReceived, ws.get(),
                         [&frames](const ChatWsEvent &e) { frames.append(e); });
        awaitTask(ws->connect());
        return ws;
    }
};

qint64 pairRoom(const ChatRoomsPage &page, const QString &seller, const QString &buyer) {
    for (const ChatRoomSummary &room : page.rooms)
        if (room.sellerHash == seller && room.buyerHash == buyer) return room.roomId;
    return 0;
}

} // namespace

// The demo server plays the chat service well enough for its seller and buyer to talk.
class DemoChatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSeedSellerAndBuyerTalkEndToEnd() {
        DemoPair p;
        QVERIFY(!p.sellerToken.isEmpty() && !p.buyerToken.isEmpty());
        const auto sellerApi = p.api(p.sellerToken);
        const auto buyerApi = p.api(p.buyerToken);

        // The seller's rooms fill more than a page; the pair's room holds their older texts.
        const ChatRoomsPage first = awaitTask(sellerApi->listRooms(20, 1));
        QCOMPARE(first.rooms.size(), 20);
        QVERIFY(first.hasMore);
        const ChatRoomsPage second = awaitTask(sellerApi->listRooms(20, 2));
        QVERIFY(!second.hasMore);
        QList<ChatRoomSummary> all = first.rooms + second.rooms;
        ChatRoomsPage everything;
        everything.rooms = all;
        const qint64 room = pairRoom(everything, p.seller, p.buyer);
        QVERIFY(room > 0);
        QVERIFY(std::any_of(all.cbegin(), all.cend(), [](const ChatRoomSummary &r) { return !r.lastMessage; }));
        QVERIFY(std::any_of(all.cbegin(), all.cend(), [](const ChatRoomSummary &r) { return r.unreadCount > 0; }));
        QCOMPARE(awaitTask(sellerApi->createRoom(p.seller, p.buyer)).roomId, room);
        const HistoryResult older = awaitTask(buyerApi->fetchBootstrapHistory(p.buyer, room));
        QVERIFY(older.messages.size() >= 2);

        // Both publish their keys, as the application does at launch.
        awaitTask(SignalService::forUser(p.seller)->publishIfNeeded(sellerApi));
        awaitTask(SignalService::forUser(p.buyer)->publishIfNeeded(buyerApi));
        QVERIFY(awaitTask(sellerApi->preKeyCount()) > 9);

        QList<ChatWsEvent> sellerFrames;
        QList<ChatWsEvent> buyerFrames;
        auto sellerSocket = p.socket(room, p.sellerToken, sellerFrames);
        auto buyerSocket = p.socket(room, p.buyerToken, buyerFrames);
        QVERIFY(processEventsUntil([&] { return sellerSocket->lastStatus() == ChatWsStatus::connected &&
                                                buyerSocket->lastStatus() == ChatWsStatus::connected; }));

        QVERIFY(awaitTask(SignalService::forUser(p.seller)->ensureSession(sellerApi, p.buyer)));
        const QString body = awaitTask(SignalService::forUser(p.seller)->encrypt(p.buyer, QStringLiteral("سلام")));
        const ChatMessageDto sent = awaitTask(sellerApi->sendMessage(body, p.seller, room, false));
        QVERIFY(sent.body.startsWith(QStringLiteral("SIG:")));
        QVERIFY(sent.isMine);
        QVERIFY(processEventsUntil([&] { return !buyerFrames.isEmpty() && !sellerFrames.isEmpty(); }));
        QCOMPARE(buyerFrames.last().id, std::optional<qint64>(sent.id));

        const HistoryResult page = awaitTask(buyerApi->fetchHistoryAfter(sent.id - 1, p.buyer, room));
        QCOMPARE(page.messages.size(), 1);
        const SignalDecryptResult read =
            awaitTask(SignalService::forUser(p.buyer)->tryDecrypt(p.seller, page.messages.first().body));
        QVERIFY(read.isDeciphered());
        QCOMPARE(read.text, QStringLiteral("سلام"));

        // The buyer's receipt reaches the seller's socket and the seller's history.
        awaitTask(buyerApi->markMessagesRead(room, sent.id));
        QVERIFY(processEventsUntil([&] { return sellerFrames.last().type == QLatin1String("read"); }));
        QCOMPARE(sellerFrames.last().upToMessageId, std::optional<qint64>(sent.id));
        const HistoryResult mine = awaitTask(sellerApi->fetchHistoryAfter(sent.id - 1, p.seller, room));
        QVERIFY(mine.messages.first().readByPeer());

        // The legacy key travels too.
        awaitTask(buyerApi->registerPublicKey(QStringLiteral("cHVibGlj")));
        QCOMPARE(awaitTask(sellerApi->fetchPeerPublicKey(p.buyer)), std::optional<QString>(QStringLiteral("cHVibGlj")));
        QCOMPARE(awaitTask(sellerApi->fetchPeerPublicKey(QStringLiteral("nobody"))), std::nullopt);
        awaitTask(sellerSocket->close());
        awaitTask(buyerSocket->close());
    }

    void theSupportRoomAnswersAndStaysOutOfTheRoomList() {
        DemoPair p;
        const auto buyerApi = p.api(p.buyerToken);
        const ChatRoomSummary support = awaitTask(buyerApi->getSupportRoom(QStringLiteral("technical")));
        QVERIFY(support.roomId >= 9001);
        QCOMPARE(p.server.requests().last().query.queryItemValue(QStringLiteral("category")), QStringLiteral("technical"));
        QCOMPARE(awaitTask(buyerApi->getSupportRoom()).roomId, support.roomId);
        const ChatMessageDto sent =
            awaitTask(buyerApi->sendMessage(QStringLiteral("کمک"), p.buyer, support.roomId, true));
        QCOMPARE(sent.body, QStringLiteral("کمک"));
        const HistoryResult history = awaitTask(buyerApi->fetchBootstrapHistory(p.buyer, support.roomId));
        QCOMPARE(history.messages.size(), 2);
        QVERIFY(!history.messages.last().isMine);
        const ChatRoomsPage rooms = awaitTask(buyerApi->listRooms(20, 1));
        QVERIFY(std::none_of(rooms.rooms.cbegin(), rooms.rooms.cend(),
                             [&](const ChatRoomSummary &r) { return r.roomId == support.roomId; }));
        // Nobody else reads it.
        QVERIFY(!failureOf(p.api(p.sellerToken)->fetchBootstrapHistory(p.seller, support.roomId)).isEmpty());
    }
};

TESSARO_TEST(DemoChatTest)
#include "demo_chat_test.moc"
