/*
 * Plays a chat service in memory on a local scripted server and drives real conversations against
 * it. The routes of ChatRoomServer read and change its messages, receipts and keys, and push
 * frames to the sockets of the room concerned. ConversationSide overrides the providers of its own
 * container so that one user's client talks to that server, and several sides can share one. Tests
 * set the public switches for failures, delays and echoes before the request they should affect.
 * The route handlers keep a pointer to the ChatRoomServer, so it must stay in place while requests
 * can arrive.
 */
#pragma once

#include "chat_fixture.h"

#include "core/account/account_providers.h"
#include "core/connectivity/connectivity_service.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "features/chat/presentation/providers/chat_conversation.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "support/fake_connectivity.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QTimeZone>
#include <QWebSocket>

#include <chrono>

namespace chattest {

// The chat service as the stand-in plays it: rooms of messages with ids, history pages, read
// receipts, legacy public keys, the support room and the room sockets, which get every new
// message and read receipt of their room. Users are named by their bearer token (the token is
// the user's hash), as ChatKeyServer does.
class ChatRoomServer {
public:
    // Posts to the support room use a path without an id, so this number is what files them and
    // finds them again.
    static constexpr qint64 kSupportRoom = 900;

    struct Message {
        qint64 id = 0;
        QString sender;
        QString body;
        QDateTime sentAt;
        // Stays empty until another member's receipt covers the message; read_at is then left out
        // of the JSON.
        std::optional<QDateTime> readAt;
    };
    struct Receipt {
        qint64 room = 0;
        QString reader;
        qint64 upTo = 0;
    };

