// Opening a conversation whose history is 1,000 Signal messages from the peer: the
// conversation fetches them from a stand-in chat service in pages of 30 and deciphers them
// into its rows, against a plain loop in which the Signal library deciphers the same
// messages, in the same order, over an in-memory store and puts the texts into an in-memory
// message store. Every round starts from the same stored Signal state and an empty local
// message box. Prints seconds and the ratio.
//
// Usage: bench_chat_history [rounds]   (build it without sanitizers, in Release)

#include "bench_timing.h"
#include "core/connectivity/connectivity_service.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/local_message_store.h"
#include "features/chat/data/persistent_signal_store.h"
#include "features/chat/data/signal_protocol.h"
#include "features/chat/data/signal_service.h"
#include "features/chat/presentation/providers/chat_conversation.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "support/await_task.h"
#include "support/fake_connectivity.h"
#include "support/in_memory_secret_storage.h"
#include "support/stand_in_server.h"
#include "threaded_stand_in.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <protocol.h>
#include <session_cipher.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Both sides of the comparison must reach this count in each round; main gives up on any other
// number, so a ratio is printed only when both got through the whole history.
constexpr int kMessages = 1000;
constexpr int kPage = ChatApi::kHistoryPageSize;
constexpr qint64 kRoom = 7;
const QString kMe = QStringLiteral("me");
const QString kPeer = QStringLiteral("peer");

QString userOf(const RecordedRequest &r) {
    return QString::fromUtf8(r.header("Authorization")).remove(QStringLiteral("Bearer "));
}

// The user's own name goes out as the bearer token, and userOf reads it back on the server's side
// to tell whose keys a request carries. There is no login step to set up.
std::shared_ptr<ChatApi> apiFor(const QString &base, const QString &user) {
    HttpClient::Options options = DioClient::baseOptions(base);
    options.headers.append({"Authorization", "Bearer " + user.toUtf8()});
    return std::make_shared<ChatApi>(std::make_shared<HttpClient>(options));
}

// The key service for the set-up: each user's published keys, one one-time prekey a bundle.
struct KeyExchange {
    QHash<QString, QJsonObject> identity;
    QHash<QString, QJsonArray> oneTime;

    void serve(StandInServer &server) {
        server.on("PUT", "/api/v1/chat/prekeys", [this](const RecordedRequest &r) {
            QJsonObject body = r.json().toObject();
            // Taking the list out of the body does two jobs: it keeps the one-time keys apart, and
            // it leaves only the shared part for the next line to store, to which bundle() adds a
            // single key.
            oneTime[userOf(r)] = body.take(QStringLiteral("one_time_prekeys")).toArray();
            identity[userOf(r)] = body;
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        });
        server.on("GET", "/api/v1/chat/prekeys/count",
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("count"), 0}}));
        server.on("GET", "/api/v1/chat/prekeys/bundle/*",
                  [this](const RecordedRequest &r) { return ScriptedResponse::json(bundle(r.path.section('/', -1))); });
    }
    // Gives out the first one-time key and does not use it up, so repeated calls return the same
    // bundle. For a user who published nothing the result is an empty object, because inserting an
    // undefined value adds no member.
    QJsonObject bundle(const QString &user) const {
        QJsonObject out = identity.value(user);
        out.insert(QStringLiteral("one_time_prekey"), oneTime.value(user).at(0));
        return out;
    }
};

// Ids run from 1 upwards in the order of writing, and the vectors keep that order. Both ways of
// cutting pages rely on it. The body is the enciphered text as it travels, not the plain one.
struct Message {
    qint64 id;
    QString body;
    QString sentAt;
};

QJsonObject toJson(const Message &m) {
    return {{QStringLiteral("id"), m.id},
            {QStringLiteral("sender_hash"), kPeer},
            {QStringLiteral("body"), m.body},
            {QStringLiteral("sent_at"), m.sentAt}};
}

// The history pages as the conversation asks for them: the newest page, then older ones.
std::vector<std::vector<Message>> pagesNewestFirst(const std::vector<Message> &all) {
    // With 1,000 messages the first page holds ids 971 to 1000, the next 941 to 970, and the last
    // 1 to 10. Inside a page the ids still ascend, so the library meets message 971 first and must
    // step its chain past the 970 earlier ones, keeping their keys for the later pages.
    std::vector<std::vector<Message>> pages;
    int end = int(all.size());
    while (end > 0) {
        const int begin = std::max(0, end - kPage);
        pages.emplace_back(all.begin() + begin, all.begin() + end);
        end = begin;
    }
    return pages;
}

