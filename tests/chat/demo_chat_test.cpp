/*
 * Lets the demo server's seeded seller and buyer chat in one process, first through bare API
 * calls, sockets and Signal services, then through the application's page and conversation
 * objects, and last in the support room. DemoPair starts the server and signs both users in, and
 * the tests draw HTTP clients and sockets from it by token. DemoMember gives one user a provider
 * container of his own, so that two signed-in users stand side by side. A text goes from the
 * sender's cipher through the server to the reader, which needs published keys first and a session
 * next.
 */
#include "chat_fixture.h"

#include "chat_room_server.h"
#include "demo_api.h"

#include "core/account/account_manager.h"
#include "core/auth/app_launch.h"
#include "core/database/app_database.h"
#include "core/network/unbound_http_client.h"
#include "features/buyer/presentation/providers/buyer_seller_detail_state.h"
#include "features/chat/data/chat_ws_client.h"
#include "features/seller/presentation/providers/seller_data_providers.h"

#include <QTest>

using namespace chattest;

namespace {

// The demo server with its seeded seller and buyer signed in.
struct DemoPair {
    // Members are built in this order and destroyed in reverse, so the environment stands before
    // the server starts and is still there when the server and the demo go.
    ChatEnvironment env;
    StandInServer server;
    DemoApi demo;
    QString sellerToken;
    QString buyerToken;
    QString seller = DemoApi::seedSeller().hashId;
    QString buyer = DemoApi::seedBuyer().hashId;

    // Signs both users in during construction: the callback has to be set before the first
    // signIn(), because the server hands out the login code only while it handles the send
    // request.
    DemoPair() {
        QString code;
        // The lambda writes into the local variable that signIn() receives by reference. The code
        // therefore changes under signIn() between its two requests, and each user's code replaces
        // the one before.
        demo.onCodeSent = [&code](const QString &, const QString &c) { code = c; };
        demo.install(server);
        server.listen();
        sellerToken = signIn(DemoApi::seedSeller().phone, code);
        buyerToken = signIn(DemoApi::seedBuyer().phone, code);
        // The callback refers to a local of this constructor, so it must be cleared before the
        // constructor returns; a later code would be written to a variable that is gone.
        demo.onCodeSent = {};
    }
    // Builds a new client on each call. Without a token it sends no Authorization header, which is
    // how signIn() talks to the server before any token exists.
    std::shared_ptr<HttpClient> client(const QString &token = {}) const {
        HttpClient::Options options = DioClient::baseOptions(server.baseUrl().toString());
        if (!token.isEmpty()) options.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        return std::make_shared<HttpClient>(options);
    }
    // Runs the two-step login and returns the access token. The code parameter must stay a
    // reference: it is still out of date on entry and is filled while the first request is
    // awaited.
    QString signIn(const QString &phone, const QString &code) {
        auto http = client();
        QJsonObject send{{QStringLiteral("phone"), phone}, {QStringLiteral("signup"), false}};
        awaitTask(http->send("POST", QStringLiteral("/api/v1/auth/otp/send"), {}, QJsonDocument(send).toJson()));
        // Built only after the send has been awaited, since only then does code hold this user's
        // value.
        QJsonObject verify{{QStringLiteral("phone"), phone}, {QStringLiteral("code"), code}};
        const HttpResponse tokens = awaitTask(
            http->send("POST", QStringLiteral("/api/v1/auth/otp/verify"), {}, QJsonDocument(verify).toJson()));
        // A refused login has no such field and gives an empty string rather than a failure here,
        // which is why the first test checks both tokens before anything else.
        return tokens.data.toObject().value(QStringLiteral("access_token")).toString();
    }
    std::shared_ptr<ChatApi> api(const QString &token) const { return std::make_shared<ChatApi>(client(token)); }
    // The room socket of a member, with its frames collected.
    std::unique_ptr<ChatWsClient> socket(qint64 roomId, const QString &token, QList<ChatWsEvent> &frames) {
        // The token callback holds its own copy of the token, so it can be asked again at any
        // later connect.
        auto ws = std::make_unique<ChatWsClient>(roomId, server.baseUrl().toString(),
                                                 [token]() -> QCoro::Task<std::optional<QString>> { co_return token; });
        // The socket is its own context object, so the connection ends with it. The list is held
        // by reference and has to outlive the socket, hence callers declare their lists first.
        QObject::connect(ws.get(), &ChatWsClient::eventReceived, ws.get(),
                         [&frames](const ChatWsEvent &e) { frames.append(e); });
        // Callers that rely on frames arriving still wait for lastStatus() to be connected after
        // this returns.
        awaitTask(ws->connect());
        return ws;
    }
};

// One signed-in member of the demo: a registry whose HTTP client, chat entries and database
// are his, as the application's are after his sign-in.
struct DemoMember {
    // The order of these members matters: http is made from token, and on destruction the
    // container goes first, while the database and the client its entries refer to still exist.
    QString hash;
    QString token;
    std::shared_ptr<HttpClient> http;
    AppDatabase db{AppDatabase::openConnection()};
    ProviderContainer container;

