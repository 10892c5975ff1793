/*
 * Stores message texts as entries of a key-value map, over the enciphered box or, in the fallback
 * class, over a hash in memory. Opening a store fetches or makes the box key under one mutex, and
 * the stores of a process then work on the same open box. A second shared state, the index of keys
 * by room, tells loadRoom which entries to read, so code that adds or removes a box entry has to
 * change the index too. A text first kept under its body moves to its message id when settled.
 */
#include "features/chat/data/local_message_store.h"

#include "core/async/async_mutex.h"
#include "core/crypto/aes_gcm_cipher.h"
#include "core/crypto/secure_random.h"
#include "core/exceptions/app_exceptions.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "core/utils/strict_decoding.h"

#include <QCryptographicHash>
#include <QSet>

namespace {

// The box's keys by room prefix (everything before the message id), kept for the box that
// was indexed: opening a room then reads that room's entries instead of the whole box.
struct RoomIndex {
    // Weak, so the index does not keep a closed box alive. Once the box is gone, lock() gives
    // null, which differs from any live box, and the index is built anew.
    std::weak_ptr<KeyValueBox> box;
    // Holds the full keys, not just the ids, so they can be passed to the box as they are. Being a
    // set, it takes a repeated put of one message as a single entry.
    QHash<QString, QSet<QString>> keysByRoom;
};

RoomIndex &roomIndex() {
    static RoomIndex index;
    return index;
}

// Cuts after the last colon: "u:7:42" gives "u:7:", but "u:7:posted:ab" gives "u:7:posted:".
// Posted texts thus get a group of their own, which loadRoom does not visit.
QString roomPrefixOf(const QString &key) { return key.left(key.lastIndexOf(QLatin1Char(':')) + 1); }

// The index of the box, built when the box is not the one indexed.
RoomIndex &indexFor(const std::shared_ptr<KeyValueBox> &box) {
    RoomIndex &index = roomIndex();
    // Compared by pointer: another box object, even one of the same name, causes a rebuild.
    if (index.box.lock() != box) {
        index.box = box;
        index.keysByRoom.clear();
        for (const QString &key : box->keys()) index.keysByRoom[roomPrefixOf(key)].insert(key);
    }
    return index;
}

// Held by open and removeUserEntries while they wait for the secure storage. Without it, two first
// opens could both find no key and each make one, the later write replacing the key the other had
// used.
AsyncMutex &opening() {
    static AsyncMutex mutex;
    return mutex;
}

// The stored box key: none when absent or of another length (to be replaced); FormatError
// when it is not base64.
std::optional<QByteArray> usableKey(const std::optional<QString> &stored) {
    if (!stored) return std::nullopt;
    const std::optional<QByteArray> key = decodeBase64Strict(*stored);
    if (!key) throw FormatError(QStringLiteral("the chat box key is not base64"));
    // A wrong length is answered like an absent key: boxKey then makes a new one, while
    // removeUserEntries just ends.
    if (key->size() != AesGcmCipher::kKeyLength) return std::nullopt;
    return key;
}

// To be called with the opening mutex held, as it reads, decides and writes across suspensions.
QCoro::Task<QByteArray> boxKey() {
    // A read that fails throws here: the key is never replaced after such a failure, as a
    // new key would make every stored text unreadable.
    const std::optional<QString> stored = co_await kAppSecureStorage().read(HiveLocalMessageStore::kBoxKeyName);
    if (const std::optional<QByteArray> key = usableKey(stored)) co_return *key;
    const QByteArray fresh = secureRandomBytes(AesGcmCipher::kKeyLength);
    // Written before it is returned: if the write throws, no box is opened under a key that was
    // not kept.
    co_await kAppSecureStorage().write(HiveLocalMessageStore::kBoxKeyName, QString::fromLatin1(fresh.toBase64()));
    co_return fresh;
}

} // namespace

QString LocalMessageStore::keyFor(const QString &userHash, qint64 roomId, qint64 messageId) {
    return roomPrefix(userHash, roomId) + QString::number(messageId);
}

// The closing colon matters to prefix matching: "u:1:" does not match "u:12:5", whereas "u:1"
// would.
QString LocalMessageStore::roomPrefix(const QString &userHash, qint64 roomId) {
    return userHash + QLatin1Char(':') + QString::number(roomId) + QLatin1Char(':');
}