ScriptedResponse historyPage(const std::vector<Message> &all, const QUrlQuery &query) {
    // A missing before_id becomes the largest possible bound, so the first request gets the newest
    // page. With before_id=971 there are 970 older messages, from is 940 and the answer is ids 941
    // to 970 with more to come. With before_id=11 only ten are left, from is 0 and has_more is
    // false. The bound is exclusive, so no message appears on two pages.
    const qint64 before = query.hasQueryItem(QStringLiteral("before_id"))
                              ? query.queryItemValue(QStringLiteral("before_id")).toLongLong()
                              : std::numeric_limits<qint64>::max();
    std::vector<Message> older;
    for (const Message &m : all)
        if (m.id < before) older.push_back(m);
    const int from = std::max(0, int(older.size()) - kPage);
    QJsonArray messages;
    for (int i = from; i < int(older.size()); ++i) messages.append(toJson(older.at(i)));
    return ScriptedResponse::json(
        QJsonObject{{QStringLiteral("messages"), messages}, {QStringLiteral("has_more"), from > 0}});
}

QCoro::Task<std::optional<QString>> justText(std::optional<QString> value) { co_return value; }

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The type byte and the serialized message of a "SIG:" body.
QByteArray wireOf(const QString &body) { return QByteArray::fromBase64(body.mid(4).toLatin1()); }

// The cipher comes from a C library, so the unique_ptr must release it through the library's own
// function and not with delete.
struct CipherFree {
    void operator()(session_cipher *cipher) const { session_cipher_free(cipher); }
};

// The plain text of one message, deciphered by the library over the view; none on failure.
std::optional<QString> decipher(session_cipher *cipher, const QByteArray &wire) {
    // The first byte only tells which of the two message kinds follows, so the pointer and the
    // length both step over it. The caller must pass at least that one byte.
    const auto *data = reinterpret_cast<const uint8_t *>(wire.constData() + 1);
    const size_t size = size_t(wire.size() - 1);
    signal_buffer *rawPlain = nullptr;
    int result = SG_ERR_INVALID_MESSAGE;
    if (quint8(wire.at(0)) == signal_protocol::kPreKeyMessageType) {
        pre_key_signal_message *raw = nullptr;
        if (pre_key_signal_message_deserialize(&raw, data, size, signal_protocol::context()) < 0) return std::nullopt;
        SignalRef<pre_key_signal_message> message(raw);
        result = session_cipher_decrypt_pre_key_signal_message(cipher, message.get(), nullptr, &rawPlain);
    } else {
        signal_message *raw = nullptr;
        if (signal_message_deserialize(&raw, data, size, signal_protocol::context()) < 0) return std::nullopt;
        SignalRef<signal_message> message(raw);
        result = session_cipher_decrypt_signal_message(cipher, message.get(), nullptr, &rawPlain);
    }
    // The buffer goes to its holder before the result is checked, so the early return on a failure
    // does not leave the raw pointer without an owner.
    const SignalBuffer plain(rawPlain);
    if (result < 0) return std::nullopt;
    return QString::fromUtf8(signal_protocol::bytesOf(plain.get()));
}

// The prekey ids have to be known before the view is opened, which is why plainLoop parses one
// message ahead of the deciphering.
QCoro::Task<std::shared_ptr<SignalStoreView>> openView(std::shared_ptr<SignalService> signal, QList<quint32> preKeys,
                                                       QList<quint32> signedPreKeys) {
    std::unique_ptr<SignalStoreView> view = co_await signal->store().openView(kPeer, preKeys, signedPreKeys);
    co_return std::shared_ptr<SignalStoreView>(std::move(view));
}

