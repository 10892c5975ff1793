/*
 * Gives the Signal protocol library its cryptography on OpenSSL and wraps its key and session
 * calls so that callers handle plain byte arrays. The static callbacks are put into a provider
 * when context() first builds the library context, and calls that generate or parse records pass
 * that context along. Errors cross the border in two forms: the callbacks return SG_ERR_ codes to
 * the C library, while the signal_protocol functions turn negative results into
 * SignalProtocolError through check(). Raw pointers from the library go into an owning handle once
 * their check has passed, so a later throw still releases them. Nothing is stored here: records go
 * in and come out as bytes.
 */
#include "features/chat/data/signal_protocol.h"

#include <curve.h>
#include <key_helper.h>
#include <ratchet.h>
#include <session_pre_key.h>
#include <session_record.h>
#include <session_state.h>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <limits>
#include <vector>

SignalProtocolError::SignalProtocolError(int code, QString message)
    : TessaroException(std::move(message)), m_code(code) {}

// Carries the library's own code for an untrusted identity, so a handler that catches the base
// class and looks at code() sees the same value as for a refusal by the library itself.
SignalIdentityChangedError::SignalIdentityChangedError(QString peer)
    : SignalProtocolError(SG_ERR_UNTRUSTED_IDENTITY, QStringLiteral("identity changed")), m_peer(std::move(peer)) {}

namespace {

// ---- The library's cryptography, on OpenSSL 3 -------------------------------------------

int randomFill(uint8_t *data, size_t len, void *) {
    // RAND_bytes takes its length as an int, so a larger size_t would be cut or turn negative in
    // the cast below.
    if (len > size_t(std::numeric_limits<int>::max())) return SG_ERR_INVAL;
    return RAND_bytes(data, int(len)) == 1 ? SG_SUCCESS : SG_ERR_UNKNOWN;
}

// On success the context belongs to the library, which hands it to the update and final callbacks
// and at last to hmacCleanup. On failure it is released here and *context stays untouched.
int hmacInit(void **context, const uint8_t *key, size_t keyLen, void *) {
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    if (!mac) return SG_ERR_UNKNOWN;
    EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac); // the context keeps its own reference
    if (!ctx) return SG_ERR_NOMEM;
    char digest[] = "SHA256";
    // The parameter only points at `digest`, so that array must live until EVP_MAC_init has read
    // it. Length 0 makes OpenSSL measure the string itself.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    static const uint8_t kNoKey = 0;
    // OpenSSL reads a null key as "no key given", which a fresh context cannot start with. The
    // address of a dummy byte with length 0 sets an empty key instead, so a null key must come
    // with keyLen 0.
    if (EVP_MAC_init(ctx, key ? key : &kNoKey, keyLen, params) != 1) {
        EVP_MAC_CTX_free(ctx);
        return SG_ERR_UNKNOWN;
    }
    *context = ctx;
    return SG_SUCCESS;
}

int hmacUpdate(void *context, const uint8_t *data, size_t len, void *) {
    return EVP_MAC_update(static_cast<EVP_MAC_CTX *>(context), data, len) == 1 ? SG_SUCCESS : SG_ERR_UNKNOWN;
}

int hmacFinal(void *context, signal_buffer **output, void *) {
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t outLen = 0;
    if (EVP_MAC_final(static_cast<EVP_MAC_CTX *>(context), out, &outLen, sizeof out) != 1) return SG_ERR_UNKNOWN;
    *output = signal_buffer_create(out, outLen);
    // signal_buffer_create has copied the bytes, so the stack copy of the MAC, which may serve as
    // key material, is wiped whether or not the copy succeeded.
    OPENSSL_cleanse(out, sizeof out);
    return *output ? SG_SUCCESS : SG_ERR_NOMEM;
}

void hmacCleanup(void *context, void *) { EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX *>(context)); }

// Ownership runs as for hmacInit: the library keeps the context and ends it through sha512Cleanup.
int sha512Init(void **context, void *) {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!ctx) return SG_ERR_NOMEM;
    if (EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        return SG_ERR_UNKNOWN;
    }
    *context = ctx;
    return SG_SUCCESS;
}

int sha512Update(void *context, const uint8_t *data, size_t len, void *) {
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(context), data, len) == 1 ? SG_SUCCESS : SG_ERR_UNKNOWN;
}

int sha512Final(void *context, signal_buffer **output, void *) {
    auto *ctx = static_cast<EVP_MD_CTX *>(context);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLen = 0;
    if (EVP_DigestFinal_ex(ctx, out, &outLen) != 1) return SG_ERR_UNKNOWN;
    // The library may go on with the same context.
    if (EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) != 1) return SG_ERR_UNKNOWN;
    *output = signal_buffer_create(out, outLen);
    return *output ? SG_SUCCESS : SG_ERR_NOMEM;
}

