#pragma once

#include "core/exceptions/app_exceptions.h"

#include <QByteArray>
#include <QString>

#include <signal_protocol.h>

#include <memory>

// The Signal protocol library (libsignal-protocol-c) as this application uses it: one
// process-wide library context whose cryptography is OpenSSL 3, owning handles for the
// library's objects, and the few key operations the chat needs.

// A refusal of the protocol library, with its error code (SG_ERR_...).
class SignalProtocolError : public TessaroException {
public:
    SignalProtocolError(int code, QString message);
    int code() const { return m_code; }

private:
    int m_code;
};

// A peer's identity key is not the one this device trusts for that peer: the peer has
// re-installed, or somebody stands in between. The stored trust stays until the user
// accepts the new key.
class SignalIdentityChangedError : public SignalProtocolError {
public:
    explicit SignalIdentityChangedError(QString peer);
    const QString &peer() const { return m_peer; }

private:
    QString m_peer;
};

template<typename T>
struct SignalUnref {
    void operator()(T *object) const {
        if (object) signal_type_unref(reinterpret_cast<signal_type_base *>(object));
    }
};
// An owning handle of one reference to a library object.
template<typename T>
using SignalRef = std::unique_ptr<T, SignalUnref<T>>;

struct SignalBufferFree {
    void operator()(signal_buffer *buffer) const { signal_buffer_bzero_free(buffer); }
};
using SignalBuffer = std::unique_ptr<signal_buffer, SignalBufferFree>;

namespace signal_protocol {

// The message types of a "SIG:" body.
constexpr int kPreKeyMessageType = 3;
constexpr int kOrdinaryMessageType = 2;
// Prekey ids wrap below this value (the library's medium maximum).
constexpr quint32 kPreKeyIdModulus = 16777214;

// The process-wide library context.
signal_context *context();
// Throws SignalProtocolError when a library call failed (result below 0).
void check(int result, const char *what);

QByteArray bytesOf(const signal_buffer *buffer);
signal_buffer *newBuffer(const QByteArray &bytes);

// The 33-byte serialized form of a public key (type byte 5 and the Curve25519 key).
QByteArray serializePublicKey(const ec_public_key *key);
// Throws SignalProtocolError (SG_ERR_INVALID_KEY) for bytes that are not a public key.
SignalRef<ec_public_key> decodePublicKey(const QByteArray &bytes);

// A new identity: the serialized identity key pair, and a registration id.
struct NewIdentity {
    QByteArray keyPair;
    quint32 registrationId = 0;
};
NewIdentity generateIdentity();

// The halves of a serialized identity key pair, as the library's store hands them out.
struct IdentityKeys {
    QByteArray publicKey;  // 33 bytes
    QByteArray privateKey; // 32 bytes
};
IdentityKeys identityKeysOf(const QByteArray &serializedKeyPair);

// A prekey record with what the server is told of it.
struct PreKey {
    quint32 id = 0;
    QByteArray record;
    QByteArray publicKey;
};
PreKey generatePreKey(quint32 id);
PreKey preKeyFromRecord(const QByteArray &record);

struct SignedPreKey {
    quint32 id = 0;
    QByteArray record;
    QByteArray publicKey;
    QByteArray signature;
};
SignedPreKey generateSignedPreKey(const QByteArray &serializedIdentityKeyPair, quint32 id, quint64 timestampMs);
SignedPreKey signedPreKeyFromRecord(const QByteArray &record);

// The id of a prekey batch's i-th key that starts at `start`: wrapped as the library wraps.
quint32 preKeyIdAt(quint64 start, quint32 index);

// Whether a serialized session record holds a session that can send (not empty, not only
// archived states).
bool sessionRecordCanSend(const QByteArray &record);
// The record with its current state moved among the previous states.
QByteArray archiveSessionRecord(const QByteArray &record);

} // namespace signal_protocol
