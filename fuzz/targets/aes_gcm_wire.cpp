// The sealed wire form (nonce | tag | cipher text) as read back from storage and files.

#include "../support/fuzz_target.h"

#include "core/crypto/aes_gcm_cipher.h"
#include "core/crypto/crypto_error.h"
#include "core/exceptions/app_exceptions.h"

TESSARO_FUZZ_TARGET(aes_gcm_wire) {
    static const QByteArray key(AesGcmCipher::kKeyLength, '\x5a');

    // Foreign bytes: too short, or a tag that does not match; never a crash or a plain text.
    try {
        const AesGcmResult sealed = AesGcmResult::fromWireFormat(data);
        FUZZ_ASSERT(sealed.nonce.size() == AesGcmResult::kNonceLength);
        FUZZ_ASSERT(sealed.mac.size() == AesGcmResult::kMacLength);
        FUZZ_ASSERT(sealed.toWireFormat() == data);
        AesGcmCipher::decryptNow(sealed, key);
    } catch (const ArgumentError &) {
        FUZZ_ASSERT(data.size() < AesGcmResult::kNonceLength + AesGcmResult::kMacLength);
    } catch (const CryptoError &) {
    }

    // The input as a plain text: sealed and opened again it comes back whole, and one
    // changed byte of its wire form is refused.
    const QByteArray wire = AesGcmCipher::encryptNow(data, key).toWireFormat();
    FUZZ_ASSERT(wire.size() == data.size() + AesGcmResult::kNonceLength + AesGcmResult::kMacLength);
    FUZZ_ASSERT(AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(wire), key) == data);
    QByteArray damaged = wire;
    const qsizetype at = data.isEmpty() ? 0 : qsizetype(quint8(data.at(0))) % damaged.size();
    damaged[at] = char(damaged.at(at) ^ 0x01);
    bool refused = false;
    try {
        AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(damaged), key);
    } catch (const CryptoError &) {
        refused = true;
    }
    FUZZ_ASSERT(refused);
}