    // The key services are set up first, by the initializer of keys, and the routes for rooms,
    // legacy keys and support are added afterwards.
    explicit ChatRoomServer(StandInServer &server) : keys(server), m_server(server) {
        server.allowWebSocketPath(QStringLiteral("/ws/chat/"));
        QObject::connect(&server, &StandInServer::webSocketConnected,
                         [this](QWebSocket *socket, const RecordedRequest &handshake) {
                             // The room is the last part of the path, so /ws/chat/12 joins room
                             // 12. The user is whatever token the socket was opened with, and
                             // broadcast compares against that.
                             m_sockets.append({socket, handshake.path.section(QLatin1Char('/'), -1).toLongLong(),
                                               handshake.query.queryItemValue(QStringLiteral("token"))});
                         });
        server.on("PUT", "/api/v1/chat/keys", [this](const RecordedRequest &r) {
            legacyKeys.insert(ChatKeyServer::userOf(r),
                              r.json().toObject().value(QStringLiteral("public_key")).toString());
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        });
        server.on("GET", "/api/v1/chat/keys/*", [this](const RecordedRequest &r) {
            const QString user = r.path.section(QLatin1Char('/'), -1);
            // A user who never uploaded a key gets 404, which lets a test play a peer without the
            // older scheme's key.
            if (!legacyKeys.contains(user))
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("none")}}, 404);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("public_key"), legacyKeys.value(user)}});
        });
        // Whoever asks is named as the buyer, yet all users share the one message list of room
        // 900.
        server.on("GET", "/api/v1/chat/support/room", [](const RecordedRequest &r) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("room_id"), kSupportRoom},
                                                      {QStringLiteral("seller_hash"), QStringLiteral("support")},
                                                      {QStringLiteral("buyer_hash"), ChatKeyServer::userOf(r)}});
        });
        server.on("POST", "/api/v1/chat/support/room/messages",
                  [this](const RecordedRequest &r) { return post(kSupportRoom, r); });
        // The wildcard takes every method, and roomRoute does the sorting, with 404 for what it
        // does not know.
        server.on("*", "/api/v1/chat/rooms/*", [this](const RecordedRequest &r) { return roomRoute(r); });
    }

    // Stores a message as if it had been posted (no frame is sent).
    Message &store(qint64 room, const QString &sender, const QString &body) {
        Message m;
        // Ids come from one sequence across all rooms, so they are unique but may have gaps within
        // a room.
        m.id = nextId++;
        m.sender = sender;
        m.body = body;
        // The time follows from the id, one minute apart: id 1 is sent at 05:31 and id 2 at 05:32.
        // Order by time and order by id therefore agree, and no real clock is involved.
        m.sentAt = QDateTime(QDate(2026, 12, 15), QTime(5, 30), Qt::UTC).addSecs(m.id * 60);
        rooms[room].append(m);
        // The reference points into the room's list and holds only until that list changes, so
        // finish with it before storing another message.
        return rooms[room].last();
    }

    // Sends a frame to every socket of the room (but those of `except`).
    void broadcast(qint64 room, const QJsonObject &frame, const QString &except = QString()) {
        const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
        // Sockets are not removed from the list when they go away. The guarded pointer turns null
        // once a socket is deleted, and such entries are skipped.
        for (const Socket &s : m_sockets)
            if (s.socket && s.room == room && s.user != except) s.socket->sendTextMessage(text);
    }
    // A frame names its type and has no read_at, because it describes a message just posted.
    // Replies and history pages use toJson instead.
    static QJsonObject frameOf(const Message &m) {
        return {{QStringLiteral("type"), QStringLiteral("message")},
                {QStringLiteral("id"), m.id},
                {QStringLiteral("body"), m.body},
                {QStringLiteral("sender_hash"), m.sender},
                {QStringLiteral("sent_at"), m.sentAt.toString(Qt::ISODate)}};
    }
    // A closed socket may still be in the list, so its state is checked as well as its pointer.
    int openSockets(qint64 room) const {
        int n = 0;
        for (const Socket &s : m_sockets)
            if (s.socket && s.room == room && s.socket->state() == QAbstractSocket::ConnectedState) ++n;
        return n;
    }
    // Taken from the server's request log and not from the stored messages, so posts answered with
    // an error are included, and clearing that log empties the result.
    QList<RecordedRequest> posts(qint64 room) const {
        QList<RecordedRequest> out;
        const QString path = room == kSupportRoom ? QStringLiteral("/api/v1/chat/support/room/messages")
                                                  : QStringLiteral("/api/v1/chat/rooms/%1/messages").arg(room);
        for (const RecordedRequest &r : m_server.requests())
            if (r.method == "POST" && r.path == path) out.append(r);
        return out;
    }
    // The query is not looked at, so the first page, older pages and pages after an id all count.
    QList<RecordedRequest> historyRequests(qint64 room) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : m_server.requests())
            if (r.method == "GET" && r.path == QStringLiteral("/api/v1/chat/rooms/%1/messages").arg(room))
                out.append(r);
        return out;
    }

    QHash<qint64, QList<Message>> rooms;
    QHash<QString, QString> legacyKeys;
    // Receipts are kept in order of arrival, including repeats that mark nothing new.
    QList<Receipt> receipts;
    qint64 nextId = 1;
    // The next posts are answered with this status (and not stored) while above 0.
    int failNextPosts = 0;
    // ... and stored all the same, with no frame (the server kept them, then failed).
    bool keepFailedPosts = false;
    // Posts are answered this much later (on the test's clock); their frames go at once.
    std::chrono::milliseconds replyDelay{0};
    // Posts send their message frame to the room's sockets.
    bool echoPosts = true;
    // Pages after an id are answered this much later (on the test's clock), as they stood
    // when asked for.
    std::chrono::milliseconds afterDelay{0};
    ChatKeyServer keys;