// The digest gives a key of fixed length whatever the body. Posting the same body twice in a room
// gives the same key, so the later text replaces the earlier one.
QString LocalMessageStore::postedKeyFor(const QString &userHash, qint64 roomId, const QString &body) {
    const QByteArray digest = QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256).toHex();
    return roomPrefix(userHash, roomId) + QStringLiteral("posted:") + QString::fromLatin1(digest);
}

QHash<qint64, QString> LocalMessageStore::roomEntries(
    const QString &prefix, const QStringList &keys,
    const std::function<std::optional<QString>(const QString &)> &value) {
    QHash<qint64, QString> out;
    for (const QString &key : keys) {
        if (!key.startsWith(prefix)) continue;
        bool ok = false;
        // For the prefix "u:7:" the key "u:7:42" leaves "42", which is id 42. A rest such as
        // "posted:ab" does not parse and is skipped.
        const qint64 id = QStringView(key).mid(prefix.size()).toLongLong(&ok, 10);
        if (!ok) continue;
        // The value is looked up only after the key has passed both tests, and a key whose entry
        // is gone is left out.
        if (const std::optional<QString> text = value(key)) out.insert(id, *text);
    }
    return out;
}

QCoro::Task<std::shared_ptr<HiveLocalMessageStore>> HiveLocalMessageStore::open(QString userHash) {
    AsyncMutex::Guard guard = co_await opening().lock();
    KeyValueStore &store = KeyValueStore::instance();
    // A box already open needs no key, so the secure storage is not read again.
    if (store.isBoxOpen(kBoxName)) co_return std::make_shared<HiveLocalMessageStore>(userHash, store.openBox(kBoxName));
    const QByteArray key = co_await boxKey();
    co_return std::make_shared<HiveLocalMessageStore>(userHash, store.openEncipheredBox(kBoxName, key));
}

QCoro::Task<void> HiveLocalMessageStore::removeUserEntries(QString userHash) {
    std::shared_ptr<KeyValueBox> box;
    {
        // The lock covers only getting the box. The removal below has no suspension point, so it
        // runs through in one go.
        AsyncMutex::Guard guard = co_await opening().lock();
        KeyValueStore &store = KeyValueStore::instance();
        if (store.isBoxOpen(kBoxName)) {
            box = store.openBox(kBoxName);
        } else {
            // Reads the key without boxKey, since a removal must not create one. A key that is not
            // base64 still throws.
            const std::optional<QByteArray> key = usableKey(co_await kAppSecureStorage().read(kBoxKeyName));
            if (!key) co_return; // without a key, nothing stored can be read back
            box = store.openEncipheredBox(kBoxName, *key);
        }
    }
    // Ends with the colon after the hash, so it covers both message and posted entries in every
    // room of this user alone.
    const QString prefix = userHash + QLatin1Char(':');
    for (const QString &key : box->keys())
        if (key.startsWith(prefix)) box->remove(key);
    // Drops the whole index, other users' rooms included. The next indexFor finds no box in it and
    // scans the keys again.
    roomIndex() = RoomIndex();
}

HiveLocalMessageStore::HiveLocalMessageStore(QString userHash, std::shared_ptr<KeyValueBox> box)
    : LocalMessageStore(std::move(userHash)), m_box(std::move(box)) {}

// The box write and the index change have no suspension between them, so no other coroutine on
// this thread sees one without the other. The other writing methods rely on the same.
QCoro::Task<void> HiveLocalMessageStore::put(qint64 roomId, qint64 messageId, QString text) {
    RoomIndex &index = indexFor(m_box);
    const QString key = keyFor(userHash(), roomId, messageId);
    m_box->put(key, text);
    index.keysByRoom[roomPrefix(userHash(), roomId)].insert(key);
    co_return;
}

QCoro::Task<void> HiveLocalMessageStore::putMany(qint64 roomId, QHash<qint64, QString> texts) {
    if (texts.isEmpty()) co_return;
    RoomIndex &index = indexFor(m_box);
    QHash<QString, QString> entries;
    entries.reserve(texts.size());
    for (auto it = texts.begin(); it != texts.end(); ++it)
        entries.insert(keyFor(userHash(), roomId, it.key()), it.value());
    m_box->putAll(entries);
    QSet<QString> &keys = index.keysByRoom[roomPrefix(userHash(), roomId)];
    for (auto it = entries.begin(); it != entries.end(); ++it) keys.insert(it.key());
    co_return;
}

