#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the secure storage keeps of the app lock's PIN: never the PIN itself, but a salted
// PBKDF2-HMAC-SHA256 key of it (random 16-byte salt, 100,000 rounds) and, beside it, the
// PIN's length (the lock screen shows that many dots).
//
// Stored form: "pbkdf2-sha256$<rounds>$<length>$<salt, base64>$<key, base64>".
struct PinVerifier {
    int length = 0;
    int rounds = 0;
    QByteArray salt;
    QByteArray key;

    // A verifier of `pin` (ASCII digits) with a fresh salt. Throws CryptoError.
    static PinVerifier create(const QString &pin);
    // The stored form read back; none when it is not one this build writes.
    static std::optional<PinVerifier> parse(const QString &stored);
    QString toStored() const;

    // Whether `pin` derives the same key; compared in constant time.
    bool matches(const QString &pin) const;
};