private:
    struct Socket {
        QPointer<QWebSocket> socket;
        qint64 room = 0;
        QString user;
    };

    static QJsonObject toJson(const Message &m) {
        QJsonObject o{{QStringLiteral("id"), m.id},
                      {QStringLiteral("sender_hash"), m.sender},
                      {QStringLiteral("body"), m.body},
                      {QStringLiteral("sent_at"), m.sentAt.toString(Qt::ISODate)}};
        if (m.readAt) o.insert(QStringLiteral("read_at"), m.readAt->toString(Qt::ISODate));
        return o;
    }

    ScriptedResponse post(qint64 room, const RecordedRequest &r) {
        // Each failed post uses up one count, so with 2 set two posts get status 500 and the third
        // is stored normally. A post kept despite its failure sends no frame, so the client can
        // learn of it only through the history.
        if (failNextPosts > 0) {
            --failNextPosts;
            if (keepFailedPosts)
                store(room, ChatKeyServer::userOf(r), r.json().toObject().value(QStringLiteral("body")).toString());
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("boom")}}, 500);
        }
        const Message &m =
            store(room, ChatKeyServer::userOf(r), r.json().toObject().value(QStringLiteral("body")).toString());
        // The frame goes to the sender's sockets too and is sent before the reply is even
        // returned, so a client has to cope with seeing its own message on the socket first.
        if (echoPosts) broadcast(room, frameOf(m));
        return ScriptedResponse::json(toJson(m)).after(replyDelay);
    }

    ScriptedResponse roomRoute(const RecordedRequest &r) {
        const QStringList parts = r.path.split(QLatin1Char('/'));
        // The leading slash makes the first part empty: /api/v1/chat/rooms/7/messages splits so
        // that index 5 is 7 and index 6 is messages. A shorter path gives empty strings here and
        // ends in the 404 below.
        const qint64 room = parts.value(5).toLongLong();
        const QString what = parts.value(6);
        if (r.method == "POST" && what == QLatin1String("messages")) return post(room, r);
        if (r.method == "POST" && what == QLatin1String("read")) {
            const QString reader = ChatKeyServer::userOf(r);
            const qint64 upTo = r.json().toObject().value(QStringLiteral("up_to_message_id")).toInteger();
            receipts.append({room, reader, upTo});
            // The receipt covers ids up to and including upTo, but never the reader's own
            // messages. Times already set are kept. A message sent at 05:31:00 counts as read at
            // 05:31:30.
            for (Message &m : rooms[room])
                if (m.id <= upTo && m.sender != reader && !m.readAt) m.readAt = m.sentAt.addSecs(30);
            // The reader's own sockets are left out, since the receipt is news only to the others.
            broadcast(room,
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("read")},
                                  {QStringLiteral("up_to_message_id"), upTo},
                                  {QStringLiteral("reader_hash"), reader}},
                      reader);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        if (r.method == "GET" && what == QLatin1String("messages")) return history(room, r.query);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("no route")}}, 404);
    }

    ScriptedResponse history(qint64 room, const QUrlQuery &query) {
        const QList<Message> all = rooms.value(room);
        // A missing limit reads as 0 and gives an empty page, so callers have to send one.
        const int limit = query.queryItemValue(QStringLiteral("limit")).toInt();
        QList<Message> page;
        bool hasMore = false;
        bool hasMoreNewer = false;
        // Going forward, the page holds the oldest messages above the id, so nothing is skipped.
        // With ids 1 to 5, after_id 2 and limit 2, the matches are 3, 4 and 5; the page is 3 and
        // 4, and has_more_newer is true.
        if (query.hasQueryItem(QStringLiteral("after_id"))) {
            const qint64 after = query.queryItemValue(QStringLiteral("after_id")).toLongLong();
            for (const Message &m : all)
                if (m.id > after) page.append(m);
            hasMoreNewer = page.size() > limit;
            page = page.mid(0, limit);
        } else {
            // Without before_id the bound is the largest possible id, so the first request gets
            // the newest page.
            const qint64 before = query.hasQueryItem(QStringLiteral("before_id"))
                                      ? query.queryItemValue(QStringLiteral("before_id")).toLongLong()
                                      : std::numeric_limits<qint64>::max();
            for (const Message &m : all)
                if (m.id < before) page.append(m);
            hasMore = page.size() > limit;
            // Going back, the end of the matches is taken, still oldest first: ids 1 to 5 with
            // before_id 5 and limit 2 give 3 and 4, with has_more true. The lower bound of 0
            // covers rooms shorter than the limit, where 1 message and limit 20 would start at
            // -19.
            page = page.mid(std::max<qsizetype>(0, page.size() - limit));
        }
        QJsonArray messages;
        for (const Message &m : page) messages.append(toJson(m));
        const ScriptedResponse answer =
            ScriptedResponse::json(QJsonObject{{QStringLiteral("messages"), messages},
                                               {QStringLiteral("has_more"), hasMore},
                                               {QStringLiteral("has_more_newer"), hasMoreNewer}});
        return query.hasQueryItem(QStringLiteral("after_id")) ? answer.after(afterDelay) : answer;
    }

    StandInServer &m_server;
    QList<Socket> m_sockets;
};