void sha512Cleanup(void *context, void *) { EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(context)); }

// Picks the cipher by key length in bytes, so 32 gives AES-256. Null for another mode or length
// becomes SG_ERR_INVAL in aes().
const EVP_CIPHER *aesCipher(int mode, size_t keyLen) {
    if (mode == SG_CIPHER_AES_CBC_PKCS5) {
        switch (keyLen) {
        case 16: return EVP_aes_128_cbc();
        case 24: return EVP_aes_192_cbc();
        case 32: return EVP_aes_256_cbc();
        default: return nullptr;
        }
    }
    if (mode == SG_CIPHER_AES_CTR_NOPADDING) {
        switch (keyLen) {
        case 16: return EVP_aes_128_ctr();
        case 24: return EVP_aes_192_ctr();
        case 32: return EVP_aes_256_ctr();
        default: return nullptr;
        }
    }
    return nullptr;
}

int aes(bool encrypt, signal_buffer **output, int mode, const uint8_t *key, size_t keyLen, const uint8_t *iv,
        size_t ivLen, const uint8_t *input, size_t inputLen) {
    const EVP_CIPHER *cipher = aesCipher(mode, keyLen);
    // The IV is one AES block, 16 bytes, in both modes. The margin of 32 below the int limit keeps
    // len + finalLen, which padding can make up to 16 larger than the input, from overflowing.
    if (!cipher || ivLen != 16 || inputLen > size_t(std::numeric_limits<int>::max() - 32)) return SG_ERR_INVAL;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return SG_ERR_NOMEM;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1) return SG_ERR_UNKNOWN;
    // Room for the input, a cipher block and 16 spare bytes: 20 bytes of input get 52 in CBC
    // (block size 16) and 37 in CTR (block size 1). The vector is therefore not empty even for
    // empty input.
    std::vector<uint8_t> out(inputLen + size_t(EVP_CIPHER_get_block_size(cipher)) + 16);
    int len = 0;
    int finalLen = 0;
    // The output comes in two parts. Encrypting 20 bytes in CBC, the update writes 16 and the
    // final step the padded last block, 32 together. Decrypting those 32, the update holds the
    // last block back and the final step strips its 12 padding bytes, leaving 16 + 4 = 20. Bad
    // padding makes the final step fail.
    const bool ok = EVP_CipherUpdate(ctx.get(), out.data(), &len, input, int(inputLen)) == 1 &&
                    EVP_CipherFinal_ex(ctx.get(), out.data() + len, &finalLen) == 1;
    if (ok) *output = signal_buffer_create(out.data(), size_t(len + finalLen));
    // Done before either return, because after a decryption, even a failed one, the vector can
    // hold plaintext.
    OPENSSL_cleanse(out.data(), out.size());
    if (!ok) return SG_ERR_UNKNOWN;
    return *output ? SG_SUCCESS : SG_ERR_NOMEM;
}

int aesEncrypt(signal_buffer **output, int mode, const uint8_t *key, size_t keyLen, const uint8_t *iv, size_t ivLen,
               const uint8_t *plain, size_t plainLen, void *) {
    return aes(true, output, mode, key, keyLen, iv, ivLen, plain, plainLen);
}

int aesDecrypt(signal_buffer **output, int mode, const uint8_t *key, size_t keyLen, const uint8_t *iv, size_t ivLen,
               const uint8_t *cipherText, size_t cipherLen, void *) {
    return aes(false, output, mode, key, keyLen, iv, ivLen, cipherText, cipherLen);
}

struct SignalProtocolContextFree {
    void operator()(signal_context *context) const { signal_context_destroy(context); }
};

// The raw context goes into its handle before the provider is set, so a refused provider does not
// leak it. The library copies the provider struct, which is why a local variable is enough.
std::unique_ptr<signal_context, SignalProtocolContextFree> createContext() {
    signal_context *raw = nullptr;
    signal_protocol::check(signal_context_create(&raw, nullptr), "signal context");
    std::unique_ptr<signal_context, SignalProtocolContextFree> context(raw);
    signal_crypto_provider provider{};
    provider.random_func = randomFill;
    provider.hmac_sha256_init_func = hmacInit;
    provider.hmac_sha256_update_func = hmacUpdate;
    provider.hmac_sha256_final_func = hmacFinal;
    provider.hmac_sha256_cleanup_func = hmacCleanup;
    provider.sha512_digest_init_func = sha512Init;
    provider.sha512_digest_update_func = sha512Update;
    provider.sha512_digest_final_func = sha512Final;
    provider.sha512_digest_cleanup_func = sha512Cleanup;
    provider.encrypt_func = aesEncrypt;
    provider.decrypt_func = aesDecrypt;
    signal_protocol::check(signal_context_set_crypto_provider(context.get(), &provider), "signal crypto");
    return context;
}

} // namespace