    // The client is made from the token member, not from the accessToken parameter, which has
    // already been moved from by then.
    DemoMember(const DemoPair &p, QString userHash, QString accessToken)
        : hash(std::move(userHash)), token(std::move(accessToken)), http(p.client(token)) {
        const QString base = p.server.baseUrl().toString();
        // The overrides below capture copies of locals, not this object's members, so they stay
        // valid however late the container first evaluates them.
        std::shared_ptr<HttpClient> shared = http;
        const QString held = token;
        // The container is given a bare pointer to this object's own database, so a DemoMember has
        // to stay where it was built.
        AppDatabase *database = &db;
        container.overrideWith(dioProvider, [shared](Ref &) { return shared; });
        container.overrideWith(chatAccessTokenProvider, [held](Ref &) { return justText(held); });
        container.overrideWith(wsBaseUrlProvider, [base](Ref &) { return base; });
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        container.overrideWith(appDatabaseProvider, [database](Ref &) { return database; });
        // A null cipher pointer is given here in place of the application's own provider.
        container.overrideWith(accountDataCipherProvider, [](Ref &) { return std::shared_ptr<AccountDataCipher>(); });
    }
    // Turns the event loop until the client has no call under way, because the members are
    // destroyed right after this body and a late answer would otherwise arrive with them gone.
    ~DemoMember() {
        processEventsUntil([this] { return http->callsInFlight() == 0; });
    }

