/*
 * Keeps one user's Signal state in step with the server and with his peers: it uploads prekeys,
 * builds sessions from fetched bundles, and turns texts into "SIG:" bodies and back. A session
 * operation takes the m_operations lock, opens a store view of the peer, lets the library change
 * that view, and then commits it, so an early exit drops the changes. Requests to the server run
 * outside the lock, and what may have changed meanwhile is checked again under it. Identities the
 * library or a look refuses collect in m_changedIdentities until acceptPeerIdentity takes them.
 */
#include "features/chat/data/signal_service.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/utils/ordered_json.h"
#include "core/utils/strict_decoding.h"
#include "features/chat/data/chat_api.h"

#include <protocol.h>
#include <session_builder.h>
#include <session_cipher.h>
#include <session_pre_key.h>

#include <exception>

namespace {

// The two counters hold the next id to use, not the last one used. The third value is "1" once an
// upload has succeeded.
const QString kNextSignedPreKey = QStringLiteral("next_spk");
const QString kNextOneTimePreKey = QStringLiteral("next_otp");
const QString kPublished = QStringLiteral("published");
// Four characters long: tryDecrypt cuts them off with mid(4), and isSignalMessage has its own copy
// of the text, so a change here must reach both.
const QLatin1String kSignalPrefix("SIG:");

struct Registry {
    QHash<QString, std::shared_ptr<SignalService>> services;
    // The last prekey count check, one for the whole process.
    std::optional<QDateTime> lastPreKeyCheck;
};

Registry &registry() {
    static Registry r;
    return r;
}

// Treats an empty key like bad base64 and throws FormatError for both; the second argument only
// names the field in the error's text.
QByteArray decodeKey(const QString &base64, const char *what) {
    const std::optional<QByteArray> decoded = decodeBase64Strict(base64);
    if (!decoded || decoded->isEmpty())
        throw FormatError(QStringLiteral("the %1 of the bundle is not base64").arg(QLatin1String(what)));
    return *decoded;
}

// Lets a Cipher free itself on every way out, including a throw or an early co_return.
struct CipherFree {
    void operator()(session_cipher *cipher) const { session_cipher_free(cipher); }
};
using Cipher = std::unique_ptr<session_cipher, CipherFree>;

// The cipher works on the view's store context and address, so the view must outlive it.
Cipher cipherFor(const SignalStoreView &view) {
    session_cipher *raw = nullptr;
    signal_protocol::check(session_cipher_create(&raw, view.storeContext(), view.address(), signal_protocol::context()),
                           "session cipher");
    return Cipher(raw);
}

// Relies on the default outcome being "failed", with an empty text.
SignalDecryptResult failed() { return SignalDecryptResult{}; }

} // namespace

struct SignalService::Batch {
    OrderedJson body;
};

std::shared_ptr<SignalService> SignalService::forUser(const QString &userHash) {
    auto &services = registry().services;
    if (auto it = services.constFind(userHash); it != services.constEnd()) return *it;
    // The constructor is private, so std::make_shared could not reach it. The shared_ptr is also
    // what makes shared_from_this work later.
    std::shared_ptr<SignalService> service(new SignalService(userHash));
    services.insert(userHash, service);
    return service;
}

void SignalService::forgetAllInstances() {
    // A service still held elsewhere stays alive, but forUser no longer returns it.
    registry().services.clear();
    registry().lastPreKeyCheck.reset();
}

// Members are initialized in the order the class declares them: m_userHash is copied before the
// argument is moved into m_store. Swapping the two declarations would leave m_userHash with a
// moved-from string.
SignalService::SignalService(QString userHash) : m_userHash(userHash), m_store(std::move(userHash)) {}

QCoro::Task<void> SignalService::init() {
    AsyncMutex::Guard guard = co_await m_operations.lock();
    co_await m_store.ensureIdentity();
    // Set only after the identity is there: when ensureIdentity throws, the next publishNow tries
    // init again.
    m_initialized = true;
}

QCoro::Task<void> SignalService::publishIfNeeded(std::shared_ptr<ChatApi> api) {
    const SharedResult<void>::Start start = [this, api] { return publishNow(api); };
    co_await m_publishing.run(start);
}