// One round of the plain loop: the same bodies, in the conversation's order, deciphered by the
// library over an in-memory store (one view of the user's stored state with the peer, whose
// session the library updates in place and nothing writes back).
double plainLoop(const std::vector<std::vector<Message>> &pages, int &deciphered, const QString &base) {
    // The clock starts before the service is initialised, so the session set-up and the opening of
    // the view count towards the baseline, just as the conversation's start counts on the other
    // side.
    QElapsedTimer t;
    t.start();
    const std::shared_ptr<SignalService> signal = SignalService::forUser(kMe);
    awaitTask(signal->init());
    // The conversation builds its own session with the peer before it reads; so does the loop.
    awaitTask(signal->ensureSession(apiFor(base, kMe), kPeer));
    // The prekeys the peer's messages name (all of them were written in one session).
    QList<quint32> preKeys;
    QList<quint32> signedPreKeys;
    // This is the message the loop deciphers first, the oldest one of the newest page. Only its
    // header is read here; nothing is deciphered yet, so the session does not move.
    const QByteArray first = wireOf(pages.front().front().body);
    if (quint8(first.at(0)) == signal_protocol::kPreKeyMessageType) {
        pre_key_signal_message *raw = nullptr;
        if (pre_key_signal_message_deserialize(&raw, reinterpret_cast<const uint8_t *>(first.constData() + 1),
                                               size_t(first.size() - 1), signal_protocol::context()) >= 0) {
            SignalRef<pre_key_signal_message> message(raw);
            // A one-time prekey is optional in this kind of message, so its id is asked for only
            // when present, while the signed prekey's id is always there.
            if (pre_key_signal_message_has_pre_key_id(message.get()))
                preKeys.append(pre_key_signal_message_get_pre_key_id(message.get()));
            signedPreKeys.append(pre_key_signal_message_get_signed_pre_key_id(message.get()));
        }
    }
    const std::shared_ptr<SignalStoreView> view = awaitTask(openView(signal, preKeys, signedPreKeys));
    session_cipher *rawCipher = nullptr;
    // On this failure the count stays at the caller's zero, so main reports a mismatch and stops;
    // the returned 0 never enters a median.
    if (session_cipher_create(&rawCipher, view->storeContext(), view->address(), signal_protocol::context()) < 0)
        return 0;
    // Declared after the view, so it is destroyed before it: the cipher works on the view's store
    // context and address and must not outlive them.
    const std::unique_ptr<session_cipher, CipherFree> cipher(rawCipher);

    InMemoryLocalMessageStore store(kMe);
    QList<QString> texts;
    deciphered = 0;
    for (const std::vector<Message> &page : pages) {
        for (const Message &m : page) {
            const std::optional<QString> text = decipher(cipher.get(), wireOf(m.body));
            // A message that cannot be deciphered is passed over without being counted, which
            // leaves the total short of 1,000 and makes main end the run.
            if (!text) continue;
            awaitTask(store.put(kRoom, m.id, *text));
            texts.append(*text);
            ++deciphered;
        }
    }
    return t.nsecsElapsed() / 1e9;
}

