/*
 * Looks after a user's X25519 key pair, derives a shared secret with a peer from it, and seals or
 * opens message text with AES-GCM under a key the caller supplies. The private key is kept as
 * base64 in the app's secure storage, and one pair at a time is cached for the whole process.
 * Creating and removing a pair take the same lock, so neither can slip into the other's waits.
 */
#include "features/chat/data/chat_crypto.h"

#include "core/async/async_mutex.h"
#include "core/crypto/aes_gcm_cipher.h"
#include "core/crypto/x25519.h"
#include "core/exceptions/app_exceptions.h"
#include "core/storage/app_secret_storage.h"
#include "core/utils/strict_decoding.h"

namespace {

const QLatin1String kPrefix("ENC:");

// The hash travels with the pair so that, after a change of account, the previous user's keys are
// not handed out.
struct Cached {
    QString userHash;
    ChatKeyPair pair;
};

std::optional<Cached> &cached() {
    static std::optional<Cached> pair;
    return pair;
}

AsyncMutex &creation() {
    static AsyncMutex mutex;
    return mutex;
}

} // namespace

QString ChatCrypto::seedKey(const QString &userHash) { return QStringLiteral("chat_x25519_seed_v2_") + userHash; }

QCoro::Task<ChatKeyPair> ChatCrypto::getOrCreateKeyPair(QString userHash) {
    if (cached() && cached()->userHash == userHash) co_return ChatKeyPair(cached()->pair);
    AsyncMutex::Guard guard = co_await creation().lock();
    // Checked again because another call may have filled the cache while this one waited. Without
    // the lock, two first calls could each generate a key, and the later write would replace the
    // one already in use.
    if (cached() && cached()->userHash == userHash) co_return ChatKeyPair(cached()->pair);
    ChatKeyPair pair;
    const std::optional<QString> stored = co_await kAppSecureStorage().read(seedKey(userHash));
    if (stored) {
        const std::optional<QByteArray> seed = decodeBase64Strict(*stored);
        // A damaged seed is an error, not a reason to generate a new one, which would give the
        // user a different public key.
        if (!seed || seed->size() != x25519::kKeyLength)
            throw FormatError(QStringLiteral("stored chat key is damaged"));
        pair.privateKey = *seed;
    } else {
        pair.privateKey = x25519::generatePrivateKey();
        // Written before the pair is cached, so a failed write leaves no key in use that storage
        // lacks.
        co_await kAppSecureStorage().write(seedKey(userHash), QString::fromLatin1(pair.privateKey.toBase64()));
    }
    pair.publicKey = x25519::publicKeyOf(pair.privateKey);
    cached() = Cached{userHash, pair};
    co_return pair;
}

QCoro::Task<QString> ChatCrypto::getPublicKeyBase64(QString userHash) {
    const ChatKeyPair pair = co_await getOrCreateKeyPair(userHash);
    co_return QString::fromLatin1(pair.publicKey.toBase64());
}

QCoro::Task<QByteArray> ChatCrypto::deriveSharedSecret(QString userHash, QString peerPublicKeyBase64) {
    const ChatKeyPair pair = co_await getOrCreateKeyPair(userHash);
    const std::optional<QByteArray> peer = decodeBase64Strict(peerPublicKeyBase64);
    if (!peer || peer->size() != x25519::kKeyLength)
        throw FormatError(QStringLiteral("the peer's chat key is not 32 bytes of base64"));
    co_return x25519::sharedSecret(pair.privateKey, *peer);
}

// The wire form is nonce, cipher text, then mac, and tryDecrypt cuts it by the same lengths. GCM
// adds no padding, so 5 bytes of text give 5 bytes between the two.
QString ChatCrypto::encrypt(const QString &text, const QByteArray &key) {
    const AesGcmResult sealed = AesGcmCipher::encryptNow(text.toUtf8(), key);
    QByteArray wire;
    wire.reserve(sealed.nonce.size() + sealed.cipherText.size() + sealed.mac.size());
    wire.append(sealed.nonce).append(sealed.cipherText).append(sealed.mac);
    return kPrefix + QString::fromLatin1(wire.toBase64());
}

std::optional<QString> ChatCrypto::tryDecrypt(const QString &body, const QByteArray &key) {
    if (!isEncrypted(body)) return std::nullopt;
    // Skips the four characters of kPrefix; the number must follow any change to it.
    const std::optional<QByteArray> wire = decodeBase64Strict(body.mid(4));
    constexpr int kOverhead = AesGcmResult::kNonceLength + AesGcmResult::kMacLength;
    // Exactly kOverhead bytes is allowed: that is an empty text.
    if (!wire || wire->size() < kOverhead) return std::nullopt;
    AesGcmResult sealed;
    sealed.nonce = wire->left(AesGcmResult::kNonceLength);
    sealed.mac = wire->right(AesGcmResult::kMacLength);
    sealed.cipherText = wire->mid(AesGcmResult::kNonceLength, wire->size() - kOverhead);
    QByteArray plain;
    try {
        plain = AesGcmCipher::decryptNow(sealed, key);
    } catch (...) {
        // A wrong key and an altered message both end here, as no value.
        return std::nullopt;
    }
    return decodeUtf8Strict(plain);
}

QCoro::Task<void> ChatCrypto::removeKeyPair(QString userHash) {
    AsyncMutex::Guard guard = co_await creation().lock();
    co_await kAppSecureStorage().remove(seedKey(userHash));
    if (cached() && cached()->userHash == userHash) cached().reset();
}

// Clears only the copy in memory; the stored seed remains, so the next request restores the same
// pair.
void ChatCrypto::forgetCachedKeyPair() { cached().reset(); }
