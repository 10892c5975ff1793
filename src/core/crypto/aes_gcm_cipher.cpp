/*
 * Encrypts and decrypts byte strings with AES-256-GCM through OpenSSL's EVP interface, and turns a
 * PIN into a key with PBKDF2. The Now functions do the work, and the coroutine forms wrap them
 * with arguments held by value. A message sealed by encryptNow travels as nonce, tag and cipher
 * text; fromWireFormat cuts it apart again before decryptNow checks and opens it. Wrong argument
 * sizes are reported as ArgumentError before OpenSSL is called, and library failures as
 * CryptoError.
 */
#include "core/crypto/aes_gcm_cipher.h"

#include "core/crypto/crypto_error.h"
#include "core/crypto/secure_random.h"
#include "core/exceptions/app_exceptions.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

void requireKey(const QByteArray &key) {
    if (key.size() != AesGcmCipher::kKeyLength) throw ArgumentError(QStringLiteral("AES-256 requires 32-byte key"));
}

// OpenSSL reports success as exactly 1 and failure as 0 or a negative number, so a plain truth
// test would take a negative result for success.
void check(int rc, const char *what) {
    if (rc != 1) throw CryptoError(what);
}

const unsigned char *aesGcmBytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

// The non-const data() detaches a shared QByteArray first, so OpenSSL writes into this array's own
// buffer and never into a copy that shares it.
unsigned char *aesGcmBytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }

CipherContext newContext() {
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw CryptoError("cannot create cipher context");
    return ctx;
}

} // namespace

QByteArray AesGcmResult::toWireFormat() const {
    QByteArray out;
    out.reserve(nonce.size() + mac.size() + cipherText.size());
    out.append(nonce).append(mac).append(cipherText);
    return out;
}

AesGcmResult AesGcmResult::fromWireFormat(const QByteArray &data) {
    // Exactly 28 bytes is accepted: it is a nonce and a tag around an empty message. With 40
    // bytes, the nonce is bytes 0 to 11, the tag 12 to 27 and the cipher text 28 to 39.
    if (data.size() < kNonceLength + kMacLength)
        throw ArgumentError(QStringLiteral("Data too short for AES-GCM wire format"));
    AesGcmResult r;
    r.nonce = data.left(kNonceLength);
    r.mac = data.mid(kNonceLength, kMacLength);
    r.cipherText = data.mid(kNonceLength + kMacLength);
    return r;
}

AesGcmResult AesGcmCipher::encryptNow(const QByteArray &plain, const QByteArray &key) {
    requireKey(key);
    AesGcmResult r;
    // GCM loses both secrecy and authentication when a nonce repeats under one key, so the nonce
    // is drawn here and callers cannot supply one.
    r.nonce = secureRandomBytes(AesGcmResult::kNonceLength);
    r.cipherText = QByteArray(plain.size(), Qt::Uninitialized);
    r.mac = QByteArray(AesGcmResult::kMacLength, Qt::Uninitialized);

    auto ctx = newContext();
    // The first init picks the cipher alone. The key and nonce follow in a second init, after the
    // nonce length is set, because that length decides how many nonce bytes are read.
    check(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr), "cipher init failed");
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, AesGcmResult::kNonceLength, nullptr),
          "nonce length rejected");
    check(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, aesGcmBytes(key), aesGcmBytes(r.nonce)), "key setup failed");
    int written = 0;
    // An empty message skips the update step; the final call still produces a tag, so it is
    // authenticated like a longer one.
    if (!plain.isEmpty()) {
        check(EVP_EncryptUpdate(ctx.get(), aesGcmBytes(r.cipherText), &written, aesGcmBytes(plain), int(plain.size())),
              "encryption failed");
    }
    int tail = 0;
    // GCM adds no padding, so tail stays 0 and the cipher text is as long as the plain text. This
    // call also completes the tag, which cannot be read before it.
    check(EVP_EncryptFinal_ex(ctx.get(), aesGcmBytes(r.cipherText) + written, &tail), "encryption failed");
    if (written + tail != plain.size()) throw CryptoError("unexpected cipher text length");
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, AesGcmResult::kMacLength, aesGcmBytes(r.mac)),
          "cannot read authentication tag");
    return r;
}

QByteArray AesGcmCipher::decryptNow(const AesGcmResult &result, const QByteArray &key) {
    requireKey(key);
    if (result.nonce.size() != AesGcmResult::kNonceLength)
        throw ArgumentError(QStringLiteral("AES-GCM nonce must be 12 bytes"));
    if (result.mac.size() != AesGcmResult::kMacLength)
        throw ArgumentError(QStringLiteral("AES-GCM tag must be 16 bytes"));

    QByteArray plain(result.cipherText.size(), Qt::Uninitialized);
    QByteArray tag = result.mac; // OpenSSL takes a non-const pointer

    auto ctx = newContext();
    check(EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr), "cipher init failed");
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, AesGcmResult::kNonceLength, nullptr),
          "nonce length rejected");
    check(EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, aesGcmBytes(key), aesGcmBytes(result.nonce)),
          "key setup failed");
    int written = 0;
    if (!result.cipherText.isEmpty()) {
        check(EVP_DecryptUpdate(ctx.get(), aesGcmBytes(plain), &written, aesGcmBytes(result.cipherText),
                                int(result.cipherText.size())),
              "decryption failed");
    }
    // The expected tag has to be in place before the final call, which does the comparison.
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, AesGcmResult::kMacLength, aesGcmBytes(tag)),
          "cannot set authentication tag");
    int tail = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), aesGcmBytes(plain) + written, &tail) != 1) {
        // The update step has already written plain text that was not yet authenticated. It is
        // overwritten before the throw, and the caller gets no part of it.
        plain.fill('\0');
        throw CryptoError("AES-GCM authentication failed");
    }
    plain.truncate(written + tail);
    return plain;
}

QByteArray AesGcmCipher::deriveKeyFromPinNow(const QString &pin, const QByteArray &salt) {
    // The password is the PIN's UTF-16 code units, one byte each (ASCII codes for digits).
    QByteArray password(pin.size(), Qt::Uninitialized);
    // Just the low byte of each code unit is kept: '1' (U+0031) gives 0x31, while U+06F1 gives
    // 0xF1. Changing this mapping would change the derived keys, and data sealed under the old
    // ones would no longer open.
    for (qsizetype i = 0; i < pin.size(); ++i) password[i] = char(pin.at(i).unicode() & 0xFF);

    QByteArray out(kKeyLength, Qt::Uninitialized);
    const int rc = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), aesGcmBytes(salt), int(salt.size()),
                                     kPinIterations, EVP_sha256(), kKeyLength, aesGcmBytes(out));
    // Cleared before the result is examined, so the copy is overwritten on failure as well.
    password.fill('\0');
    if (rc != 1) throw CryptoError("PIN key derivation failed");
    return out;
}

QCoro::Task<AesGcmResult> AesGcmCipher::encrypt(QByteArray plain, QByteArray key) { co_return encryptNow(plain, key); }

QCoro::Task<QByteArray> AesGcmCipher::decrypt(AesGcmResult result, QByteArray key) {
    co_return decryptNow(result, key);
}

QCoro::Task<QByteArray> AesGcmCipher::deriveKeyFromPin(QString pin, QByteArray salt) {
    co_return deriveKeyFromPinNow(pin, salt);
}
