/*
 * Signs and verifies messages with Ed25519 and derives public keys, using OpenSSL key objects
 * built from raw bytes on each call. No state is kept between calls, and unique_ptr deleters free
 * the OpenSSL objects on every exit, exceptions included. Signing and key derivation throw on
 * failure, whereas verification answers false.
 */
#include "core/crypto/ed25519.h"

#include "core/crypto/crypto_error.h"
#include "core/exceptions/app_exceptions.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct Ed25519KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Ed25519Key = std::unique_ptr<EVP_PKEY, Ed25519KeyFree>;

struct DigestFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

const unsigned char *ed25519Bytes(const QByteArray &b) {
    return reinterpret_cast<const unsigned char *>(b.constData());
}

// The length is checked first because the caller's mistake is reported as ArgumentError, and a
// refusal by OpenSSL as CryptoError.
Ed25519Key ed25519PrivateKey(const QByteArray &seed) {
    if (seed.size() != ed25519::kKeyLength) throw ArgumentError(QStringLiteral("Ed25519 requires a 32-byte seed"));
    Ed25519Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, ed25519Bytes(seed), size_t(seed.size())));
    if (!key) throw CryptoError("cannot read Ed25519 private key");
    return key;
}

} // namespace

namespace ed25519 {

QByteArray publicKeyOf(const QByteArray &seed) {
    const Ed25519Key key = ed25519PrivateKey(seed);
    QByteArray out(kKeyLength, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written, which is why
    // it is compared with 32 afterwards.
    size_t length = size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(out.data()), &length) != 1 ||
        length != size_t(kKeyLength))
        throw CryptoError("cannot derive Ed25519 public key");
    return out;
}

QByteArray sign(const QByteArray &seed, const QByteArray &message) {
    const Ed25519Key key = ed25519PrivateKey(seed);
    Digest ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // digest named here.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        throw CryptoError("cannot start Ed25519 signature");
    QByteArray out(kSignatureLength, '\0');
    size_t length = size_t(out.size());
    // Ed25519 needs the whole message in one call, so the one-shot function is used and not the
    // update and final pair.
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length, ed25519Bytes(message),
                       size_t(message.size())) != 1 ||
        length != size_t(kSignatureLength))
        throw CryptoError("Ed25519 signature failed");
    return out;
}

bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature) {
    if (publicKey.size() != kKeyLength || signature.size() != kSignatureLength) return false;
    const Ed25519Key key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, ed25519Bytes(publicKey), size_t(publicKey.size())));
    if (!key) return false;
    Digest ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // A mismatch gives 0 and other errors may give a negative value, so the result is compared
    // with 1 and both count as not verified.
    return EVP_DigestVerify(ctx.get(), ed25519Bytes(signature), size_t(signature.size()), ed25519Bytes(message),
                            size_t(message.size())) == 1;
}

} // namespace ed25519