// Without the published flag it goes straight to a new batch. With it, the interval is tested
// first, then the server's count. Any failure of the upload leaves the check time untouched, so
// the next call is not held back by it.
QCoro::Task<void> SignalService::publishNow(std::shared_ptr<ChatApi> api) {
    if (!m_initialized) co_await init();
    const std::optional<QString> published = co_await m_store.readValue(kPublished);
    if (published == std::optional<QString>(QStringLiteral("1"))) {
        const QDateTime now = Clock::instance().now();
        const std::optional<QDateTime> last = registry().lastPreKeyCheck;
        // With a last check at 12:00:00, a call at 12:09:59 is 599000 ms later and returns; one at
        // 12:10:00 asks the server.
        if (last && last->msecsTo(now) < kPreKeyCheckIntervalMs) co_return;
        std::optional<qint64> count;
        try {
            count = co_await api->preKeyCount();
        } catch (...) {
            count.reset(); // ask again at the next call
        }
        if (!count) co_return;
        // A count of 10 only notes the time; a count of 9 goes on to a new batch.
        if (*count > kPreKeyRefillAt) {
            registry().lastPreKeyCheck = Clock::instance().now();
            co_return;
        }
    }
    co_await generateAndUpload(api);
    registry().lastPreKeyCheck = Clock::instance().now();
}

// A missing, unreadable or zero value gives 1, so ids start at 1: "0" and "abc" both yield 1,
// while " 101 " yields 101.
QCoro::Task<quint64> SignalService::nextCounter(QString suffix) {
    const std::optional<QString> stored = co_await m_store.readValue(suffix);
    bool ok = false;
    const quint64 value = stored ? stored->trimmed().toULongLong(&ok, 10) : 0;
    co_return ok &&value >= 1 ? value : 1;
}

// The caller must hold m_operations: the counters are read and then written in separate awaits,
// and two runs in between each other would reserve the same ids.
QCoro::Task<SignalService::Batch> SignalService::reserveAndGenerate() {
    const QByteArray identityPair = co_await m_store.getIdentityKeyPair();
    const quint32 registrationId = co_await m_store.getLocalRegistrationId();
    const quint64 signedId = co_await nextCounter(kNextSignedPreKey);
    const quint64 start = co_await nextCounter(kNextOneTimePreKey);
    // Reserve the ids first: whatever happens to this batch, the next one uses new ids.
    co_await m_store.writeValue(kNextSignedPreKey, QString::number(signedId + 1));
    // From a start of 1 the stored counter becomes 101, where the next batch begins.
    co_await m_store.writeValue(kNextOneTimePreKey, QString::number(start + kPreKeyBatchSize));

    // A key already stored under a reserved id (counters lost or wrapped) is published again
    // as it is, never replaced.
    signal_protocol::SignedPreKey signedPreKey;
    const std::optional<QByteArray> storedSigned = co_await m_store.findSignedPreKey(quint32(signedId));
    if (storedSigned) {
        signedPreKey = signal_protocol::signedPreKeyFromRecord(*storedSigned);
    } else {
        signedPreKey = signal_protocol::generateSignedPreKey(identityPair, quint32(signedId),
                                                             quint64(Clock::instance().nowMsSinceEpoch()));
        // Stored before the upload, so that the private half is already here when a peer's first
        // message names this id. The one-time prekeys below follow the same order.
        co_await m_store.storeSignedPreKey(signedPreKey.id, signedPreKey.record);
    }

    OrderedJson oneTime = OrderedJson::array();
    for (int i = 0; i < kPreKeyBatchSize; ++i) {
        const quint32 id = signal_protocol::preKeyIdAt(start, quint32(i));
        signal_protocol::PreKey preKey;
        const std::optional<QByteArray> stored = co_await m_store.findPreKey(id);
        if (stored) {
            preKey = signal_protocol::preKeyFromRecord(*stored);
        } else {
            preKey = signal_protocol::generatePreKey(id);
            co_await m_store.storePreKey(id, preKey.record);
        }
        OrderedJson entry = OrderedJson::object();
        entry.insert(QStringLiteral("key_id"), id);
        // Only the public half goes into the body; the full record stays in the store.
        entry.insert(QStringLiteral("public_key"), QString::fromLatin1(preKey.publicKey.toBase64()));
        oneTime.append(std::move(entry));
    }

    const signal_protocol::IdentityKeys identity = signal_protocol::identityKeysOf(identityPair);
    Batch batch;
    batch.body = OrderedJson::object();
    batch.body.insert(QStringLiteral("registration_id"), registrationId);
    batch.body.insert(QStringLiteral("device_id"), PersistentSignalStore::kDeviceId);
    batch.body.insert(QStringLiteral("identity_key"), QString::fromLatin1(identity.publicKey.toBase64()));
    batch.body.insert(QStringLiteral("signed_prekey_id"), signedPreKey.id);
    batch.body.insert(QStringLiteral("signed_prekey"), QString::fromLatin1(signedPreKey.publicKey.toBase64()));
    batch.body.insert(QStringLiteral("signed_prekey_signature"),
                      QString::fromLatin1(signedPreKey.signature.toBase64()));
    batch.body.insert(QStringLiteral("one_time_prekeys"), std::move(oneTime));
    co_return batch;
}

