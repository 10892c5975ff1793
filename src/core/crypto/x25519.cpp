/*
 * Generates X25519 private keys, derives their public keys and computes the secret two parties
 * share, with OpenSSL doing the curve arithmetic. Keys come in as raw bytes, are wrapped in
 * OpenSSL objects for one call and are freed by unique_ptr deleters. Nothing is kept between
 * calls.
 */
#include "core/crypto/x25519.h"

#include "core/crypto/crypto_error.h"
#include "core/crypto/secure_random.h"
#include "core/exceptions/app_exceptions.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace {

struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

struct ContextFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_PKEY_CTX, ContextFree>;

void requireLength(const QByteArray &key) {
    if (key.size() != x25519::kKeyLength) throw ArgumentError(QStringLiteral("X25519 requires 32-byte keys"));
}

const unsigned char *bytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

Key privateKey(const QByteArray &raw) {
    requireLength(raw);
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(raw), size_t(raw.size())));
    if (!key) throw CryptoError("cannot read X25519 private key");
    return key;
}

} // namespace

namespace x25519 {

// Any 32 bytes will do as a private key, since X25519 fixes the required bits of the scalar when
// it is used. Random bytes therefore need no test or retry.
QByteArray generatePrivateKey() { return secureRandomBytes(kKeyLength); }

QByteArray publicKeyOf(const QByteArray &raw) {
    Key key = privateKey(raw);
    QByteArray out(kKeyLength, Qt::Uninitialized);
    size_t len = size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(out.data()), &len) != 1 ||
        len != size_t(kKeyLength))
        throw CryptoError("cannot compute X25519 public key");
    return out;
}

QByteArray sharedSecret(const QByteArray &ownPrivateKey, const QByteArray &peerPublicKey) {
    // Both lengths are checked before any agreement starts: the peer's here, our own inside
    // privateKey.
    requireLength(peerPublicKey);
    Key own = privateKey(ownPrivateKey);
    Key peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey), size_t(peerPublicKey.size())));
    if (!peer) throw CryptoError("cannot read X25519 public key");
    Context ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
    // The order matters: the context is set up for derivation before it accepts a peer key, and
    // the short-circuit stops at the first step that fails.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1)
        throw CryptoError("X25519 agreement failed");
    QByteArray secret(kKeyLength, Qt::Uninitialized);
    // Holds the buffer size on entry and the length written on return; anything but 32 is treated
    // as a failed agreement.
    size_t len = size_t(secret.size());
    if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char *>(secret.data()), &len) != 1 ||
        len != size_t(kKeyLength))
        throw CryptoError("X25519 agreement failed");
    // OpenSSL refuses an all-zero result already; the check stays in case a build does not.
    const QByteArray zeros(kKeyLength, '\0');
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the comparison does not
    // reveal through timing how the secret begins.
    if (CRYPTO_memcmp(secret.constData(), zeros.constData(), size_t(kKeyLength)) == 0)
        throw CryptoError("X25519 agreement gave no secret");
    return secret;
}

} // namespace x25519
