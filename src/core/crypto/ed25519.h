#pragma once

#include <QByteArray>

// Ed25519 signatures (RFC 8032) through OpenSSL. Keys are the raw 32-byte forms, the private
// key being the 32-byte seed; signatures are 64 bytes.
namespace ed25519 {
constexpr int kKeyLength = 32;
constexpr int kSignatureLength = 64;
// The public key of a seed. ArgumentError for a seed of another length.
QByteArray publicKeyOf(const QByteArray &seed);
// The signature of `message` under the seed. ArgumentError for a seed of another length.
QByteArray sign(const QByteArray &seed, const QByteArray &message);
// Whether `signature` is a valid signature of `message` under `publicKey`; false for keys or
// signatures of the wrong length.
bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
} // namespace ed25519