// The lock covers only the making of the keys, so messages can be read and sent while the upload
// is on its way. If the upload throws, the keys stay stored and their ids stay used up; the next
// run takes a fresh range.
QCoro::Task<void> SignalService::generateAndUpload(std::shared_ptr<ChatApi> api) {
    Batch batch;
    {
        AsyncMutex::Guard guard = co_await m_operations.lock();
        batch = co_await reserveAndGenerate();
    }
    co_await api->uploadPreKeys(batch.body);
    co_await m_store.writeValue(kPublished, QStringLiteral("1"));
}

// Works in three steps: a look for a stored session under the lock, the request without it, then
// the building under the lock again.
QCoro::Task<bool> SignalService::ensureSession(std::shared_ptr<ChatApi> api, QString peerHash) {
    {
        AsyncMutex::Guard guard = co_await m_operations.lock();
        const bool stored = co_await m_store.containsSession(peerHash);
        if (stored) co_return true;
    }
    const std::optional<SignalPreKeyBundleDto> bundle = co_await api->fetchPreKeyBundle(peerHash);
    if (!bundle || bundle->identityKey.isEmpty()) co_return false;

    // The fields are decoded before the lock is taken and before the view is opened, so a
    // malformed bundle throws with nothing changed.
    const QByteArray identityKey = decodeKey(bundle->identityKey, "identity key");
    const QByteArray signedPreKey = decodeKey(bundle->signedPreKey, "signed prekey");
    const QByteArray signature = decodeKey(bundle->signedPreKeySignature, "signature");
    std::optional<QByteArray> oneTimeKey;
    if (bundle->oneTimePreKey && !bundle->oneTimePreKey->publicKey.isEmpty())
        oneTimeKey = decodeKey(bundle->oneTimePreKey->publicKey, "one-time prekey");

    AsyncMutex::Guard guard = co_await m_operations.lock();
    // Another call may have built the session while the bundle was on its way.
    const bool builtMeanwhile = co_await m_store.containsSession(peerHash);
    if (builtMeanwhile) co_return true;
    std::unique_ptr<SignalStoreView> view = co_await m_store.openView(peerHash);

    SignalRef<ec_public_key> identity = signal_protocol::decodePublicKey(identityKey);
    SignalRef<ec_public_key> signedKey = signal_protocol::decodePublicKey(signedPreKey);
    SignalRef<ec_public_key> oneTime;
    if (oneTimeKey) oneTime = signal_protocol::decodePublicKey(*oneTimeKey);
    session_pre_key_bundle *rawBundle = nullptr;
    // A bundle without a one-time prekey is valid in the protocol: the id is then 0 and the key
    // pointer null.
    signal_protocol::check(
        session_pre_key_bundle_create(&rawBundle, quint32(bundle->registrationId), PersistentSignalStore::kDeviceId,
                                      oneTime ? quint32(bundle->oneTimePreKey->keyId) : 0, oneTime.get(),
                                      quint32(bundle->signedPreKeyId), signedKey.get(),
                                      reinterpret_cast<const uint8_t *>(signature.constData()),
                                      size_t(signature.size()), identity.get()),
        "prekey bundle");
    SignalRef<session_pre_key_bundle> preKeyBundle(rawBundle);

    session_builder *rawBuilder = nullptr;
    signal_protocol::check(
        session_builder_create(&rawBuilder, view->storeContext(), view->address(), signal_protocol::context()),
        "session builder");
    const int result = session_builder_process_pre_key_bundle(rawBuilder, preKeyBundle.get());
    // The builder has no owner that frees it, so it is released before the result is examined, as
    // both checks below can throw.
    session_builder_free(rawBuilder);
    // The bundle was a look at the peer's keys.
    noteLook(peerHash);
    // The view is dropped without a commit, so the trusted identity and any session stay as
    // stored. The refused key is remembered for acceptPeerIdentity.
    if (result == SG_ERR_UNTRUSTED_IDENTITY) {
        m_changedIdentities.insert(peerHash, identityKey);
        throw SignalIdentityChangedError(peerHash);
    }
    signal_protocol::check(result, "session build");
    co_await m_store.commit(*view);
    co_return true;
}

