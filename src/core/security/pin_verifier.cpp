/*
 * Turns a PIN into a salted key record, reads such a record back and checks entries against it. A
 * new verifier goes through toStored into storage; later parse rebuilds it, and matches derives a
 * key from the entry with the stored salt and compares the two.
 */
#include "core/security/pin_verifier.h"

#include "core/crypto/aes_gcm_cipher.h"
#include "core/crypto/secure_random.h"

#include <QStringList>

#include <openssl/crypto.h>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltLength = 16;

} // namespace

PinVerifier PinVerifier::create(const QString &pin) {
    PinVerifier verifier;
    verifier.length = int(pin.size());
    // Recorded only: the derivation call takes no round count, which is why parse insists on this
    // same number.
    verifier.rounds = AesGcmCipher::kPinIterations;
    verifier.salt = secureRandomBytes(kSaltLength);
    verifier.key = AesGcmCipher::deriveKeyFromPinNow(pin, verifier.salt);
    return verifier;
}

std::optional<PinVerifier> PinVerifier::parse(const QString &stored) {
    const QStringList parts = stored.trimmed().split(u'$');
    // The base64 alphabet has no dollar sign, so a well-formed record splits into exactly five
    // parts.
    if (parts.size() != 5 || parts.at(0) != kScheme) return std::nullopt;
    PinVerifier verifier;
    bool roundsOk = false;
    bool lengthOk = false;
    verifier.rounds = parts.at(1).toInt(&roundsOk);
    verifier.length = parts.at(2).toInt(&lengthOk);
    // Keys are derived with the one round count this build uses.
    if (!roundsOk || !lengthOk || verifier.rounds != AesGcmCipher::kPinIterations) return std::nullopt;
    // Without the abort option Qt skips invalid characters, and a damaged record could decode to
    // other bytes.
    const auto salt = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts.at(4).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.size() < kSaltLength || key.decoded.size() != AesGcmCipher::kKeyLength)
        return std::nullopt;
    verifier.salt = salt.decoded;
    verifier.key = key.decoded;
    return verifier;
}

QString PinVerifier::toStored() const {
    return QStringList{kScheme, QString::number(rounds), QString::number(length), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(key.toBase64())}
        .join(u'$');
}

bool PinVerifier::matches(const QString &pin) const {
    QByteArray derived = AesGcmCipher::deriveKeyFromPinNow(pin, salt);
    // The sizes are compared first because CRYPTO_memcmp reads key.size() bytes from both buffers.
    const bool same =
        derived.size() == key.size() && CRYPTO_memcmp(derived.constData(), key.constData(), key.size()) == 0;
    derived.fill('\0');
    return same;
}