    // The member's conversation of a room, started and its socket standing.
    std::shared_ptr<ChatConversation> open(const ChatConversationArgs &args) {
        // The conversation works on this member's container, so it must be closed and dropped
        // before the member is destroyed.
        auto conversation = std::make_shared<ChatConversation>(&container, args);
        conversation->setSeen(true); // the member looks at it
        awaitTask(conversation->start());
        // An error ends the wait as well as a connection, so a failed start is reported at once
        // instead of after the full waiting time.
        const bool standing = processEventsUntil(
            [&] { return conversation->state().error || conversation->state().wsStatus == ChatWsStatus::connected; });
        // Null stands for both an error and a wait that ran out; callers check the pointer before
        // they use it.
        return standing && !conversation->state().error ? conversation : nullptr;
    }
};

// Lists the row texts in row order. A row without text gives an empty string, so positions still
// match the rows.
QStringList textsOf(const ChatConversation &conversation) {
    QStringList out;
    for (const ChatConversationRow &row : conversation.state().rows) out.append(row.text.value_or(QString()));
    return out;
}

// Finds the room by both members' hashes. Zero means not found, so callers that need the room test
// for a value above it.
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
    // Follows one message through the service: rooms, keys, sockets, session, sending, reading,
    // receipt. Each stage uses what the one before left on the server, so the order cannot be
    // changed freely.
    void theSeedSellerAndBuyerTalkEndToEnd() {
        DemoPair p;
        QVERIFY(!p.sellerToken.isEmpty() && !p.buyerToken.isEmpty());
        const auto sellerApi = p.api(p.sellerToken);
        const auto buyerApi = p.api(p.buyerToken);

        // The seller's rooms fill more than a page; the pair's room holds their older texts.
        const ChatRoomsPage first = awaitTask(sellerApi->listRooms(20, 1));
        // A full first page with hasMore set and a second without it put the seller's seeded rooms
        // between 21 and 40.
        QCOMPARE(first.rooms.size(), 20);
        QVERIFY(first.hasMore);
        const ChatRoomsPage second = awaitTask(sellerApi->listRooms(20, 2));
        QVERIFY(!second.hasMore);
        // The pair's room may lie on either page, so both are joined before the search.
        QList<ChatRoomSummary> all = first.rooms + second.rooms;
        ChatRoomsPage everything;
        everything.rooms = all;
        const qint64 room = pairRoom(everything, p.seller, p.buyer);
        QVERIFY(room > 0);
        // The seed has to hold a room without any message as well as one with unread messages, so
        // that both kinds of list entry occur.
        QVERIFY(std::any_of(all.cbegin(), all.cend(), [](const ChatRoomSummary &r) { return !r.lastMessage; }));
        QVERIFY(std::any_of(all.cbegin(), all.cend(), [](const ChatRoomSummary &r) { return r.unreadCount > 0; }));
        // Creating a room for a pair that already has one must give back the existing room, not a
        // second one.
        QCOMPARE(awaitTask(sellerApi->createRoom(p.seller, p.buyer)).roomId, room);
        const HistoryResult older = awaitTask(buyerApi->fetchBootstrapHistory(p.buyer, room));
        QVERIFY(older.messages.size() >= 2);

        // Both publish their keys, as the application does at launch.
        awaitTask(SignalService::forUser(p.seller)->publishIfNeeded(sellerApi));
        awaitTask(SignalService::forUser(p.buyer)->publishIfNeeded(buyerApi));
        // A count of nine is where publishIfNeeded() uploads again, as the Signal service test
        // shows with ten and nine; a fresh upload has to lie above it.
        QVERIFY(awaitTask(sellerApi->preKeyCount()) > 9);

        // Both lists are declared before the sockets that append to them, so they are destroyed
        // after them.
        QList<ChatWsEvent> sellerFrames;
        QList<ChatWsEvent> buyerFrames;
        auto sellerSocket = p.socket(room, p.sellerToken, sellerFrames);
        auto buyerSocket = p.socket(room, p.buyerToken, buyerFrames);
        // Nothing is sent until both sockets are connected, because the checks below count on both
        // receiving the frame of the new message.
        QVERIFY(processEventsUntil([&] {
            return sellerSocket->lastStatus() == ChatWsStatus::connected &&
                   buyerSocket->lastStatus() == ChatWsStatus::connected;
        }));

        // The session is built from the buyer's published bundle, so it comes after his publishing
        // and before the seller's first encrypt().
        QVERIFY(awaitTask(SignalService::forUser(p.seller)->ensureSession(sellerApi, p.buyer)));
        const QString body = awaitTask(SignalService::forUser(p.seller)->encrypt(p.buyer, QStringLiteral("سلام")));
        const ChatMessageDto sent = awaitTask(sellerApi->sendMessage(body, p.seller, room, false));
        QVERIFY(sent.body.startsWith(QStringLiteral("SIG:")));
        QVERIFY(sent.isMine);
        // The sender's own socket receives a frame too. This wait also makes the later last()
        // calls valid, as they need lists that are not empty.
        QVERIFY(processEventsUntil([&] { return !buyerFrames.isEmpty() && !sellerFrames.isEmpty(); }));
        QCOMPARE(buyerFrames.last().id, std::optional<qint64>(sent.id));

        // The history after an id leaves that id out: for a message with id 57 this asks for what
        // follows 56 and gets just 57.
        const HistoryResult page = awaitTask(buyerApi->fetchHistoryAfter(sent.id - 1, p.buyer, room));
        QCOMPARE(page.messages.size(), 1);
        const SignalDecryptResult read =
            awaitTask(SignalService::forUser(p.buyer)->tryDecrypt(p.seller, page.messages.first().body));
        QVERIFY(read.isDeciphered());
        QCOMPARE(read.text, QStringLiteral("سلام"));

        // The buyer's receipt reaches the seller's socket and the seller's history.
        awaitTask(buyerApi->markMessagesRead(room, sent.id));
        // The seller's list already holds the frame of his own message, so the wait looks at the
        // type of the newest frame rather than at whether there is one.
        QVERIFY(processEventsUntil([&] { return sellerFrames.last().type == QLatin1String("read"); }));
        QCOMPARE(sellerFrames.last().upToMessageId, std::optional<qint64>(sent.id));
        const HistoryResult mine = awaitTask(sellerApi->fetchHistoryAfter(sent.id - 1, p.seller, room));
        QVERIFY(mine.messages.first().readByPeer());

        // The legacy key travels too.
        awaitTask(buyerApi->registerPublicKey(QStringLiteral("cHVibGlj")));
        QCOMPARE(awaitTask(sellerApi->fetchPeerPublicKey(p.buyer)), std::optional<QString>(QStringLiteral("cHVibGlj")));
        // An unknown user gives no key and no failure, so a caller can tell "has none" from a
        // broken request.
        QCOMPARE(awaitTask(sellerApi->fetchPeerPublicKey(QStringLiteral("nobody"))), std::nullopt);
        awaitTask(sellerSocket->close());
        awaitTask(buyerSocket->close());
    }