// A change already recorded is answered without a request, and stays the answer until it is
// accepted or the state is removed.
QCoro::Task<bool> SignalService::publishedIdentityChanged(std::shared_ptr<ChatApi> api, QString peerHash, Look when) {
    if (m_changedIdentities.contains(peerHash)) co_return true;
    std::shared_ptr<SharedResult<bool>> &slot = m_looking[peerHash];
    if (!slot) slot = std::make_shared<SharedResult<bool>>();
    // A copy of the pointer, because the reference into m_looking may dangle once another peer's
    // entry makes the hash grow during the await.
    const std::shared_ptr<SharedResult<bool>> looking = slot;
    // A look already under way is joined even inside the pause, since its answer is newer than the
    // last noted one.
    if (when == Look::afterPause && !looking->isPending()) {
        const auto last = m_looks.constFind(peerHash);
        const qint64 now = Clock::instance().nowMsSinceEpoch();
        // Looked at a moment ago: a new identity since then is noticed by the next look.
        if (last != m_looks.constEnd() && now >= *last && now - *last < kIdentityLookIntervalMs) co_return false;
    }
    const SharedResult<bool>::Start start = [self = shared_from_this(), api, peerHash] {
        return lookAtPublishedIdentity(self, api, peerHash);
    };
    QCoro::Task<bool> answer = looking->run(start);
    co_return co_await std::move(answer);
}

void SignalService::noteLook(const QString &peerHash) { m_looks.insert(peerHash, Clock::instance().nowMsSinceEpoch()); }

QCoro::Task<bool> SignalService::lookAtPublishedIdentity(std::shared_ptr<SignalService> self,
                                                         std::shared_ptr<ChatApi> api, QString peerHash) {
    const std::optional<SignalPreKeyBundleDto> bundle = co_await api->fetchPreKeyBundle(peerHash);
    // Noted as soon as the request has answered, so a request that throws leaves the old time,
    // while an answer without keys counts as a look.
    self->noteLook(peerHash);
    if (!bundle || bundle->identityKey.isEmpty()) co_return false;
    const QByteArray published = decodeKey(bundle->identityKey, "identity key");
    AsyncMutex::Guard guard = co_await self->m_operations.lock();
    const std::optional<QByteArray> trusted = co_await self->m_store.getIdentity(peerHash);
    // With no trusted identity there is nothing to differ from, so a first contact is not reported
    // as a change.
    const bool changed = trusted && !trusted->isEmpty() && *trusted != published;
    if (changed) self->m_changedIdentities.insert(peerHash, published);
    co_return changed;
}

