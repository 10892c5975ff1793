/*
 * Joins the synchronous store callbacks of the Signal protocol library to a secure storage that is
 * read and written by coroutines. openView loads what one operation with a peer may need into a
 * SignalStoreView; the callbacks answer from that view and stage changes in it. Afterwards commit
 * writes the staged changes, or hold keeps them in memory until writeHeld is called. Reads and
 * writes of the storage pass through get and put, which share a mutex and a map of queued writes,
 * so a read sees the newest value. ensureIdentity has to come before the first openView.
 */
#include "features/chat/data/persistent_signal_store.h"

#include "core/exceptions/app_exceptions.h"
#include "core/utils/strict_decoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <exception>

namespace {

// The user data is the view itself, as its constructor sets it in each store table.
SignalStoreView *viewOf(void *userData) { return static_cast<SignalStoreView *>(userData); }

// Copies the bytes into a buffer that passes to the library, which frees it.
int bufferOut(signal_buffer **out, const QByteArray &bytes) {
    *out = signal_protocol::newBuffer(bytes);
    return *out ? SG_SUCCESS : SG_ERR_NOMEM;
}

// ---- session store ----

int loadSession(signal_buffer **record, signal_buffer **, const signal_protocol_address *address, void *userData) {
    SignalStoreView *view = viewOf(userData);
    // Another peer or device is answered as having no session, not as an error.
    if (!view->isPeer(address)) return 0;
    const QByteArray current = view->currentSession();
    if (current.isEmpty()) return 0;
    const int rc = bufferOut(record, current);
    // The library expects 1 for a loaded session and 0 for none, so the 0 of SG_SUCCESS must not
    // be passed on.
    return rc < 0 ? rc : 1;
}

int subDeviceSessions(signal_int_list **sessions, const char *name, size_t nameLen, void *userData) {
    SignalStoreView *view = viewOf(userData);
    signal_int_list *list = signal_int_list_alloc();
    if (!list) return SG_ERR_NOMEM;
    // The name is wrapped in an address so that isPeer can judge it. Only one device id is in use,
    // so the list has one entry or none.
    signal_protocol_address address{name, nameLen, PersistentSignalStore::kDeviceId};
    if (view->isPeer(&address) && !view->currentSession().isEmpty())
        signal_int_list_push_back(list, PersistentSignalStore::kDeviceId);
    *sessions = list;
    return int(signal_int_list_size(list));
}

// Only stages the record: nothing reaches the storage until the view is given to commit or hold. A
// second store in the same operation replaces the first.
int storeSession(const signal_protocol_address *address, uint8_t *record, size_t recordLen, uint8_t *, size_t,
                 void *userData) {
    SignalStoreView *view = viewOf(userData);
    if (!view->isPeer(address)) return SG_ERR_INVAL;
    // A deep copy, as the record's memory belongs to the library and may be gone after the call.
    view->stagedSession = QByteArray(reinterpret_cast<const char *>(record), qsizetype(recordLen));
    return SG_SUCCESS;
}

int containsSession(const signal_protocol_address *address, void *userData) {
    SignalStoreView *view = viewOf(userData);
    return view->isPeer(address) && !view->currentSession().isEmpty() ? 1 : 0;
}

int deleteSession(const signal_protocol_address *, void *) {
    return SG_ERR_INVAL; // never asked for by the operations used here
}

int deleteAllSessions(const char *, size_t, void *) { return SG_ERR_INVAL; }

// ---- prekey stores ----

int loadPreKey(signal_buffer **record, uint32_t id, void *userData) {
    SignalStoreView *view = viewOf(userData);
    // A prekey removed during this operation counts as missing, though its record is still in
    // preKeys.
    if (view->removedPreKeys.contains(id) || !view->preKeys.contains(id)) return SG_ERR_INVALID_KEY_ID;
    return bufferOut(record, view->preKeys.value(id));
}

int storePreKey(uint32_t, uint8_t *, size_t, void *) {
    return SG_ERR_INVAL; // prekeys are made by the service, never by a protocol operation
}

int containsPreKey(uint32_t id, void *userData) {
    SignalStoreView *view = viewOf(userData);
    return !view->removedPreKeys.contains(id) && view->preKeys.contains(id) ? 1 : 0;
}

// Notes the id once and leaves the storage alone; commit or hold carries the removal out. An
// operation that is given up thus costs no prekey.
int removePreKey(uint32_t id, void *userData) {
    SignalStoreView *view = viewOf(userData);
    if (!view->removedPreKeys.contains(id)) view->removedPreKeys.append(id);
    return SG_SUCCESS;
}

int loadSignedPreKey(signal_buffer **record, uint32_t id, void *userData) {
    SignalStoreView *view = viewOf(userData);
    // Only the ids named to openView can be found here, even if the storage holds others.
    if (!view->signedPreKeys.contains(id)) return SG_ERR_INVALID_KEY_ID;
    return bufferOut(record, view->signedPreKeys.value(id));
}

int storeSignedPreKey(uint32_t, uint8_t *, size_t, void *) { return SG_ERR_INVAL; }

int containsSignedPreKey(uint32_t id, void *userData) { return viewOf(userData)->signedPreKeys.contains(id) ? 1 : 0; }

int removeSignedPreKey(uint32_t, void *) { return SG_ERR_INVAL; }

// ---- identity store ----

int identityKeyPair(signal_buffer **publicData, signal_buffer **privateData, void *userData) {
    SignalStoreView *view = viewOf(userData);
    // An empty public key means that no identity was put into the view.
    if (view->identity.publicKey.isEmpty()) return SG_ERR_INVALID_KEY;
    int rc = bufferOut(publicData, view->identity.publicKey);
    if (rc < 0) return rc;
    rc = bufferOut(privateData, view->identity.privateKey);
    if (rc < 0) {
        // The caller gets both buffers or neither: when the second cannot be made, the first is
        // freed and its pointer cleared so that it is not freed twice.
        signal_buffer_free(*publicData);
        *publicData = nullptr;
    }
    return rc;
}

int registrationId(void *userData, uint32_t *id) {
    *id = viewOf(userData)->registrationId;
    return SG_SUCCESS;
}

int saveIdentity(const signal_protocol_address *address, uint8_t *key, size_t keyLen, void *userData) {
    SignalStoreView *view = viewOf(userData);
    if (!view->isPeer(address)) return SG_ERR_INVAL;
    if (!key || keyLen == 0) return SG_SUCCESS; // the trust entry is kept
    // Staged like the session, and copied because the key's memory is the library's.
    view->stagedTrust = QByteArray(reinterpret_cast<const char *>(key), qsizetype(keyLen));
    return SG_SUCCESS;
}

// Trust on first use: with no key known for the peer any non-empty one is accepted, afterwards
// only the same bytes. Another peer's address or an empty key is answered as untrusted.
int isTrustedIdentity(const signal_protocol_address *address, uint8_t *key, size_t keyLen, void *userData) {
    SignalStoreView *view = viewOf(userData);
    if (!view->isPeer(address) || !key || keyLen == 0) return 0;
    const std::optional<QByteArray> stored = view->currentTrust();
    if (!stored) return 1;
    return *stored == QByteArray(reinterpret_cast<const char *>(key), qsizetype(keyLen)) ? 1 : 0;
}

// Throws on damaged text instead of treating it as absent: a trust entry taken as absent would
// make isTrustedIdentity accept any key.
QByteArray decodeStored(const QString &text) {
    const std::optional<QByteArray> decoded = decodeBase64Strict(text);
    if (!decoded) throw FormatError(QStringLiteral("stored value is not base64"));
    return *decoded;
}

QString encodeStored(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

} // namespace

// ---- SignalStoreView -----------------------------------------------------------------------

SignalStoreView::SignalStoreView(QString peer) : m_peer(std::move(peer)), m_peerUtf8(m_peer.toUtf8()) {
    // The address points into m_peerUtf8 and owns nothing, so those bytes must stay unchanged as
    // long as the address is used.
    m_address.name = m_peerUtf8.constData();
    m_address.name_len = size_t(m_peerUtf8.size());
    m_address.device_id = PersistentSignalStore::kDeviceId;

    signal_protocol::check(signal_protocol_store_context_create(&m_context, signal_protocol::context()), "store");

    // The braces set all fields to zero, so the destroy function left unset is null. The library
    // copies the table, which may therefore live on the stack; the same holds for the three below.
    signal_protocol_session_store sessions{};
    sessions.load_session_func = ::loadSession;
    sessions.get_sub_device_sessions_func = subDeviceSessions;
    sessions.store_session_func = ::storeSession;
    sessions.contains_session_func = ::containsSession;
    sessions.delete_session_func = deleteSession;
    sessions.delete_all_sessions_func = deleteAllSessions;
    // The context now holds this object's address, so the view must not be moved or copied to
    // another place while the context lives.
    sessions.user_data = this;
    signal_protocol_store_context_set_session_store(m_context, &sessions);

    signal_protocol_pre_key_store preKeyStore{};
    preKeyStore.load_pre_key = ::loadPreKey;
    preKeyStore.store_pre_key = ::storePreKey;
    preKeyStore.contains_pre_key = containsPreKey;
    preKeyStore.remove_pre_key = ::removePreKey;
    preKeyStore.user_data = this;
    signal_protocol_store_context_set_pre_key_store(m_context, &preKeyStore);

    signal_protocol_signed_pre_key_store signedStore{};
    signedStore.load_signed_pre_key = ::loadSignedPreKey;
    signedStore.store_signed_pre_key = ::storeSignedPreKey;
    signedStore.contains_signed_pre_key = containsSignedPreKey;
    signedStore.remove_signed_pre_key = removeSignedPreKey;
    signedStore.user_data = this;
    signal_protocol_store_context_set_signed_pre_key_store(m_context, &signedStore);

    signal_protocol_identity_key_store identityStore{};
    identityStore.get_identity_key_pair = identityKeyPair;
    identityStore.get_local_registration_id = ::registrationId;
    identityStore.save_identity = ::saveIdentity;
    identityStore.is_trusted_identity = ::isTrustedIdentity;
    identityStore.user_data = this;
    signal_protocol_store_context_set_identity_key_store(m_context, &identityStore);
}

SignalStoreView::~SignalStoreView() {
    if (m_context) signal_protocol_store_context_destroy(m_context);
}

// Compares the UTF-8 bytes with their length, as the library's name need not end in a null byte. A
// view serves exactly one peer on one device id.
bool SignalStoreView::isPeer(const signal_protocol_address *address) const {
    return address && address->device_id == PersistentSignalStore::kDeviceId &&
           address->name_len == size_t(m_peerUtf8.size()) &&
           QByteArrayView(address->name, qsizetype(address->name_len)) == QByteArrayView(m_peerUtf8);
}

// ---- PersistentSignalStore -----------------------------------------------------------------

PersistentSignalStore::PersistentSignalStore(QString userHash) : m_userHash(std::move(userHash)) {}

// For the user hash "ab" and the suffix "regid" this gives "sig_ab_regid", which keeps the users'
// entries apart in the one storage.
QString PersistentSignalStore::keyFor(const QString &suffix) const {
    return QStringLiteral("sig_") + m_userHash + QLatin1Char('_') + suffix;
}

// With the user hash "ab", the kind "session_", the peer "bob" and device id 1, the key is
// "sig_ab_session_bob.1".
QString PersistentSignalStore::peerKey(const char *kind, const QString &peer) const {
    return keyFor(QLatin1String(kind) + peer + QLatin1Char('.') + QString::number(kDeviceId));
}

namespace {
// Key of the session and identity caches, "bob.1" for "bob". The held sets take the bare peer name
// instead, so the two must not be mixed up.
QString cacheKey(const QString &peer) { return peer + QStringLiteral(".1"); }
} // namespace

// Looks at the newest state first: a held removal reads as absent, then a queued write gives its
// value (none for a queued removal), and only then is the storage read.
QCoro::Task<std::optional<QString>> PersistentSignalStore::get(QString key) {
    if (m_heldRemovals.contains(key)) co_return std::nullopt;
    if (auto it = m_pending.constFind(key); it != m_pending.constEnd()) co_return it->value;
    AsyncMutex::Guard guard = co_await m_io.lock();
    // Looked up again, since a put may have been queued while this read waited for the lock.
    if (auto it = m_pending.constFind(key); it != m_pending.constEnd()) co_return it->value;
    co_return co_await m_storage.read(key);
}

// Writes the value, or removes the key when there is none. The change is entered in m_pending
// before the first wait, so a get finds it at once.
QCoro::Task<void> PersistentSignalStore::put(QString key, std::optional<QString> value) {
    // Tells this write from later ones to the same key. If writes 5 and 6 overlap, the entry holds
    // 6 when 5 ends, so 5 leaves it there and 6 takes it away.
    const quint64 sequence = ++m_sequence;
    m_heldRemovals.removeAll(key); // this write is the newer one
    m_pending.insert(key, Pending{sequence, value});
    // The failure is set aside so that the pending entry is cleared first; otherwise reads would
    // go on returning a value that was not stored.
    std::exception_ptr failure;
    {
        AsyncMutex::Guard guard = co_await m_io.lock();
        try {
            if (value)
                co_await m_storage.write(key, *value);
            else
                co_await m_storage.remove(key);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (auto it = m_pending.constFind(key); it != m_pending.constEnd() && it->sequence == sequence)
        m_pending.remove(key);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::optional<QByteArray>> PersistentSignalStore::getBytes(QString key) {
    const std::optional<QString> text = co_await get(key);
    if (!text) co_return std::nullopt;
    co_return decodeStored(*text);
}

// Makes an identity only when the key pair is absent. A read that throws ends the call, so an
// identity that merely could not be read is not replaced.
QCoro::Task<void> PersistentSignalStore::ensureIdentity() {
    const std::optional<QString> stored = co_await get(keyFor(QStringLiteral("idkeypair")));
    if (stored) co_return;
    const signal_protocol::NewIdentity identity = signal_protocol::generateIdentity();
    co_await put(keyFor(QStringLiteral("idkeypair")), encodeStored(identity.keyPair));
    co_await put(keyFor(QStringLiteral("regid")), QString::number(identity.registrationId));
}

QCoro::Task<QByteArray> PersistentSignalStore::getIdentityKeyPair() {
    if (m_identityKeyPair) co_return QByteArray(*m_identityKeyPair); // a copy: co_return moves from an lvalue
    const std::optional<QByteArray> stored = co_await getBytes(keyFor(QStringLiteral("idkeypair")));
    if (!stored) throw StateError(QStringLiteral("signal identity not initialised — call ensureIdentity()"));
    // Parsed before the caches are touched: if the stored bytes cannot be parsed and this throws,
    // both stay unset.
    signal_protocol::IdentityKeys keys = signal_protocol::identityKeysOf(*stored);
    // Another call may have filled the cache during the read. The two members are set together,
    // and openView counts on m_identityKeys being there after this call.
    if (!m_identityKeyPair) {
        m_identityKeyPair = *stored;
        m_identityKeys = std::move(keys);
    }
    co_return QByteArray(*m_identityKeyPair); // a copy: co_return moves from an lvalue
}

QCoro::Task<quint32> PersistentSignalStore::getLocalRegistrationId() {
    if (m_registrationId) co_return *m_registrationId;
    const std::optional<QString> stored = co_await get(keyFor(QStringLiteral("regid")));
    // A missing id reads as 0 and is not cached, so one stored later is still found.
    if (!stored) co_return 0u;
    bool ok = false;
    const quint32 id = stored->toUInt(&ok, 10);
    if (!ok) throw FormatError(QStringLiteral("stored registration id is not a number"));
    m_registrationId = id;
    co_return id;
}

QCoro::Task<std::optional<QByteArray>> PersistentSignalStore::getIdentity(QString peer) {
    const QString cache = cacheKey(peer);
    if (auto it = m_identities.constFind(cache); it != m_identities.constEnd()) co_return *it;
    const std::optional<QByteArray> stored = co_await getBytes(peerKey("trust_", peer));
    // Absence is not cached either; the next call asks the storage again.
    if (!stored) co_return std::nullopt;
    // A write made while reading wins over what was read.
    if (!m_identities.contains(cache)) m_identities.insert(cache, *stored);
    co_return m_identities.value(cache);
}

// Returns true when the peer had no key or a different one, and false for the same key or an empty
// one, which is not stored.
QCoro::Task<bool> PersistentSignalStore::saveIdentity(QString peer, QByteArray identityKey) {
    if (identityKey.isEmpty()) co_return false;
    // Has to be read before the cache is overwritten, or the comparison at the end would see the
    // new key as the old one.
    const std::optional<QByteArray> previous = co_await getIdentity(peer);
    m_identities.insert(cacheKey(peer), identityKey);
    // This call writes the key itself, so writeHeld has nothing left to do for this peer.
    m_heldIdentities.remove(peer);
    // The peer is listed before his secret is written, so removeAll can find the entry even if the
    // process ends in between. storeSession keeps the same order.
    co_await notePeer(peer);
    co_await put(peerKey("trust_", peer), encodeStored(identityKey));
    co_return !previous || *previous != identityKey;
}

QCoro::Task<bool> PersistentSignalStore::isTrustedIdentity(QString peer, QByteArray identityKey) {
    if (identityKey.isEmpty()) co_return false;
    const std::optional<QByteArray> stored = co_await getIdentity(peer);
    co_return !stored || *stored == identityKey;
}

// Returns an empty array when there is no session, which openView takes as none.
QCoro::Task<QByteArray> PersistentSignalStore::loadSession(QString peer) {
    const QString cache = cacheKey(peer);
    if (auto it = m_sessions.constFind(cache); it != m_sessions.constEnd()) co_return *it;
    const std::optional<QByteArray> stored = co_await getBytes(peerKey("session_", peer));
    if (!stored) co_return QByteArray();
    // As in getIdentity, a session stored during the read is newer and stays.
    if (!m_sessions.contains(cache)) m_sessions.insert(cache, *stored);
    co_return m_sessions.value(cache);
}

QCoro::Task<void> PersistentSignalStore::storeSession(QString peer, QByteArray record) {
    m_sessions.insert(cacheKey(peer), record);
    m_heldSessions.remove(peer);
    co_await notePeer(peer);
    co_await put(peerKey("session_", peer), encodeStored(record));
}

// A session that exists but cannot send counts as not there. The record read from the storage is
// judged without being cached.
QCoro::Task<bool> PersistentSignalStore::containsSession(QString peer) {
    if (auto it = m_sessions.constFind(cacheKey(peer)); it != m_sessions.constEnd())
        co_return signal_protocol::sessionRecordCanSend(*it);
    const std::optional<QByteArray> stored = co_await getBytes(peerKey("session_", peer));
    co_return stored &&signal_protocol::sessionRecordCanSend(*stored);
}

namespace {

// The two kinds of prekey record: their key word, the state error of a second store, and the
// text of a missing one.
struct RecordKind {
    const char *word;
    const char *existsCode;
    const char *missingText;
};
constexpr RecordKind kPreKey{"prekey_", "signal_prekey_exists", "no prekey "};
constexpr RecordKind kSignedPreKey{"spk_", "signal_signed_prekey_exists", "no signed prekey "};

} // namespace

QString PersistentSignalStore::recordKey(const char *word, quint32 id) const {
    return keyFor(QLatin1String(word) + QString::number(id));
}

// Refuses an id that is already stored, so an existing private key is never overwritten through
// this path.
QCoro::Task<void> PersistentSignalStore::storeRecord(const char *word, const char *existsCode, quint32 id,
                                                     QByteArray record) {
    // (The awaited value is named first: GCC 12 leaks the awaited task of a condition.)
    const std::optional<QByteArray> existing = co_await getBytes(recordKey(word, id));
    if (existing) throw StateError(QLatin1String(existsCode));
    co_await put(recordKey(word, id), encodeStored(record));
}

// For callers that need the record to exist; the find methods answer with an empty optional
// instead.
QCoro::Task<QByteArray> PersistentSignalStore::loadRecord(const char *word, const char *missingText, quint32 id) {
    const std::optional<QByteArray> record = co_await getBytes(recordKey(word, id));
    if (!record) throw SignalProtocolError(SG_ERR_INVALID_KEY_ID, QLatin1String(missingText) + QString::number(id));
    co_return *record;
}

QCoro::Task<std::optional<QByteArray>> PersistentSignalStore::findPreKey(quint32 id) {
    co_return co_await getBytes(recordKey(kPreKey.word, id));
}

QCoro::Task<void> PersistentSignalStore::storePreKey(quint32 id, QByteArray record) {
    co_await storeRecord(kPreKey.word, kPreKey.existsCode, id, record);
}

QCoro::Task<QByteArray> PersistentSignalStore::loadPreKey(quint32 id) {
    co_return co_await loadRecord(kPreKey.word, kPreKey.missingText, id);
}

// Also drops a held removal of the same key, as put takes it off the list.
QCoro::Task<void> PersistentSignalStore::removePreKey(quint32 id) {
    co_await put(recordKey(kPreKey.word, id), std::nullopt);
}

QCoro::Task<std::optional<QByteArray>> PersistentSignalStore::findSignedPreKey(quint32 id) {
    co_return co_await getBytes(recordKey(kSignedPreKey.word, id));
}

QCoro::Task<void> PersistentSignalStore::storeSignedPreKey(quint32 id, QByteArray record) {
    co_await storeRecord(kSignedPreKey.word, kSignedPreKey.existsCode, id, record);
}

QCoro::Task<QByteArray> PersistentSignalStore::loadSignedPreKey(quint32 id) {
    co_return co_await loadRecord(kSignedPreKey.word, kSignedPreKey.missingText, id);
}

// The suffix shares its key space with the store's own entries, so names such as "peers" or
// "regid" must not be used for other values.
QCoro::Task<std::optional<QString>> PersistentSignalStore::readValue(QString suffix) {
    co_return co_await get(keyFor(suffix));
}

QCoro::Task<void> PersistentSignalStore::writeValue(QString suffix, QString value) {
    co_await put(keyFor(suffix), value);
}

QCoro::Task<void> PersistentSignalStore::removeValue(QString suffix) { co_await put(keyFor(suffix), std::nullopt); }

// A missing list reads as empty, and array elements that are not strings are skipped. Callers get
// a copy, so m_peers can change while they wait.
QCoro::Task<QStringList> PersistentSignalStore::peers() {
    if (m_peers) co_return QStringList(*m_peers);
    const std::optional<QString> stored = co_await get(keyFor(QStringLiteral("peers")));
    QStringList list;
    if (stored) {
        for (const QJsonValue &v : QJsonDocument::fromJson(stored->toUtf8()).array())
            if (v.isString()) list.append(v.toString());
    }
    if (!m_peers) m_peers = list;
    co_return QStringList(*m_peers);
}

// The store keeps a list of the peers it holds a session or trust for, so that removing a
// user's secrets can find every key (the secure storage cannot list its keys).
QCoro::Task<void> PersistentSignalStore::notePeer(QString peer) {
    const QStringList known = co_await peers();
    if (known.contains(peer)) co_return;
    // peers() has filled m_peers by now. The peer is added before the write waits, so a second
    // call for him finds him known and does not write again.
    m_peers->append(peer);
    const QJsonArray array = QJsonArray::fromStringList(*m_peers);
    co_await put(keyFor(QStringLiteral("peers")),
                 QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

// Loads everything beforehand because the library's callbacks are synchronous and cannot wait for
// the storage. The prekey ids an operation will touch must therefore be known to the caller.
QCoro::Task<std::unique_ptr<SignalStoreView>> PersistentSignalStore::openView(QString peer, QList<quint32> preKeyIds,
                                                                              QList<quint32> signedPreKeyIds) {
    auto view = std::make_unique<SignalStoreView>(peer);
    co_await getIdentityKeyPair();
    view->identity = *m_identityKeys;
    view->registrationId = co_await getLocalRegistrationId();
    const QByteArray session = co_await loadSession(peer);
    // An empty record stays unset, so the view has no session rather than an empty one.
    if (!session.isEmpty()) view->session = session;
    view->trust = co_await getIdentity(peer);
    for (quint32 id : preKeyIds) {
        const std::optional<QByteArray> record = co_await findPreKey(id);
        // A missing prekey is no error here; the library gets SG_ERR_INVALID_KEY_ID only if it
        // asks for that id.
        if (record) view->preKeys.insert(id, *record);
    }
    for (quint32 id : signedPreKeyIds) {
        const std::optional<QByteArray> record = co_await findSignedPreKey(id);
        if (record) view->signedPreKeys.insert(id, *record);
    }
    co_return view;
}

// The prekeys go last: if writing the session or the trust throws, they are still stored. The view
// is read between the waits, so the caller has to keep it alive until the task ends.
QCoro::Task<void> PersistentSignalStore::commit(const SignalStoreView &view) {
    if (view.stagedSession) co_await storeSession(view.peer(), *view.stagedSession);
    if (view.stagedTrust) co_await saveIdentity(view.peer(), *view.stagedTrust);
    for (quint32 id : view.removedPreKeys) co_await removePreKey(id);
}

// Makes the staged changes visible to loadSession, getIdentity and get without writing them. All
// of this happens before the only wait, so no other coroutine on this thread sees half of it.
QCoro::Task<void> PersistentSignalStore::hold(const SignalStoreView &view) {
    const QString peer = view.peer();
    const bool changesPeer = view.stagedSession || view.stagedTrust;
    if (view.stagedSession) {
        m_sessions.insert(cacheKey(peer), *view.stagedSession);
        m_heldSessions.insert(peer);
    }
    if (view.stagedTrust) {
        m_identities.insert(cacheKey(peer), *view.stagedTrust);
        m_heldIdentities.insert(peer);
    }
    for (quint32 id : view.removedPreKeys) {
        const QString key = recordKey(kPreKey.word, id);
        // From here on get answers this key as absent, though the storage still has the record.
        if (!m_heldRemovals.contains(key)) m_heldRemovals.append(key);
    }
    // The list of peers is written at once: naming a peer early only makes removal thorough.
    if (changesPeer) co_await notePeer(peer);
}

bool PersistentSignalStore::hasHeld() const {
    return !m_heldSessions.isEmpty() || !m_heldIdentities.isEmpty() || !m_heldRemovals.isEmpty();
}

QCoro::Task<void> PersistentSignalStore::writeHeldPeers(const char *kind, QSet<QString> *held,
                                                        const QHash<QString, QByteArray> *cache,
                                                        std::exception_ptr *failure) {
    // Each peer leaves the held set as its write is queued (put queues it before it waits),
    // so a read in between sees one or the other.
    while (!held->isEmpty()) {
        const QString peer = *held->constBegin();
        held->remove(peer);
        const auto it = cache->constFind(cacheKey(peer));
        // The cache may have been emptied in the meantime; then there is nothing to write for this
        // peer.
        if (it == cache->constEnd()) continue;
        const QString key = peerKey(kind, peer);
        const QString value = encodeStored(*it);
        try {
            co_await put(key, value);
        } catch (...) {
            // Only the first failure is kept, and the loop goes on, so one failed write does not
            // stop the others.
            if (!*failure) *failure = std::current_exception();
        }
    }
}

// Same order as commit: sessions, trust, then prekey removals. The first failure is thrown once
// everything has been tried.
QCoro::Task<void> PersistentSignalStore::writeHeld() {
    std::exception_ptr failure;
    co_await writeHeldPeers("session_", &m_heldSessions, &m_sessions, &failure);
    co_await writeHeldPeers("trust_", &m_heldIdentities, &m_identities, &failure);
    // Ends even when writes fail, because put drops the key from the list before anything in it
    // can throw.
    while (!m_heldRemovals.isEmpty()) {
        const QString key = m_heldRemovals.first(); // put takes it off the list
        try {
            co_await put(key, std::nullopt);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// Both ends are exclusive: they name the first id not yet used. The ids have to come from the
// caller, as the storage cannot list its keys.
QCoro::Task<void> PersistentSignalStore::removeAll(quint64 preKeyEnd, quint64 signedPreKeyEnd) {
    // What was held goes with the rest, never to be written afterwards.
    m_heldSessions.clear();
    m_heldIdentities.clear();
    m_heldRemovals.clear();
    const QStringList known = co_await peers();
    for (const QString &peer : known) {
        co_await put(peerKey("session_", peer), std::nullopt);
        co_await put(peerKey("trust_", peer), std::nullopt);
        // When his keys were last looked at, as an earlier version kept it.
        co_await put(peerKey("look_", peer), std::nullopt);
    }
    // An end of 101 removes the ids 1 to 100. An end of 0 gives 0 and so no turn of the loop,
    // where a plain subtraction would wrap around to a huge number. The modulus caps the count.
    const quint64 lastPreKey = std::min<quint64>(preKeyEnd > 0 ? preKeyEnd - 1 : 0, signal_protocol::kPreKeyIdModulus);
    for (quint64 id = 1; id <= lastPreKey; ++id) co_await put(recordKey(kPreKey.word, quint32(id)), std::nullopt);
    // Written as id + 1 so that an end of 0 needs no subtraction; an end of 3 removes the ids 1
    // and 2.
    for (quint64 id = 1; id + 1 <= signedPreKeyEnd; ++id)
        co_await put(recordKey(kSignedPreKey.word, quint32(id)), std::nullopt);
    co_await put(keyFor(QStringLiteral("idkeypair")), std::nullopt);
    co_await put(keyFor(QStringLiteral("regid")), std::nullopt);
    // The list goes last: if an earlier removal throws, the stored list still names the peers for
    // another attempt.
    co_await put(keyFor(QStringLiteral("peers")), std::nullopt);
    forgetCaches();
}

// Drops what is held without writing it. m_pending is left alone, as each put clears its own entry
// when it ends.
void PersistentSignalStore::forgetCaches() {
    m_heldSessions.clear();
    m_heldIdentities.clear();
    m_heldRemovals.clear();
    m_identityKeyPair.reset();
    m_identityKeys.reset();
    m_registrationId.reset();
    m_sessions.clear();
    m_identities.clear();
    m_peers.reset();
    m_storage.forget();
}