    // The buyer signs in, opens his seller's page and its chat; the seller writes, the buyer
    // reads and answers, the seller sees the answer: every step as the application takes it.
    void theBuyerOpensHisSellersChatAndTheyTalk() {
        DemoPair p;
        // The instance set below is a pointer to this local, so it is taken back at the end of the
        // test before the local goes.
        FakeConnectivity connectivity;
        ConnectivityService::setInstance(&connectivity);
        AccountManager &accounts = AccountManager::instance();
        // The account manager is shared by the whole process; closing it before init() drops what
        // an earlier test left in it.
        accounts.closeForTesting();
        awaitTask(accounts.init());
        // Only the buyer is added as an account here, since it is his seller page that is opened;
        // the seller's side lives on the overrides of its container.
        awaitTask(accounts.addAccount(DemoApi::seedBuyer().displayName, p.buyer, QStringLiteral("0000"),
                                      QStringLiteral("buyer")));
        awaitTask(accounts.saveTokens(p.buyer, p.buyerToken, QString()));
        {
            // The inner block ends both members, and with them their outstanding requests, before
            // the accounts are closed and the connectivity instance is reset.
            DemoMember seller(p, p.seller, p.sellerToken);
            DemoMember buyer(p, p.buyer, p.buyerToken);
            // Both have signed in: each publishes his chat keys.
            startChatKeyRegistration(&seller.container);
            startChatKeyRegistration(&buyer.container);
            // Registration is started without being awaited, so the server's request count tells
            // when both are through: one PUT for each member.
            QVERIFY(
                processEventsUntil([&] { return p.server.countOf(QStringLiteral("/api/v1/chat/keys"), "PUT") == 2; }));
            // The count above covers only the chat/keys path. This checks that the buyer's prekey
            // bundle is there as well, which the seller's first message needs.
            QVERIFY(awaitTask(p.api(p.sellerToken)->fetchPreKeyBundle(p.buyer)).has_value());

            // His seller page opens the chat: the seller comes from his relations on the server,
            // the device having stored none of his counterparties yet.
            BuyerSellerDetailNotifier page(&buyer.container, p.seller, DemoApi::seedSeller().displayName);
            const SellerChatOpening opening = awaitTask(page.openChat());
            // A message in the opening means that the chat could not be opened, and it becomes the
            // text of the test failure.
            QVERIFY2(!opening.message, qPrintable(opening.message.value_or(QString())));
            // One page of 100 is enough for all the seller's rooms, so no pages are joined here.
            // The room is looked up from the seller's side to check the buyer's opening
            // independently.
            const qint64 room = pairRoom(awaitTask(p.api(p.sellerToken)->listRooms(100, 1)), p.seller, p.buyer);
            QCOMPARE(opening.location, QStringLiteral("/chat/") + QString::number(room));

            auto sellerSide = seller.open(ChatConversationArgs::fromRoute(
                QString::number(room), QVariantMap{{QStringLiteral("name"), DemoApi::seedBuyer().displayName},
                                                   {QStringLiteral("hash"), p.buyer}}));
            QVERIFY(sellerSide);
            // The buyer's arguments are those the seller page produced, whereas the seller's were
            // put together by hand; this tests that the page passes on all that the conversation
            // needs.
            auto buyerSide = buyer.open(ChatConversationArgs::fromRoute(QString::number(room), opening.extra));
            QVERIFY(buyerSide);
            QVERIFY(buyerSide->state().e2eRequired());

            const QString question = QStringLiteral("قسط سوم را هم دریافت کردم، ممنون.");
            awaitTask(sellerSide->sendText(question));
            QVERIFY(!sellerSide->state().secureChannelMissing);
            // Sending and showing are separate events: the text travels through the server, the
            // buyer's socket and his deciphering before it becomes a row.
            QVERIFY(processEventsUntil([&] { return textsOf(*buyerSide).contains(question); }));
            QVERIFY(!buyerSide->state().rows.last().isMine);

            const QString answer = QStringLiteral(
                "خواهش می‌کنم، قسط بعدی را هم به‌موقع می‌پردازم.");
            awaitTask(buyerSide->sendText(answer));
            QVERIFY(processEventsUntil([&] { return textsOf(*sellerSide).contains(answer); }));
            QVERIFY(!sellerSide->state().rows.last().isMine);
            // What the server holds is enciphered both ways.
            const HistoryResult held = awaitTask(p.api(p.sellerToken)->fetchBootstrapHistory(p.seller, room));
            QVERIFY(held.messages.size() >= 2);
            // Only the last two messages, question and answer, were enciphered here; seeded ones
            // before them need not be. With five messages held, the loop checks positions 3 and 4.
            for (qsizetype i = held.messages.size() - 2; i < held.messages.size(); ++i)
                QVERIFY(held.messages.at(i).body.startsWith(QStringLiteral("SIG:")));
            // Both conversations are closed while their members, whose containers they use, still
            // exist.
            sellerSide->close();
            buyerSide->close();
        }
        accounts.closeForTesting();
        ConnectivityService::setInstance(nullptr);
    }

