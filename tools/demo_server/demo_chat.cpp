/*
 * Runs a chat over HTTP and web sockets from lists held in memory, so its state lasts as long as
 * the DemoChat object. install() stores the user lookups and registers the handlers; these find or
 * create a Room, and post() appends to the message list kept under that room's id. History pages,
 * unread counts and the order of the room list are worked out from those lists on request.
 * tellRoom() pushes new messages and read receipts to the sockets that acceptSocket() has
 * admitted. seed() fills the same lists directly and tells no socket.
 */
#include "demo_chat.h"

#include "demo_api.h"
#include "support/stand_in_query.h"
#include "support/stand_in_server.h"

#include <QJsonDocument>
#include <QWebSocket>

#include <algorithm>

namespace {

ScriptedResponse detail(const QString &text, int status) {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

ScriptedResponse unauthorized() { return detail(QStringLiteral("Not authenticated"), 401); }

// Converting to UTC first makes the text end in "Z", so a reader need not know the server's time
// zone. The milliseconds stay, which keeps the support reply's one-millisecond offset visible.
QString iso(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// A missing key and a value that is not a string both come back empty, so the callers' isEmpty()
// checks cover both cases.
QString text(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString(); }

// A missing, unreadable, zero or negative limit falls back to kHistoryLimit, and larger ones are
// capped: no value gives 30, 50 stays 50, 250 becomes 100.
int limitOf(const RecordedRequest &r) {
    const int limit = serverQueryValue(r, QStringLiteral("limit")).toInt();
    return limit < 1 ? DemoChat::kHistoryLimit : std::min(limit, 100);
}

} // namespace

DemoChat::DemoChat(QObject *parent) : QObject(parent) {}

void DemoChat::seed(const QString &sellerHash, const QString &buyerHash, const QJsonArray &customers) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_rooms.append({m_nextRoom++, sellerHash, buyerHash, false, {}});
    // This reference points into m_rooms and would dangle after another append. It is used only in
    // the loop below, where post() touches the messages but never the room list.
    Room &pair = m_rooms.last();
    // Written before either side had keys, so they travelled in plain text.
    static const char16_t *const exchange[][2] = {
        {u"s", u"سلام، یخچال فردا ارسال می‌شود."},
        {u"b", u"سلام، ممنون. قسط دوم را هم واریز کردم."},
        {u"s", u"دریافت شد، رسیدش را تأیید می‌کنم."},
        {u"b", u"لطفاً زمان دقیق ارسال را هم پیامک کنید."},
    };
    // The four lines are dated 90, 70, 50 and 30 minutes before now, so the list is oldest first
    // in time as well as in id.
    int minutes = 90;
    for (const auto &line : exchange) {
        const bool seller = QString::fromUtf16(line[0]) == QLatin1String("s");
        Message &m = post(pair, seller ? sellerHash : buyerHash, QString::fromUtf16(line[1]), now.addSecs(-60 * minutes));
        minutes -= 20;
        // Relies on this exchange being the first messages posted, with ids 1 to 4: the first
        // three count as read a minute after sending. Seeding after other messages exist would
        // leave these unread.
        if (m.id < 4) m.readAt = m.sentAt.addSecs(60); // the last one waits for the seller
    }
    // The seller's rooms with his other customers: two thirds have talked, every fourth has
    // something unread, the rest were opened and left empty.
    int i = 0;
    for (const QJsonValue &value : customers) {
        const QString customer = text(value.toObject(), "hash_id");
        if (customer.isEmpty()) continue;
        // Counts only customers with a hash, so skipped entries do not shift the pattern below.
        // Numbers 3, 6 and 9 get an empty room; 1, 5 and 13 get an answer the seller has not read;
        // 9 would too, but its room is empty.
        ++i;
        m_rooms.append({m_nextRoom++, sellerHash, customer, false, {}});
        if (i % 3 == 0) continue;
        Room &room = m_rooms.last();
        // Each further customer last talked seven hours earlier than the one before, so the room
        // list has a definite order: customer 1 wrote about 7 hours ago, customer 2 about 14.
        const QDateTime at = now.addSecs(-3600L * (i * 7));
        post(room, sellerHash, QStringLiteral(u"یادآوری: قسط این ماه شما نزدیک است."), at);
        Message &answer = post(room, customer, QStringLiteral(u"چشم، تا آخر هفته پرداخت می‌کنم."), at.addSecs(600));
        if (i % 4 != 1) answer.readAt = answer.sentAt.addSecs(60);
    }
}

// The pointer leads into m_rooms and holds only until a room is appended, so callers use it within
// one request and keep the id instead. Text that is no number parses to 0, which matches no room
// because ids start at 1.
DemoChat::Room *DemoChat::roomById(qint64 id) {
    for (Room &room : m_rooms)
        if (room.id == id) return &room;
    return nullptr;
}

// Creates the room on first use, with the user in the buyer's place and kSupportHash in the
// seller's, so isMember() and roomJson() work unchanged. Support ids count from 9001 and share
// m_messages with the ordinary ids counted from 1, so the two ranges must not meet. The reference
// holds until the next room is added.
DemoChat::Room &DemoChat::supportRoomOf(const QString &user) {
    for (Room &room : m_rooms)
        if (room.support && room.buyer == user) return room;
    m_rooms.append({m_nextSupportRoom++, kSupportHash, user, true, {}});
    return m_rooms.last();
}

QJsonObject DemoChat::messageJson(const Message &m) {
    return {{QStringLiteral("id"), m.id},
            {QStringLiteral("sender_hash"), m.sender},
            {QStringLiteral("body"), m.body},
            {QStringLiteral("sent_at"), iso(m.sentAt)},
            {QStringLiteral("read_at"), m.readAt ? QJsonValue(iso(*m.readAt)) : QJsonValue()}};
}

// The result depends on who asks: only messages from the other side without a read time count as
// unread, so the two members can get different counts for one room.
QJsonObject DemoChat::roomJson(const Room &room, const QString &user) const {
    QJsonObject json{{QStringLiteral("room_id"), room.id},
                     {QStringLiteral("seller_hash"), room.seller},
                     {QStringLiteral("buyer_hash"), room.buyer}};
    // value() yields an empty list for a room nobody has written in and adds no entry to the hash,
    // which a const method could not do anyway.
    const QList<Message> messages = m_messages.value(room.id);
    int unread = 0;
    for (const Message &m : messages)
        if (m.sender != user && !m.readAt) ++unread;
    json.insert(QStringLiteral("unread_count"), unread);
    if (!messages.isEmpty()) {
        json.insert(QStringLiteral("last_message"), messages.last().body);
        json.insert(QStringLiteral("last_message_at"), iso(messages.last().sentAt));
    } else {
        json.insert(QStringLiteral("last_message"), QJsonValue());
        json.insert(QStringLiteral("last_message_at"), QJsonValue());
    }
    return json;
}

// Ids come from one counter shared by all rooms, so within a room they rise but may have gaps.
// history() needs that rising order, so append here and never insert. The returned reference may
// dangle after the next post to the same room; copy what is needed before then.
DemoChat::Message &DemoChat::post(Room &room, const QString &sender, const QString &body, const QDateTime &at) {
    QList<Message> &messages = m_messages[room.id];
    messages.append({m_nextMessage++, sender, body, at, std::nullopt});
    return messages.last();
}

QJsonObject DemoChat::history(const Room &room, const QString &user, const RecordedRequest &r) const {
    const QList<Message> messages = m_messages.value(room.id);
    const int limit = limitOf(r);
    qsizetype from = 0;
    qsizetype to = messages.size(); // [from, to)
    bool hasMore = false;
    bool hasMoreNewer = false;
    const QString before = serverQueryValue(r, QStringLiteral("before_id"));
    const QString after = serverQueryValue(r, QStringLiteral("after_id"));
    // before_id wins when both are sent. With ids 1 to 50, a limit of 30 and before_id 41, to is
    // 40 and from is 10, so messages 11 to 40 are returned and has_more is true. The id itself
    // need not exist, since the search stops at the first one not below it.
    if (!before.isEmpty()) {
        const qint64 id = before.toLongLong();
        to = std::find_if(messages.cbegin(), messages.cend(), [id](const Message &m) { return m.id >= id; }) -
             messages.cbegin();
        from = std::max<qsizetype>(0, to - limit);
        hasMore = from > 0;
    } else if (!after.isEmpty()) {
        const qint64 id = after.toLongLong();
        // The message named by after_id is left out. With ids 1 to 50, a limit of 30 and after_id
        // 10, the page holds 11 to 40 and has_more_newer is true; an id at or past the last one
        // gives an empty page.
        from = std::find_if(messages.cbegin(), messages.cend(), [id](const Message &m) { return m.id > id; }) -
               messages.cbegin();
        to = std::min(messages.size(), from + limit);
        hasMoreNewer = to < messages.size();
    } else {
        // The first page: from the first message the user has not read when more than a page
        // of them waits, else the newest page.
        const auto unread = std::find_if(messages.cbegin(), messages.cend(),
                                         [&user](const Message &m) { return m.sender != user && !m.readAt; });
        // When nothing is unread, the search ends at cend() and firstUnread equals the list size,
        // so the difference below is 0 and the newest page is chosen.
        const qsizetype firstUnread = unread - messages.cbegin();
        // The user's own messages after the first unread one count too, since they take up room on
        // the page. With 50 messages, a limit of 30 and the first unread at index 10, 40 exceeds
        // 30 and the page is [10, 40). With exactly 30 waiting, the newest page already starts at
        // the first unread.
        if (messages.size() - firstUnread > limit) {
            from = firstUnread;
            to = from + limit;
            hasMoreNewer = true;
        } else {
            from = std::max<qsizetype>(0, messages.size() - limit);
        }
        hasMore = from > 0;
    }
    QJsonArray list;
    for (qsizetype i = from; i < to; ++i) list.append(messageJson(messages.at(i)));
    return {{QStringLiteral("messages"), list},
            {QStringLiteral("has_more"), hasMore},
            {QStringLiteral("has_more_newer"), hasMoreNewer}};
}

void DemoChat::tellRoom(qint64 roomId, const QJsonObject &frame) {
    const QString message = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    // The QPointer turns null once its socket is destroyed. Such entries are dropped here, before
    // the loop dereferences the rest, so the list is cleaned whenever a frame is sent and needs no
    // disconnect handler.
    m_sockets.removeIf([](const Socket &s) { return s.socket.isNull(); });
    for (const Socket &s : std::as_const(m_sockets))
        if (s.roomId == roomId) s.socket->sendTextMessage(message);
}

ScriptedResponse DemoChat::roomCall(const RecordedRequest &r) {
    DemoUser *user = m_userOf(r);
    if (!user) return unauthorized();
    // /api/v1/chat/rooms/<id>/<what>
    const QString what = r.path.section(QLatin1Char('/'), 6, 6);
    // The path starts with a slash, so section 0 is empty and "/api/v1/chat/rooms/12/read" has 12
    // in section 5 and "read" in section 6. Anything from section 7 on is answered with 404.
    Room *room = roomById(r.path.section(QLatin1Char('/'), 5, 5).toLongLong());
    if (!room || r.path.section(QLatin1Char('/'), 7).size() > 0) return detail(QStringLiteral("Not Found"), 404);
    // Checked before the method and the action, so every branch below can take the user for a
    // member of the room.
    if (!isMember(*room, user->hashId)) return detail(QStringLiteral("not a member of this room"), 403);
    if (r.method == "GET" && what == QLatin1String("messages"))
        return ScriptedResponse::json(history(*room, user->hashId, r));
    if (r.method != "POST") return detail(QStringLiteral("Method Not Allowed"), 405);
    if (what == QLatin1String("messages")) {
        const QString body = r.json().toObject().value(QStringLiteral("body")).toString();
        // Trimming serves only this test; the body is stored and sent on with its spaces as
        // received.
        if (body.trimmed().isEmpty()) return detail(QStringLiteral("body is required"), 422);
        const Message &m = post(*room, user->hashId, body, QDateTime::currentDateTimeUtc());
        // The frame is the stored message plus a "type" that tells socket readers a message from a
        // receipt. The sender's own sockets in the room get it too, so a client may see the same
        // id here and in the HTTP answer.
        QJsonObject frame = messageJson(m);
        frame.insert(QStringLiteral("type"), QStringLiteral("message"));
        const QJsonObject stored = messageJson(m);
        tellRoom(room->id, frame);
        return ScriptedResponse::json(stored, 201);
    }
    if (what == QLatin1String("read")) {
        // A missing or non-positive value means everything up to now. Message ids start at 1, so 0
        // can stand for no bound here and for nothing marked in the variable below.
        const qint64 upTo = r.json().toObject().value(QStringLiteral("up_to_message_id")).toInteger();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        qint64 marked = 0;
        for (Message &m : m_messages[room->id])
            if (m.sender != user->hashId && !m.readAt && (upTo <= 0 || m.id <= upTo)) {
                m.readAt = now;
                marked = std::max(marked, m.id);
            }
        // Repeating a read call marks nothing and so sends no receipt. With 5 and 7 unread and no
        // bound given, the receipt names 7; with a bound of 6, only 5 is marked and the receipt
        // names 6.
        if (marked > 0)
            tellRoom(room->id, {{QStringLiteral("type"), QStringLiteral("read")},
                                {QStringLiteral("up_to_message_id"), upTo > 0 ? upTo : marked},
                                {QStringLiteral("reader_hash"), user->hashId}});
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    }
    // The peer is whichever member the sender is not. A support room has no second user to text,
    // so it falls through to the 404, as does a server installed without an SMS function.
    if (what == QLatin1String("sms") && m_roomSms && !room->support)
        return m_roomSms(*user, room->seller == user->hashId ? room->buyer : room->seller, r);
    return detail(QStringLiteral("Not Found"), 404);
}

// Admits a socket to the one room named in its path, with the token taken from the query. A path
// outside the prefix is left alone, neither closed nor registered. A bad token, an unknown room
// and a stranger to the room all get the same policy close code.
void DemoChat::acceptSocket(QWebSocket *socket, const RecordedRequest &handshake) {
    static const QString prefix = QStringLiteral("/ws/chat/");
    if (!handshake.path.startsWith(prefix)) return;
    const DemoUser *user = m_userOfToken(serverQueryValue(handshake, QStringLiteral("token")));
    const Room *room = roomById(handshake.path.mid(prefix.size()).toLongLong());
    if (!user || !room || !isMember(*room, user->hashId)) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    m_sockets.append({QPointer<QWebSocket>(socket), room->id, user->hashId});
}

// The handlers capture this and read the three stored functions on each request, so the object
// must outlive the server's use of them. The functions are set before any route is added.
void DemoChat::install(StandInServer &server, UserOf userOf, UserOfToken userOfToken, RoomSms roomSms) {
    m_userOf = std::move(userOf);
    m_userOfToken = std::move(userOfToken);
    m_roomSms = std::move(roomSms);
    connect(&server, &StandInServer::webSocketConnected, this, &DemoChat::acceptSocket);
    const QString chat = QStringLiteral("/api/v1/chat");

    server.on("PUT", chat + QStringLiteral("/keys"), [this](const RecordedRequest &r) {
        const DemoUser *user = m_userOf(r);
        if (!user) return unauthorized();
        const QString key = r.json().toObject().value(QStringLiteral("public_key")).toString();
        if (key.isEmpty()) return detail(QStringLiteral("public_key is required"), 422);
        m_publicKeys.insert(user->hashId, key);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });
    server.on("GET", chat + QStringLiteral("/keys/*"), [this](const RecordedRequest &r) {
        if (!m_userOf(r)) return unauthorized();
        const auto key = m_publicKeys.constFind(r.path.section(QLatin1Char('/'), -1));
        if (key == m_publicKeys.constEnd()) return detail(QStringLiteral("no key"), 404);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("public_key"), *key}});
    });
    server.on("PUT", chat + QStringLiteral("/prekeys"), [this](const RecordedRequest &r) {
        const DemoUser *user = m_userOf(r);
        if (!user) return unauthorized();
        const QJsonObject body = r.json().toObject();
        if (text(body, "identity_key").isEmpty()) return detail(QStringLiteral("identity_key is required"), 422);
        // Creates an empty record on the first upload, whose missing identity differs from the new
        // one, so the reset below then clears a list that is already empty.
        PreKeys &keys = m_preKeys[user->hashId];
        // A new identity makes the one-time keys published under the old one useless.
        if (text(keys.identity, "identity_key") != text(body, "identity_key")) keys.oneTime = QJsonArray();
        // All fields but the one-time keys replace the old ones, while one-time keys add up. With
        // 3 left and 10 uploaded under the same identity 13 remain; under a new identity only the
        // 10 do.
        keys.identity = body;
        keys.identity.remove(QStringLiteral("one_time_prekeys"));
        for (const QJsonValue &key : body.value(QStringLiteral("one_time_prekeys")).toArray()) keys.oneTime.append(key);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });
    server.on("GET", chat + QStringLiteral("/prekeys/count"), [this](const RecordedRequest &r) {
        const DemoUser *user = m_userOf(r);
        if (!user) return unauthorized();
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("count"), m_preKeys.value(user->hashId).oneTime.size()}});
    });
    server.on("GET", chat + QStringLiteral("/prekeys/bundle/*"), [this](const RecordedRequest &r) {
        if (!m_userOf(r)) return unauthorized();
        const auto keys = m_preKeys.find(r.path.section(QLatin1Char('/'), -1));
        if (keys == m_preKeys.end()) return detail(QStringLiteral("no keys"), 404);
        QJsonObject bundle = keys->identity;
        // Reading a bundle uses up a one-time key: the first is handed out and removed, so no two
        // readers get the same entry. When none is left the field is null and the rest of the
        // bundle is still served.
        if (keys->oneTime.isEmpty()) {
            bundle.insert(QStringLiteral("one_time_prekey"), QJsonValue());
        } else {
            bundle.insert(QStringLiteral("one_time_prekey"), keys->oneTime.first());
            keys->oneTime.removeFirst();
        }
        return ScriptedResponse::json(bundle);
    });

    server.on("GET", chat + QStringLiteral("/rooms"), [this](const RecordedRequest &r) {
        const DemoUser *user = m_userOf(r);
        if (!user) return unauthorized();
        // Holds pointers into m_rooms, which stay good because nothing in this handler adds a
        // room.
        QList<const Room *> mine;
        for (const Room &room : std::as_const(m_rooms))
            if (!room.support && isMember(room, user->hashId)) mine.append(&room);
        // Newest conversation first; rooms without a message after them, newest room first.
        const auto lastAt = [this](const Room *room) {
            const QList<Message> messages = m_messages.value(room->id);
            return messages.isEmpty() ? QDateTime() : messages.last().sentAt;
        };
        std::stable_sort(mine.begin(), mine.end(), [&lastAt](const Room *a, const Room *b) {
            const QDateTime x = lastAt(a);
            const QDateTime y = lastAt(b);
            if (x.isValid() != y.isValid()) return x.isValid();
            return x.isValid() ? x > y : a->id > b->id;
        });
        const int page = std::max(1, serverQueryValue(r, QStringLiteral("page")).toInt());
        int size = serverQueryValue(r, QStringLiteral("page_size")).toInt();
        if (size < 1) size = kPageSize;
        size = std::min(size, 100);
        QJsonArray rooms;
        // The casts widen the product before multiplying, so a large page number does not overflow
        // int. With 45 rooms, page 3 of 20 covers indexes 40 to 44, and has_more is false as 60 is
        // not below 45.
        for (qsizetype i = qsizetype(page - 1) * size; i < mine.size() && i < qsizetype(page) * size; ++i)
            rooms.append(roomJson(*mine.at(i), user->hashId));
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("rooms"), rooms},
                                                  {QStringLiteral("total"), mine.size()},
                                                  {QStringLiteral("page"), page},
                                                  {QStringLiteral("page_size"), size},
                                                  {QStringLiteral("has_more"), qsizetype(page) * size < mine.size()}});
    });
    server.on("POST", chat + QStringLiteral("/rooms"), [this](const RecordedRequest &r) {
        const DemoUser *user = m_userOf(r);
        if (!user) return unauthorized();
        const QJsonObject body = r.json().toObject();
        const QString seller = text(body, "seller_hash");
        const QString buyer = text(body, "buyer_hash");
        if (seller.isEmpty() || buyer.isEmpty() || seller == buyer)
            return detail(QStringLiteral("seller_hash and buyer_hash are required"), 422);
        if (seller != user->hashId && buyer != user->hashId) return detail(QStringLiteral("not a member"), 403);
        // The pair is ordered: the same two users with their roles swapped get a room of their
        // own. Opening an existing pair again returns that room, and only a new one answers 201.
        for (const Room &room : std::as_const(m_rooms))
            if (!room.support && room.seller == seller && room.buyer == buyer)
                return ScriptedResponse::json(roomJson(room, user->hashId));
        m_rooms.append({m_nextRoom++, seller, buyer, false, {}});
        return ScriptedResponse::json(roomJson(m_rooms.last(), user->hashId), 201);
    });
    server.on("*", chat + QStringLiteral("/rooms/*"), [this](const RecordedRequest &r) { return roomCall(r); });

    server.on("GET", chat + QStringLiteral("/support/room"), [this](const RecordedRequest &r) {
        const DemoUser *user = m_userOf(r);
        if (!user) return unauthorized();
        Room &room = supportRoomOf(user->hashId);
        const QString category = serverQueryValue(r, QStringLiteral("category"));
        if (!category.isEmpty()) room.category = category;
        return ScriptedResponse::json(roomJson(room, user->hashId));
    });
    server.on("POST", chat + QStringLiteral("/support/room/messages"), [this](const RecordedRequest &r) {
        const DemoUser *user = m_userOf(r);
        if (!user) return unauthorized();
        const QString body = r.json().toObject().value(QStringLiteral("body")).toString();
        if (body.trimmed().isEmpty()) return detail(QStringLiteral("empty message"), 422);
        Room &room = supportRoomOf(user->hashId);
        const QString category = r.json().toObject().value(QStringLiteral("category")).toString();
        if (!category.isEmpty()) room.category = category;
        // Turned into JSON at once, because the reply posted below may move the room's message
        // list. The answer to the request carries only this message; the reply arrives by socket
        // or with the next history call.
        const QJsonObject stored = messageJson(post(room, user->hashId, body, QDateTime::currentDateTimeUtc()));
        QJsonObject frame = stored;
        frame.insert(QStringLiteral("type"), QStringLiteral("message"));
        tellRoom(room.id, frame);
        // The demo's support team answers at once.
        const Message &reply =
            post(room, kSupportHash,
                 QStringLiteral(u"پیام شما به پشتیبانی رسید؛ همکاران ما به‌زودی در همین گفتگو پاسخ می‌دهند."),
                 QDateTime::currentDateTimeUtc().addMSecs(1));
        // The added millisecond dates the reply after the question even when both are posted
        // within the same millisecond.
        QJsonObject replyFrame = messageJson(reply);
        replyFrame.insert(QStringLiteral("type"), QStringLiteral("message"));
        tellRoom(room.id, replyFrame);
        return ScriptedResponse::json(stored, 201);
    });
}

// The trimmed body must be the marker and nothing else: for file 12, "[[qv-file:12]]" counts, but
// the same marker inside a longer sentence does not. It makes no difference which member sent it,
// and support rooms are searched too.
bool DemoChat::fileSentTo(const QString &userHash, qint64 fileId) const {
    const QString marker = QStringLiteral("[[qv-file:%1]]").arg(fileId);
    for (const Room &room : m_rooms) {
        if (!isMember(room, userHash)) continue;
        for (const Message &m : m_messages.value(room.id))
            if (m.body.trimmed() == marker) return true;
    }
    return false;
}