QCoro::Task<QString> SignalService::encrypt(QString peerHash, QString text) {
    AsyncMutex::Guard guard = co_await m_operations.lock();
    std::unique_ptr<SignalStoreView> view = co_await m_store.openView(peerHash);
    // A stored record is not enough; it must also be able to send. This is tested before the
    // library is asked to encipher.
    if (!view->session || !signal_protocol::sessionRecordCanSend(*view->session))
        throw SignalProtocolError(SG_ERR_NO_SESSION, QStringLiteral("no session"));
    Cipher cipher = cipherFor(*view);
    const QByteArray plain = text.toUtf8();
    ciphertext_message *raw = nullptr;
    signal_protocol::check(session_cipher_encrypt(cipher.get(), reinterpret_cast<const uint8_t *>(plain.constData()),
                                                  size_t(plain.size()), &raw),
                           "encipher");
    SignalRef<ciphertext_message> message(raw);
    // The type byte goes first, then the serialized message: 50 serialized bytes make 51, which is
    // 68 base64 characters and a body of 72 with the prefix.
    QByteArray wire(1, char(ciphertext_message_get_type(message.get())));
    wire += signal_protocol::bytesOf(ciphertext_message_get_serialized(message.get()));
    cipher.reset();
    // Enciphering moved the session on in the view. It is stored before the body is returned: if
    // the write throws, no body goes out whose message key a later send from the old state would
    // use again.
    co_await m_store.commit(*view);
    co_return kSignalPrefix + QString::fromLatin1(wire.toBase64());
}

QCoro::Task<SignalDecryptResult> SignalService::tryDecrypt(QString peerHash, QString body, Writes writes) {
    if (!isSignalMessage(body)) co_return failed();
    const std::optional<QByteArray> decoded = decodeBase64Strict(body.mid(4));
    if (!decoded || decoded->isEmpty()) co_return failed();
    try {
        AsyncMutex::Guard guard = co_await m_operations.lock();
        // Awaited inside the try, so that what decryptLocked throws becomes a failed result and
        // the guard is held until it ends.
        co_return co_await decryptLocked(peerHash, *decoded, writes);
    } catch (...) {
    }
    co_return failed();
}

// The caller must hold m_operations and pass at least one byte, the type. Each type's branch opens
// the view and deciphers into rawPlain; the checks and the storing after them are shared.
QCoro::Task<SignalDecryptResult> SignalService::decryptLocked(QString peerHash, QByteArray message, Writes writes) {
    const int type = quint8(message.at(0));
    const QByteArray payload = message.mid(1);
    // Points into payload without copying, so payload must stay unchanged while the message is
    // deserialized.
    const auto *data = reinterpret_cast<const uint8_t *>(payload.constData());
    std::unique_ptr<SignalStoreView> view;
    signal_buffer *rawPlain = nullptr;
    int result = SG_ERR_INVALID_MESSAGE;

    if (type == signal_protocol::kPreKeyMessageType) {
        pre_key_signal_message *raw = nullptr;
        if (pre_key_signal_message_deserialize(&raw, data, size_t(payload.size()), signal_protocol::context()) < 0)
            co_return failed();
        SignalRef<pre_key_signal_message> preKeyMessage(raw);
        const QByteArray senderIdentity =
            signal_protocol::serializePublicKey(pre_key_signal_message_get_identity_key(preKeyMessage.get()));
        const bool namesPreKey = pre_key_signal_message_has_pre_key_id(preKeyMessage.get()) != 0;
        const quint32 preKeyId = namesPreKey ? pre_key_signal_message_get_pre_key_id(preKeyMessage.get()) : 0;
        const quint32 signedId = pre_key_signal_message_get_signed_pre_key_id(preKeyMessage.get());
        QList<quint32> preKeyIds;
        if (namesPreKey) preKeyIds.append(preKeyId);
        QList<quint32> signedIds;
        signedIds.append(signedId);
        // The ids are read from the message before the view is opened, because openView is told
        // which of the user's own prekeys this operation needs. The one-time list is empty when
        // the message names none.
        view = co_await m_store.openView(peerHash, preKeyIds, signedIds);
        // One's own message (enciphered for the peer) carries one's own identity: it can
        // never be deciphered here, and it is no sign of a changed peer.
        if (senderIdentity == view->identity.publicKey) co_return failed();
        Cipher cipher = cipherFor(*view);
        result = session_cipher_decrypt_pre_key_signal_message(cipher.get(), preKeyMessage.get(), nullptr, &rawPlain);
        if (result == SG_ERR_UNTRUSTED_IDENTITY) {
            // A prekey message carries its sender's identity key, which is what acceptPeerIdentity
            // will later take as trusted.
            m_changedIdentities.insert(peerHash, senderIdentity);
            co_return SignalDecryptResult{SignalDecryptResult::Outcome::identityChanged, {}};
        }
        // The one-time prekey is spent once its message is read; whether the library
        // removed it or not, it goes with this operation's writes.
        if (result >= 0 && namesPreKey && !view->removedPreKeys.contains(preKeyId))
            view->removedPreKeys.append(preKeyId);
    } else {
        signal_message *raw = nullptr;
        if (signal_message_deserialize(&raw, data, size_t(payload.size()), signal_protocol::context()) < 0)
            co_return failed();
        SignalRef<signal_message> ordinary(raw);
        view = co_await m_store.openView(peerHash);
        Cipher cipher = cipherFor(*view);
        result = session_cipher_decrypt_signal_message(cipher.get(), ordinary.get(), nullptr, &rawPlain);
        // An ordinary message carries no identity key, so there is none to remember here.
        if (result == SG_ERR_UNTRUSTED_IDENTITY)
            co_return SignalDecryptResult{SignalDecryptResult::Outcome::identityChanged, {}};
    }
    // Takes ownership before the result is tested, so the buffer is released on the failing paths
    // too.
    SignalBuffer plain(rawPlain);
    if (result < 0) co_return failed();
    const std::optional<QString> text = decodeUtf8Strict(signal_protocol::bytesOf(plain.get()));
    // Bytes that are not valid UTF-8 end here, before anything is held or committed, so the stored
    // session does not move on.
    if (!text) co_return failed();

    // The text is read: the session has moved on in memory. Should writing it fail, the
    // text is still answered, since the message cannot be deciphered a second time.
    try {
        if (writes == Writes::held)
            co_await m_store.hold(*view);
        else
            co_await m_store.commit(*view);
    } catch (...) {
    }
    co_return SignalDecryptResult{SignalDecryptResult::Outcome::deciphered, *text};
}