    // Support rooms differ from pair rooms in three ways checked here: texts travel in clear, the
    // server answers by itself, and the room list leaves them out.
    void theSupportRoomAnswersAndStaysOutOfTheRoomList() {
        DemoPair p;
        const auto buyerApi = p.api(p.buyerToken);
        const ChatRoomSummary support = awaitTask(buyerApi->getSupportRoom(QStringLiteral("technical")));
        QVERIFY(support.roomId >= 9001);
        // This reads the newest request, so it has to stay directly after the call it checks.
        QCOMPARE(p.server.requests().last().query.queryItemValue(QStringLiteral("category")),
                 QStringLiteral("technical"));
        // Asking without a category must lead to the same room, not open a second one.
        QCOMPARE(awaitTask(buyerApi->getSupportRoom()).roomId, support.roomId);
        const ChatMessageDto sent =
            awaitTask(buyerApi->sendMessage(QStringLiteral("کمک"), p.buyer, support.roomId, true));
        QCOMPARE(sent.body, QStringLiteral("کمک"));
        const HistoryResult history = awaitTask(buyerApi->fetchBootstrapHistory(p.buyer, support.roomId));
        // One message was sent and two are held: the user's own and, after it, the server's
        // answer.
        QCOMPARE(history.messages.size(), 2);
        QVERIFY(!history.messages.last().isMine);
        const ChatRoomsPage rooms = awaitTask(buyerApi->listRooms(20, 1));
        // The check covers the first page of the buyer's rooms, up to 20 entries.
        QVERIFY(std::none_of(rooms.rooms.cbegin(), rooms.rooms.cend(),
                             [&](const ChatRoomSummary &r) { return r.roomId == support.roomId; }));
        // Nobody else reads it.
        QVERIFY(!failureOf(p.api(p.sellerToken)->fetchBootstrapHistory(p.seller, support.roomId)).isEmpty());
    }
};

// The test class with its Q_OBJECT macro is defined in a source file, so the generated moc code
// has to be included below it to see the full definition.
TESSARO_TEST(DemoChatTest)
#include "demo_chat_test.moc"