// The value is a parameter taken by value, so it lives in the coroutine's own frame and stays
// valid after the provider callback that made the task has returned.
inline QCoro::Task<std::optional<QString>> justText(std::optional<QString> value) { co_return value; }

// One member's open conversation: its own registry over the stand-in (the user's API, hash,
// token and socket base), the conversation and what it asked the screen to do.
class ConversationSide {
public:
    // With `tokenFromAccount` the socket's token is the active account's stored one, as in
    // the application, instead of the user's name.
    ConversationSide(StandInServer &server, const QString &user, ChatConversationArgs args,
                     bool tokenFromAccount = false)
        : m_user(user) {
        const QString base = server.baseUrl().toString();
        HttpClient::Options options = DioClient::baseOptions(base);
        // The server takes the sender of a post and the reader of a receipt from this header, so
        // it must carry the user's hash.
        options.headers.append({"Authorization", "Bearer " + user.toUtf8()});
        http = std::make_shared<HttpClient>(options);
        const std::shared_ptr<ChatApi> api = std::make_shared<ChatApi>(http);
        container.overrideWith(chatApiProvider, [api](Ref &) { return api; });
        container.overrideWith(chatSelfSenderHashProvider, [user](Ref &) { return justText(user); });
        // When the account's token is used, the server knows the socket by that token. A read
        // frame then skips the reader's own socket only if the stored token equals the user's
        // hash.
        if (!tokenFromAccount)
            container.overrideWith(chatAccessTokenProvider, [user](Ref &) { return justText(user); });
        container.overrideWith(wsBaseUrlProvider, [base](Ref &) { return base; });
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        // The overrides are in place before the conversation is created, so it cannot pick up a
        // default provider. It is given a plain pointer to the container, which has to outlive it.
        conversation = std::make_shared<ChatConversation>(&container, std::move(args));
        // The user looks at it (a test that needs otherwise says so).
        conversation->setSeen(true);
        QObject::connect(conversation.get(), &ChatConversation::snack,
                         [this](const QString &text, int) { snacks.append(text); });
        QObject::connect(conversation.get(), &ChatConversation::composerCleared, [this] { ++cleared; });
    }
    // The last read receipt of the closing conversation is answered before the test goes on.
    ~ConversationSide() {
        // The conversation is released here and not left to member destruction, because snacks and
        // cleared are declared after it and would be gone first, while its signal handlers write
        // to them. The client is kept, as its pending calls are counted next.
        conversation.reset();
        processEventsUntil([this] { return http->callsInFlight() == 0; });
    }

    static ChatConversationArgs peerArgs(qint64 room, const QString &peer, const QString &name = QString()) {
        ChatConversationArgs args;
        args.roomIdText = QString::number(room);
        args.peerHash = peer;
        // An empty name leaves peerName unset, so the conversation sees no name at all instead of
        // a blank one.
        if (!name.isEmpty()) args.peerName = name;
        return args;
    }

    const ChatConversationState &state() const { return conversation->state(); }
    // Starts and waits until the first page is shown and the socket stands.
    bool open() {
        // The wait for the socket also ends on an error, so a true result covers both outcomes;
        // state().error tells them apart.
        awaitTask(conversation->start());
        return !state().loading &&
               processEventsUntil([this] { return state().error || state().wsStatus == ChatWsStatus::connected; });
    }
    QStringList texts() const {
        QStringList out;
        // A row without text keeps its place as <image>, so a test can compare the order of mixed
        // messages in one list.
        for (const ChatConversationRow &r : state().rows) out.append(r.text.value_or(QStringLiteral("<image>")));
        return out;
    }
    const QString &user() const { return m_user; }

    std::shared_ptr<HttpClient> http;
    ProviderContainer container;
    std::shared_ptr<ChatConversation> conversation;
    QStringList snacks;
    int cleared = 0;

private:
    QString m_user;
};

} // namespace chattest
