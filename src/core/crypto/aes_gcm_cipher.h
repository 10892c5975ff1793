#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

// One sealed message: AES-256-GCM cipher text with its 12-byte nonce and 16-byte tag.
struct AesGcmResult {
    static constexpr int kNonceLength = 12;
    static constexpr int kMacLength = 16;

    QByteArray cipherText;
    QByteArray nonce;
    QByteArray mac;

    // The one stored and transmitted form: nonce (12) | tag (16) | cipher text.
    QByteArray toWireFormat() const;
    // Splits the wire form; throws ArgumentError("Data too short for AES-GCM wire
    // format") for fewer than 28 bytes.
    static AesGcmResult fromWireFormat(const QByteArray &bytes);
};

// AES-256-GCM with a fresh random nonce per message and no associated data, and the PIN
// key derivation (PBKDF2-HMAC-SHA256, 100,000 rounds, 32 bytes).
// A key of any length other than 32 bytes is refused with ArgumentError
// ("AES-256 requires 32-byte key"); a tag that does not match throws CryptoError.
class AesGcmCipher {
public:
    static constexpr int kKeyLength = 32;
    static constexpr int kPinIterations = 100000;

    static QCoro::Task<AesGcmResult> encrypt(QByteArray plain, QByteArray key);
    static QCoro::Task<QByteArray> decrypt(AesGcmResult result, QByteArray key);
    static QCoro::Task<QByteArray> deriveKeyFromPin(QString pin, QByteArray salt);

    // The same operations for callers that cannot wait.
    static AesGcmResult encryptNow(const QByteArray &plain, const QByteArray &key);
    static QByteArray decryptNow(const AesGcmResult &result, const QByteArray &key);
    static QByteArray deriveKeyFromPinNow(const QString &pin, const QByteArray &salt);
};