// One round of the conversation over the stand-in.
double conversation(const QString &base, int &rows) {
    ProviderContainer container;
    const std::shared_ptr<ChatApi> api = apiFor(base, kMe);
    container.overrideWith(chatApiProvider, [api](Ref &) { return api; });
    container.overrideWith(chatSelfSenderHashProvider, [](Ref &) { return justText(kMe); });
    container.overrideWith(chatAccessTokenProvider, [](Ref &) { return justText(kMe); });
    container.overrideWith(wsBaseUrlProvider, [base](Ref &) { return base; });
    container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
    ChatConversationArgs args;
    args.roomIdText = QString::number(kRoom);
    args.peerHash = kPeer;

    QElapsedTimer t;
    t.start();
    auto c = std::make_shared<ChatConversation>(&container, args);
    awaitTask(c->start());
    while (c->state().hasMoreOlder) awaitTask(c->loadOlder());
    // The time is taken here, before the checks, the release of the conversation and the 100 ms of
    // settling, so none of them weigh on the ratio.
    const double seconds = t.nsecsElapsed() / 1e9;
    rows = 0;
    // These lines only explain a bad round on the console. Whether it counts as failed is decided
    // in main from the number of rows.
    if (c->state().error || c->state().rows.isEmpty() || !c->state().rows.first().text)
        std::printf("conversation: %s, %d rows\n", qPrintable(c->state().error.value_or(QStringLiteral("no error"))),
                    int(c->state().rows.size()));
    else if (!c->state().rows.first().text->startsWith(QStringLiteral("پیام شماره")))
        std::printf("first row: %s\n", qPrintable(*c->state().rows.first().text));
    // Only rows that carry the wording written in the set-up are counted, so a row that is there
    // but has no text, or some other text, shows up as a missing one.
    for (const ChatConversationRow &row : c->state().rows)
        if (row.text && row.text->startsWith(QStringLiteral("پیام شماره"))) ++rows;
    // The conversation was given the container's address, so it is let go while the container
    // still exists, and the event loop then runs for a while to work off what is still queued
    // before the next round.
    c.reset();
    settle(100);
    return seconds;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0 and is raised to one round; without an argument
    // there are three.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    InMemorySecretStorage secrets;
    // The process-wide storage, connectivity and home folder are replaced before the first
    // SignalService is asked for, so that the keys made below land in memory and in the temporary
    // folder.
    setAppSecureStorage(secrets.storage());
    FakeConnectivity connectivity;
    ConnectivityService::setInstance(&connectivity);
    QTemporaryDir home;
    KeyValueStore::instance().setHome(home.path());

    // The peer writes 1,000 messages with the session he built from the user's keys.
    KeyExchange keys;
    std::vector<Message> all;
    {
        StandInServer setup;
        setup.listen();
        // The handlers keep the address of keys, which is declared outside this block: it outlives
        // the set-up server, and the peer's bundle is still read from it afterwards.
        keys.serve(setup);
        const QString base = setup.baseUrl().toString();
        // The order matters: the peer can build his session only from keys the user has already
        // published. The peer publishes too, because his bundle is what the user fetches in every
        // round.
        awaitTask(SignalService::forUser(kMe)->init());
        awaitTask(SignalService::forUser(kMe)->publishIfNeeded(apiFor(base, kMe)));
        awaitTask(SignalService::forUser(kPeer)->init());
        awaitTask(SignalService::forUser(kPeer)->publishIfNeeded(apiFor(base, kPeer)));
        if (!awaitTask(SignalService::forUser(kPeer)->ensureSession(apiFor(base, kPeer), kMe))) {
            std::printf("no session\n");
            return 1;
        }
        const QDateTime at(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
        // Message i is stamped i minutes after 08:00 UTC, so times and ids rise together: number 1
        // is at 08:01 and number 1000 at 00:40 the next day.
        for (int i = 1; i <= kMessages; ++i) {
            const QString text = QStringLiteral("پیام شماره %1 دربارهٔ قسط این ماه و پرداخت بعدی").arg(i);
            const QString body = awaitTask(SignalService::forUser(kPeer)->encrypt(kMe, text));
            all.push_back({i, body, at.addSecs(i * 60).toString(Qt::ISODate)});
        }
    }
    // A copy of the stored secrets after all the writing and before any reading. Taken earlier it
    // would miss keys; taken after a round it would hold a session that has already moved on.
    const QHash<QString, QString> before = secrets.values;
    const QJsonObject peerBundle = keys.bundle(kPeer);

    ThreadedStandIn server([all, peerBundle](StandInServer &s) {
        s.allowWebSocketPath(QStringLiteral("/ws/chat/"));
        s.on("GET", QStringLiteral("/api/v1/chat/rooms/%1/messages").arg(kRoom),
             [all](const RecordedRequest &r) { return historyPage(all, r.query); });
        s.on("GET", "/api/v1/chat/prekeys/count", ScriptedResponse::json(QJsonObject{{QStringLiteral("count"), 50}}));
        s.on("GET", "/api/v1/chat/prekeys/bundle/*", ScriptedResponse::json(peerBundle));
        const ScriptedResponse ok = ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        s.on("PUT", "/api/v1/chat/keys", ok);
        s.on("POST", QStringLiteral("/api/v1/chat/rooms/%1/read").arg(kRoom), ok);
    });
    if (!server.isListening()) {
        std::printf("the stand-in server did not start\n");
        return 1;
    }

    // The live services are dropped first, so that none goes on with a session held in memory once
    // the stored values are put back. The key-value stores are closed before their files are
    // deleted.
    const auto restart = [&] {
        // The same stored state for every round: the user has read nothing yet.
        SignalService::forgetAllInstances();
        secrets.values = before;
        KeyValueStore::instance().closeAll();
        for (const QString &file : QDir(home.path()).entryList(QDir::Files)) QFile::remove(home.filePath(file));
    };

    const std::vector<std::vector<Message>> pages = pagesNewestFirst(all);
    std::vector<double> plain;
    std::vector<double> conv;
    // Either side changes the stored Signal state as it reads, so the reset comes before each of
    // the two measurements and not just once a round.
    for (int round = 0; round < rounds; ++round) {
        restart();
        int deciphered = 0;
        plain.push_back(plainLoop(pages, deciphered, server.baseUrl()));
        restart();
        int rows = 0;
        conv.push_back(conversation(server.baseUrl(), rows));
        if (deciphered != kMessages || rows != kMessages) {
            std::printf("unexpected: %d deciphered by the loop, %d rows in the conversation\n", deciphered, rows);
            return 1;
        }
    }
    const double p = bench::median(plain);
    const double c = bench::median(conv);
    std::printf("%d Signal messages in pages of %d, median of %d rounds\n", kMessages, kPage, rounds);
    std::printf("plain decipher loop %8.3f s   conversation %8.3f s   ratio %.2fx\n", p, c, c / p);
    // The globals point at objects that live in this function, so they are cleared before those
    // are destroyed.
    ConnectivityService::setInstance(nullptr);
    setAppSecureStorage(std::nullopt);
    return 0;
}
