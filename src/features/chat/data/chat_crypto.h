#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The user's X25519 key pair of the older chat scheme.
struct ChatKeyPair {
    QByteArray privateKey; // 32 bytes, the stored seed
    QByteArray publicKey;  // 32 bytes
};

// The older end-to-end scheme of the chat, kept beside the Signal protocol: one X25519 key
// pair per user (its private key in the secure storage under "chat_x25519_seed_v2_" and the
// user hash, its public key published on the server), and AES-256-GCM under the raw X25519
// secret of two users. An "ENC:" body is "ENC:" and base64 of nonce (12), cipher text and
// tag (16); no associated data.
class ChatCrypto {
public:
    static QString seedKey(const QString &userHash);

    // The cached pair when it is the user's; else the stored seed's pair; else a new pair
    // whose seed is stored first. Fails when the secure storage fails or the stored seed is
    // not base64 of 32 bytes. Concurrent calls never create two pairs.
    static QCoro::Task<ChatKeyPair> getOrCreateKeyPair(QString userHash);
    static QCoro::Task<QString> getPublicKeyBase64(QString userHash);
    // The conversation key with a peer: X25519 of the user's private key and the peer's
    // public key (base64 of 32 bytes), used as it is. Fails for a key that is not base64 of
    // 32 bytes, and for a key that gives no secret (an all-zero key among them).
    static QCoro::Task<QByteArray> deriveSharedSecret(QString userHash, QString peerPublicKeyBase64);

    // A fresh random nonce every call. ArgumentError for a key that is not 32 bytes.
    static QString encrypt(const QString &text, const QByteArray &key);
    // The text of an "ENC:" body, or none when it is not one or does not open under the key.
    static std::optional<QString> tryDecrypt(const QString &body, const QByteArray &key);
    static bool isEncrypted(const QString &text) { return text.startsWith(QLatin1String("ENC:")); }

    // Deletes the user's stored seed and forgets the cached pair when it is the user's.
    static QCoro::Task<void> removeKeyPair(QString userHash);
    // Forgets the cached pair (a new process start).
    static void forgetCachedKeyPair();
};