namespace signal_protocol {

signal_context *context() {
    // Built on the first call; the language makes concurrent first calls wait for it. If
    // createContext throws, the static stays unset and the next call tries again.
    static const std::unique_ptr<signal_context, SignalProtocolContextFree> instance = createContext();
    return instance.get();
}

// Only negative results count as failures; zero and positive ones pass. A result of -12 for
// "prekey" throws with the message "prekey failed (-12)" and code() -12.
void check(int result, const char *what) {
    if (result >= 0) return;
    throw SignalProtocolError(result, QStringLiteral("%1 failed (%2)").arg(QLatin1String(what)).arg(result));
}

// Makes a deep copy, so the buffer may be freed right after. A null buffer and one of length 0
// both give an empty array.
QByteArray bytesOf(const signal_buffer *buffer) {
    if (!buffer) return {};
    return QByteArray(reinterpret_cast<const char *>(signal_buffer_const_data(buffer)),
                      qsizetype(signal_buffer_len(buffer)));
}

// The caller owns the returned buffer, which holds a copy of the bytes; it is null when the
// allocation fails.
signal_buffer *newBuffer(const QByteArray &bytes) {
    return signal_buffer_create(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

QByteArray serializePublicKey(const ec_public_key *key) {
    signal_buffer *raw = nullptr;
    check(ec_public_key_serialize(&raw, key), "public key");
    SignalBuffer buffer(raw);
    return bytesOf(buffer.get());
}

SignalRef<ec_public_key> decodePublicKey(const QByteArray &bytes) {
    ec_public_key *key = nullptr;
    check(
        curve_decode_point(&key, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), context()),
        "public key");
    return SignalRef<ec_public_key>(key);
}

NewIdentity generateIdentity() {
    ratchet_identity_key_pair *raw = nullptr;
    check(signal_protocol_key_helper_generate_identity_key_pair(&raw, context()), "identity");
    SignalRef<ratchet_identity_key_pair> pair(raw);
    signal_buffer *serialized = nullptr;
    check(ratchet_identity_key_pair_serialize(&serialized, pair.get()), "identity");
    SignalBuffer buffer(serialized);
    NewIdentity identity;
    identity.keyPair = bytesOf(buffer.get());
    // The 0 selects the library's regular range, 1 to 16380, so a new id is never the 0 that the
    // store reports for "none stored".
    check(signal_protocol_key_helper_generate_registration_id(&identity.registrationId, 0, context()),
          "registration id");
    return identity;
}

IdentityKeys identityKeysOf(const QByteArray &serializedKeyPair) {
    ratchet_identity_key_pair *raw = nullptr;
    check(ratchet_identity_key_pair_deserialize(&raw, reinterpret_cast<const uint8_t *>(serializedKeyPair.constData()),
                                                size_t(serializedKeyPair.size()), context()),
          "identity");
    SignalRef<ratchet_identity_key_pair> pair(raw);
    IdentityKeys keys;
    // The public and private getters lend pointers into `pair` without adding a reference, so the
    // handle must outlive both serializations.
    keys.publicKey = serializePublicKey(ratchet_identity_key_pair_get_public(pair.get()));
    signal_buffer *priv = nullptr;
    check(ec_private_key_serialize(&priv, ratchet_identity_key_pair_get_private(pair.get())), "identity");
    SignalBuffer privBuffer(priv);
    keys.privateKey = bytesOf(privBuffer.get());
    return keys;
}

PreKey generatePreKey(quint32 id) {
    ec_key_pair *rawPair = nullptr;
    check(curve_generate_key_pair(context(), &rawPair), "prekey");
    SignalRef<ec_key_pair> pair(rawPair);
    session_pre_key *rawKey = nullptr;
    // The prekey takes its own reference to the key pair, so `pair` and `key` each release just
    // their own, and `pair` can still be read for the public key below.
    check(session_pre_key_create(&rawKey, id, pair.get()), "prekey");
    SignalRef<session_pre_key> key(rawKey);
    signal_buffer *serialized = nullptr;
    check(session_pre_key_serialize(&serialized, key.get()), "prekey");
    SignalBuffer buffer(serialized);
    return PreKey{id, bytesOf(buffer.get()), serializePublicKey(ec_key_pair_get_public(pair.get()))};
}

// Reads the id and public key back out of a stored record; the record itself is passed on byte for
// byte, not serialized again.
PreKey preKeyFromRecord(const QByteArray &record) {
    session_pre_key *raw = nullptr;
    check(session_pre_key_deserialize(&raw, reinterpret_cast<const uint8_t *>(record.constData()),
                                      size_t(record.size()), context()),
          "prekey");
    SignalRef<session_pre_key> key(raw);
    return PreKey{session_pre_key_get_id(key.get()), record,
                  serializePublicKey(ec_key_pair_get_public(session_pre_key_get_key_pair(key.get())))};
}

namespace {

// Shared by the generating and the reading path, so both describe a signed prekey alike. `key` is
// only borrowed; the signature is copied out of it, and the result stays valid after the key is
// released.
SignedPreKey describeSignedPreKey(const session_signed_pre_key *key, QByteArray record) {
    SignedPreKey out;
    out.id = session_signed_pre_key_get_id(key);
    out.record = std::move(record);
    out.publicKey = serializePublicKey(ec_key_pair_get_public(session_signed_pre_key_get_key_pair(key)));
    out.signature = QByteArray(reinterpret_cast<const char *>(session_signed_pre_key_get_signature(key)),
                               qsizetype(session_signed_pre_key_get_signature_len(key)));
    return out;
}

} // namespace

// Needs the whole identity pair because its private half signs the new public key; peers check
// that signature against the identity's public key. The id and timestamp become part of the
// record.
SignedPreKey generateSignedPreKey(const QByteArray &serializedIdentityKeyPair, quint32 id, quint64 timestampMs) {
    ratchet_identity_key_pair *rawPair = nullptr;
    check(ratchet_identity_key_pair_deserialize(
              &rawPair, reinterpret_cast<const uint8_t *>(serializedIdentityKeyPair.constData()),
              size_t(serializedIdentityKeyPair.size()), context()),
          "identity");
    SignalRef<ratchet_identity_key_pair> identity(rawPair);
    session_signed_pre_key *rawKey = nullptr;
    check(signal_protocol_key_helper_generate_signed_pre_key(&rawKey, identity.get(), id, timestampMs, context()),
          "signed prekey");
    SignalRef<session_signed_pre_key> key(rawKey);
    signal_buffer *serialized = nullptr;
    check(session_signed_pre_key_serialize(&serialized, key.get()), "signed prekey");
    SignalBuffer buffer(serialized);
    return describeSignedPreKey(key.get(), bytesOf(buffer.get()));
}

// The signature comes from the record and is not computed anew, so no identity key is needed here.
SignedPreKey signedPreKeyFromRecord(const QByteArray &record) {
    session_signed_pre_key *raw = nullptr;
    check(session_signed_pre_key_deserialize(&raw, reinterpret_cast<const uint8_t *>(record.constData()),
                                             size_t(record.size()), context()),
          "signed prekey");
    SignalRef<session_signed_pre_key> key(raw);
    return describeSignedPreKey(key.get(), record);
}

// Ids run from 1 to kPreKeyIdModulus inclusive and skip 0. With start 16777214, index 0 gives
// 16777213 % 16777214 + 1 = 16777214, and index 1 gives 0 + 1 = 1. The sum is 64-bit, so a start
// counter may grow past the modulus. start + index must be at least 1, since the subtraction is
// unsigned.
quint32 preKeyIdAt(quint64 start, quint32 index) { return quint32(((start + index - 1) % kPreKeyIdModulus) + 1); }

namespace {

SignalRef<session_record> parseRecord(const QByteArray &record) {
    session_record *raw = nullptr;
    check(session_record_deserialize(&raw, reinterpret_cast<const uint8_t *>(record.constData()), size_t(record.size()),
                                     context()),
          "session");
    return SignalRef<session_record>(raw);
}

} // namespace

// Answers false for a record that cannot be parsed instead of throwing, so a damaged session
// counts like a missing one. What decides is the sender chain of the current state; archived
// states are not looked at.
bool sessionRecordCanSend(const QByteArray &record) {
    if (record.isEmpty()) return false;
    try {
        SignalRef<session_record> parsed = parseRecord(record);
        session_state *state = session_record_get_state(parsed.get());
        return state && session_state_has_sender_chain(state);
    } catch (const SignalProtocolError &) {
        return false;
    }
}

// Archiving puts a fresh state without a sender chain in the current place, so
// sessionRecordCanSend gives false for the result, while the old state stays in the record for
// messages still under way. Unlike that check, this throws for a record that cannot be parsed.
QByteArray archiveSessionRecord(const QByteArray &record) {
    SignalRef<session_record> parsed = parseRecord(record);
    check(session_record_archive_current_state(parsed.get()), "session");
    signal_buffer *serialized = nullptr;
    check(session_record_serialize(&serialized, parsed.get()), "session");
    SignalBuffer buffer(serialized);
    return bytesOf(buffer.get());
}

} // namespace signal_protocol
