#pragma once

#include <QByteArray>

// X25519 key agreement (RFC 7748) through OpenSSL. Keys are the raw 32-byte forms.
namespace x25519 {

constexpr int kKeyLength = 32;

// A new private key from the secure random generator.
QByteArray generatePrivateKey();
// The public key of a private key. ArgumentError for a key of another length.
QByteArray publicKeyOf(const QByteArray &privateKey);
// The shared secret of one side's private key and the other's public key. ArgumentError for
// keys of another length; CryptoError when the agreement fails, as it does for a public key of
// small order (an all-zero key among them), whose secret would be all zeros.
QByteArray sharedSecret(const QByteArray &privateKey, const QByteArray &peerPublicKey);

} // namespace x25519