QCoro::Task<QHash<qint64, QString>> HiveLocalMessageStore::loadRoom(qint64 roomId) {
    const KeyValueBox *box = m_box.get();
    const QString prefix = roomPrefix(userHash(), roomId);
    // value() copies the set and gives an empty one for an unknown room, without adding a group as
    // operator[] would.
    const QSet<QString> keys = indexFor(m_box).keysByRoom.value(prefix);
    co_return roomEntries(prefix, QStringList(keys.begin(), keys.end()),
                          [box](const QString &key) { return box->get(key); });
}

QCoro::Task<void> HiveLocalMessageStore::keepPosted(qint64 roomId, QString body, QString text) {
    RoomIndex &index = indexFor(m_box);
    const QString key = postedKeyFor(userHash(), roomId, body);
    m_box->put(key, text);
    index.keysByRoom[roomPrefixOf(key)].insert(key);
    co_return;
}

QCoro::Task<std::optional<QString>> HiveLocalMessageStore::postedText(qint64 roomId, QString body) {
    co_return m_box->get(postedKeyFor(userHash(), roomId, body));
}

// The stored text is the argument, not the one kept for the body, so settling works even when
// nothing was kept.
QCoro::Task<void> HiveLocalMessageStore::settlePosted(qint64 roomId, qint64 messageId, QString body, QString text) {
    RoomIndex &index = indexFor(m_box);
    const QString key = keyFor(userHash(), roomId, messageId);
    const QString posted = postedKeyFor(userHash(), roomId, body);
    m_box->update({{key, text}}, {posted});
    index.keysByRoom[roomPrefix(userHash(), roomId)].insert(key);
    // The two keys lie in different groups: the message under "u:7:", the posted text under
    // "u:7:posted:".
    index.keysByRoom[roomPrefixOf(posted)].remove(posted);
    co_return;
}

QCoro::Task<void> HiveLocalMessageStore::forgetPosted(qint64 roomId, QString body) {
    RoomIndex &index = indexFor(m_box);
    const QString posted = postedKeyFor(userHash(), roomId, body);
    m_box->remove(posted);
    index.keysByRoom[roomPrefixOf(posted)].remove(posted);
    co_return;
}

// Puts one text after another; if a put throws, those before it stay stored.
// InMemoryLocalMessageStore uses this version.
QCoro::Task<void> LocalMessageStore::putMany(qint64 roomId, QHash<qint64, QString> texts) {
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const qint64 id = it.key();
        const QString text = it.value();
        co_await put(roomId, id, text);
    }
}

QCoro::Task<void> InMemoryLocalMessageStore::put(qint64 roomId, qint64 messageId, QString text) {
    m_entries.insert(keyFor(userHash(), roomId, messageId), text);
    co_return;
}

QCoro::Task<QHash<qint64, QString>> InMemoryLocalMessageStore::loadRoom(qint64 roomId) {
    const QHash<QString, QString> &entries = m_entries;
    // Both kinds of key share one hash here, so every key is handed over and roomEntries sorts out
    // other rooms and posted texts.
    co_return roomEntries(roomPrefix(userHash(), roomId), entries.keys(),
                          [&entries](const QString &key) -> std::optional<QString> {
                              auto it = entries.constFind(key);
                              if (it == entries.constEnd()) return std::nullopt;
                              return *it;
                          });
}

QCoro::Task<void> InMemoryLocalMessageStore::keepPosted(qint64 roomId, QString body, QString text) {
    m_entries.insert(postedKeyFor(userHash(), roomId, body), text);
    co_return;
}

QCoro::Task<std::optional<QString>> InMemoryLocalMessageStore::postedText(qint64 roomId, QString body) {
    const auto it = m_entries.constFind(postedKeyFor(userHash(), roomId, body));
    if (it == m_entries.constEnd()) co_return std::nullopt;
    co_return *it;
}

// Neither step suspends, so no reader on this thread finds the text under both keys or under none.
QCoro::Task<void> InMemoryLocalMessageStore::settlePosted(qint64 roomId, qint64 messageId, QString body, QString text) {
    m_entries.remove(postedKeyFor(userHash(), roomId, body));
    m_entries.insert(keyFor(userHash(), roomId, messageId), text);
    co_return;
}

QCoro::Task<void> InMemoryLocalMessageStore::forgetPosted(qint64 roomId, QString body) {
    m_entries.remove(postedKeyFor(userHash(), roomId, body));
    co_return;
}
