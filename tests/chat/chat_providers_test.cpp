/*
 * Exercises the providers behind the chat screens and the key registration that follows a launch:
 * image markers in message bodies, the choice of the peer, the user's own hash, the room queries
 * and the publishing of keys. Tests that need a server build a Launch, which points a container at
 * a local scripted server and clears process-wide session and key state before and after. An
 * account has to be signed in through it before a provider that needs a token or hash is read.
 * Tasks are awaited, or events are pumped until a condition holds, and the checks then read the
 * server's request log.
 */
#include "chat_fixture.h"

#include "core/account/account_providers.h"
#include "core/auth/app_launch.h"
#include "core/auth/session_checker.h"
#include "core/connectivity/connectivity_service.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "support/account_store_fixture.h"
#include "support/fake_connectivity.h"

#include <QTest>

using namespace chattest;
using namespace std::chrono_literals;

namespace {

// Header and payload are compact JSON in unpadded base64url, joined by dots as in a JWT. The third
// part is plain text and not a signature, so the token serves only code that reads the subject
// without verifying it.
QString jwtWithSubject(const QJsonValue &subject) {
    const auto part = [](const QJsonObject &o) {
        return QString::fromLatin1(QJsonDocument(o)
                                       .toJson(QJsonDocument::Compact)
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(QJsonObject{{QStringLiteral("alg"), QStringLiteral("none")}}) + QLatin1Char('.') +
           part(QJsonObject{{QStringLiteral("sub"), subject}}) + QStringLiteral(".sig");
}

// A signed-in account on a stand-in server that plays the profile probe and the key services.
struct Launch {
    // Members are destroyed in reverse order, so the container goes first and the key services go
    // before the server they were built on.
    AccountStoreFixture store;
    ManualClock clock;
    FakeConnectivity connectivity;
    StandInServer server;
    std::unique_ptr<ChatKeyServer> keys;
    ProviderContainer container;

    // The session checker, the Signal instances and the cached key pair are reached through static
    // calls and would carry over from an earlier test in the same process, so they are cleared
    // before anything here can use them.
    Launch() {
        store.emptyAccountsBox();
        ConnectivityService::setInstance(&connectivity);
        SessionChecker::reset();
        SignalService::forgetAllInstances();
        ChatCrypto::forgetCachedKeyPair();
        // QVERIFY would only return from this constructor and let the test run on without a
        // server, so a failed start ends the process instead.
        if (!server.listen()) qFatal("the stand-in server did not start");
        keys = std::make_unique<ChatKeyServer>(server);
        const QString base = server.baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        // The profile carries the same S-1 that signIn gives the account, so the probe's answer
        // and the stored account agree on who is signed in.
        server.on("GET", "/api/v1/users/profile",
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("S-1")},
                                                     {QStringLiteral("status"), QStringLiteral("active")}}));
        server.on("PUT", "/api/v1/chat/keys", ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}}));
        server.on("GET", "/api/v1/chat/rooms",
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("rooms"), QJsonArray{}}}));
        server.on("GET", "/api/v1/chat/support/room",
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("room_id"), 900},
                                                     {QStringLiteral("seller_hash"), QStringLiteral("support")},
                                                     {QStringLiteral("buyer_hash"), QStringLiteral("S-1")}}));
    }
    // Pending calls are drained first, because key registration can still be running when a test
    // body ends and its replies would otherwise arrive while the fixture is being taken apart. The
    // connectivity pointer is cleared last, since it points at a member that is about to be
    // destroyed.
    ~Launch() {
        processEventsUntil([this] { return container.read(dioProvider)->callsInFlight() == 0; });
        SessionChecker::reset();
        SignalService::forgetAllInstances();
        ChatCrypto::forgetCachedKeyPair();
        ConnectivityService::setInstance(nullptr);
    }
    // The account is added before its tokens, which are stored under the account's hash S-1. Only
    // the access token varies between tests.
    void signIn(const QString &token) {
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("a"), QStringLiteral("S-1"), QString(),
                                                        QStringLiteral("seller")));
        awaitTask(AccountManager::instance().saveTokens(QStringLiteral("S-1"), token, QStringLiteral("refresh")));
    }
};