QCoro::Task<void> SignalService::writeHeld() {
    AsyncMutex::Guard guard = co_await m_operations.lock();
    if (!m_store.hasHeld()) co_return;
    try {
        co_await m_store.writeHeld();
    } catch (...) {
    }
}

// Needs a key recorded earlier by a refused bundle, a refused prekey message or a look; it never
// asks the server itself.
QCoro::Task<bool> SignalService::acceptPeerIdentity(QString peerHash) {
    AsyncMutex::Guard guard = co_await m_operations.lock();
    const auto it = m_changedIdentities.constFind(peerHash);
    if (it == m_changedIdentities.constEnd()) co_return false;
    const QByteArray newIdentity = *it;
    std::unique_ptr<SignalStoreView> view = co_await m_store.openView(peerHash);
    // The archived session and the new trust are staged in the same view and go out in one commit.
    // Without a session only the trust changes.
    if (view->session) view->stagedSession = signal_protocol::archiveSessionRecord(*view->session);
    view->stagedTrust = newIdentity;
    co_await m_store.commit(*view);
    // Forgotten only after the commit: if that throws, the key is still recorded and can be
    // accepted again.
    m_changedIdentities.remove(peerHash);
    co_return true;
}

QCoro::Task<void> SignalService::removeStoredState() {
    AsyncMutex::Guard guard = co_await m_operations.lock();
    // The counters tell removeAll where the used ids end, so they are read first and removed after
    // it. After one batch from fresh counters the ends are 101 and 2. If removeAll throws, the
    // counters are still there for another try.
    const quint64 preKeyEnd = co_await nextCounter(kNextOneTimePreKey);
    const quint64 signedEnd = co_await nextCounter(kNextSignedPreKey);
    co_await m_store.removeAll(preKeyEnd, signedEnd);
    co_await m_store.removeValue(kNextSignedPreKey);
    co_await m_store.removeValue(kNextOneTimePreKey);
    co_await m_store.removeValue(kPublished);
    // The next publishNow therefore runs init again and, finding no published flag, uploads a new
    // batch.
    m_initialized = false;
    m_changedIdentities.clear();
    m_looks.clear();
}