// The room id is fixed, as the peer lookups tested here differ only in the two hashes.
ChatRoomSummary chatProvidersRoom(const QString &seller, const QString &buyer) {
    ChatRoomSummary r;
    r.roomId = 3;
    r.sellerHash = seller;
    r.buyerHash = buyer;
    return r;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without that ending.
class ChatProvidersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void imageMarkers_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<qint64>("fileId"); // -1: none
        QTest::newRow("marker") << encodeChatImageMessage(345) << qint64(345);
        QTest::newRow("blanks around") << QStringLiteral("  [[qv-file:345]] \n") << qint64(345);
        // With nothing between prefix and brackets there is no number to read, and the result must
        // be no id rather than 0.
        QTest::newRow("empty id") << QStringLiteral("[[qv-file:]]") << qint64(-1);
        QTest::newRow("not a number") << QStringLiteral("[[qv-file:abc]]") << qint64(-1);
        QTest::newRow("no closing brackets") << QStringLiteral("[[qv-file:345") << qint64(-1);
        // The text has 11 characters, one less than the 10 of the prefix and the 2 of the closing
        // brackets together. Cutting both off without checking the end first would leave a length
        // of -1.
        QTest::newRow("prefix only") << QStringLiteral("[[qv-file:]") << qint64(-1);
        QTest::newRow("text") << QStringLiteral("سلام") << qint64(-1);
    }
    void imageMarkers() {
        QFETCH(QString, body);
        QFETCH(qint64, fileId);
        // The literal pins the written form. The first row alone feeds the encoder's output to the
        // parser and would still pass if both changed in the same way.
        QCOMPARE(encodeChatImageMessage(345), QStringLiteral("[[qv-file:345]]"));
        QCOMPARE(tryParseChatImageFileId(body), fileId < 0 ? std::nullopt : std::optional<qint64>(fileId));
    }

    // The seller is the peer unless the seller's hash is the user's own, in which case it is the
    // buyer: with own hash me, the pair me/b gives b and s/me gives s. In the pair ME/b neither
    // side equals me, so the seller ME is the answer.
    void thePeerIsTheOtherMember() {
        ProviderContainer container;
        std::optional<QString> own = QStringLiteral("me");
        container.overrideWith(activeUserHashProvider, [&own](Ref &) { return own; });
        QCOMPARE(container.read(chatPeerHashProvider(chatProvidersRoom(QStringLiteral("me"), QStringLiteral("b")))),
                 std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(container.read(chatPeerHashProvider(chatProvidersRoom(QStringLiteral("s"), QStringLiteral("me")))),
                 std::optional<QString>(QStringLiteral("s")));
        // Compared as stored: another letter case is not the own hash.
        QCOMPARE(container.read(chatPeerHashProvider(chatProvidersRoom(QStringLiteral("ME"), QStringLiteral("b")))),
                 std::optional<QString>(QStringLiteral("ME")));

        // Without an own hash neither side can be ruled out, so the lookup gives nothing, although
        // both hashes are known. The display name still resolves, to a fixed text.
        ProviderContainer signedOut;
        signedOut.overrideWith(activeUserHashProvider, [](Ref &) { return std::optional<QString>(); });
        const ChatRoomSummary r = chatProvidersRoom(QStringLiteral("s"), QStringLiteral("b"));
        QCOMPARE(signedOut.read(chatPeerHashProvider(r)), std::nullopt);
        QCOMPARE(awaitTask(chatPeerDisplayNameProvider(r).future(signedOut)), QStringLiteral("مشتری"));
    }

    void theSelfHashComesFromTheTokenElseTheAccount_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        // The subject is trimmed and lower-cased, so " AbC9 " becomes abc9. The other two rows
        // have no usable subject and fall back to the account's hash S-1, which is lower-cased in
        // the same way to s-1.
        QTest::newRow("token subject") << jwtWithSubject(QStringLiteral(" AbC9 ")) << QStringLiteral("abc9");
        QTest::newRow("blank subject") << jwtWithSubject(QStringLiteral("  ")) << QStringLiteral("s-1");
        QTest::newRow("no token subject") << QStringLiteral("opaque") << QStringLiteral("s-1");
    }
    void theSelfHashComesFromTheTokenElseTheAccount() {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        Launch l;
        l.signIn(token);
        QCOMPARE(awaitTask(chatSelfSenderHashProvider.future(l.container)), std::optional<QString>(expected));
    }

    void roomsAndSupportRoomAreAsked() {
        Launch l;
        l.signIn(QStringLiteral("opaque"));
        QVERIFY(awaitTask(chatRoomsProvider.future(l.container)).rooms.isEmpty());
        // Asking value(0) of an empty list gives a default request, so a missing call shows up as
        // a failed comparison below and not as an access out of range.
        const RecordedRequest rooms = l.server.requestsTo(QStringLiteral("/api/v1/chat/rooms")).value(0);
        QCOMPARE(rooms.query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
        QCOMPARE(rooms.query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("20"));
        QCOMPARE(awaitTask(supportRoomProvider.future(l.container)).roomId, 900);
        // A default request would lack the category as well, so this check leans on the one above:
        // room id 900 can only have come from the scripted answer.
        QVERIFY(!l.server.requestsTo(QStringLiteral("/api/v1/chat/support/room"))
                     .value(0)
                     .query.hasQueryItem(QStringLiteral("category")));
    }

    // An accepted session at launch publishes the user's Signal prekeys and the older scheme's
    // key, without the launch waiting for them.
    void theLaunchRegistersTheChatKeys() {
        Launch l;
        l.signIn(QStringLiteral("opaque"));
        QCOMPARE(awaitTask(resolveAppLaunch(&l.container)), AppLaunchDestination::sellerHome);
        // The launch task has already finished here, so the upload is awaited by pumping events.
        // The older scheme's key goes up after the Signal prekeys, which is why a single wait for
        // it is enough before the uploads are counted.
        QVERIFY(processEventsUntil([&] { return l.server.countOf(QStringLiteral("/api/v1/chat/keys"), "PUT") == 1; }));
        QCOMPARE(l.keys->uploads.size(), 1);
        // The key is looked up under the lower-case hash s-1, and the published key must be the
        // public half of the pair held on this device. Otherwise messages encrypted to it could
        // not be opened here.
        const QString publicKey = awaitTask(ChatCrypto::getPublicKeyBase64(QStringLiteral("s-1")));
        QCOMPARE(l.server.requestsTo(QStringLiteral("/api/v1/chat/keys"), "PUT")
                     .first()
                     .json()
                     .toObject()
                     .value(QStringLiteral("public_key"))
                     .toString(),
                 publicKey);
        // The private Signal material has to be in the secret store under the user's own prefix,
        // as publishing prekeys without keeping their secrets would make them useless.
        QVERIFY(!l.store.secrets.values.keys().filter(QStringLiteral("sig_s-1_")).isEmpty());
    }

    // B becomes active while A's key registration waits for the server: nothing of A's keys
    // goes out after that, with B's token or any other, and B's published keys stay B's.
    void aSwitchStopsTheKeyRegistrationAtItsNextWait_data() {
        QTest::addColumn<bool>("publishedBefore"); // the count is asked; else the prekeys go up
        QTest::newRow("asking the prekey count") << true;
        QTest::newRow("uploading the prekeys") << false;
    }
    void aSwitchStopsTheKeyRegistrationAtItsNextWait() {
        QFETCH(bool, publishedBefore);
        Launch l;
        l.signIn(QStringLiteral("tok-A"));
        // B's session is stored in advance while A stays active, so the later switch needs no
        // sign-in. The single request checked at the end still carries A's token.
        awaitTask(AccountManager::instance().storeLinkedSession(QStringLiteral("tok-B"), QStringLiteral("b"),
                                                                QStringLiteral("S-2"), QStringLiteral("r-B"),
                                                                QStringLiteral("seller")));
        QString held;
        if (publishedBefore) {
            // A complete first run publishes A's prekeys, so that the next run starts by asking
            // for their count instead of uploading them.
            awaitTask(ensureChatPublicKeyRegistered(&l.container));
            QCOMPARE(l.keys->uploads.size(), 1);
            SignalService::forgetAllInstances(); // the next run asks the count again
            held = QStringLiteral("/api/v1/chat/prekeys/count");
            l.server.on("GET", held, ScriptedResponse::json(QJsonObject{{QStringLiteral("count"), 3}}).after(1s));
        } else {
            held = QStringLiteral("/api/v1/chat/prekeys");
            l.server.on("PUT", held, ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}}).after(1s));
        }
        // Requests of the preparation are dropped, so the totals below count only the run under
        // test.
        l.server.clearLog();

        // The task is started without being awaited, which leaves the test free to switch accounts
        // while the request is held.
        auto run = start(ensureChatPublicKeyRegistered(&l.container));
        // The switch must not come before the request has reached the server. Otherwise the run
        // could see B from the start and the test would miss the wait it is about.
        QVERIFY(processEventsUntil([&] { return l.server.countOf(held) == 1; }));
        awaitTask(AccountManager::instance().switchTo(QStringLiteral("S-2")));
        // The held answer is due one second after the request on the manual clock, so this step
        // releases it, now that B is active.
        l.clock.advance(1s);
        // A later held request (there must be none) is answered too; the clock moves only for a
        // new one, so that the request answered last does not time out.
        qsizetype answered = 1;
        // The count starts at 1 for the request already released. If the run wrongly sent a second
        // one, the size 2 would exceed 1 and the clock would move once more, so the run ends and
        // the check below fails instead of the wait hanging.
        QVERIFY(processEventsUntil([&] {
            if (l.server.requests().size() > answered) {
                answered = l.server.requests().size();
                l.clock.advance(1s);
            }
            return run->done;
        }));

        // One request in all means that neither a prekey upload after the count nor the older
        // scheme's key followed the switch.
        QCOMPARE(l.server.requests().size(), 1);
        QCOMPARE(l.server.requests().first().header("Authorization"), QByteArray("Bearer tok-A"));
        QVERIFY(!l.keys->published.contains(QStringLiteral("tok-B")));
    }

    // Both uploads are answered with status 500, yet awaiting the registration must end normally,
    // since a launch has nobody to hand such an error to.
    void aFailedRegistrationIsSwallowed() {
        Launch l;
        l.signIn(QStringLiteral("opaque"));
        l.server.on("PUT", "/api/v1/chat/prekeys", ScriptedResponse::json(QJsonObject{}, 500));
        l.server.on("PUT", "/api/v1/chat/keys", ScriptedResponse::json(QJsonObject{}, 500));
        awaitTask(ensureChatPublicKeyRegistered(&l.container));
        // The older scheme's key was still tried after the Signal keys failed.
        QCOMPARE(l.server.countOf(QStringLiteral("/api/v1/chat/keys"), "PUT"), 1);
    }
};

// The Q_OBJECT class is defined in a source file, so its moc output has to be included here, after
// the class definition.
TESSARO_TEST(ChatProvidersTest)
#include "chat_providers_test.moc"
