#pragma once

#include "core/async/async_mutex.h"
#include "core/storage/chunked_secret_store.h"
#include "features/chat/data/signal_protocol.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class PersistentSignalStore;

// What one protocol operation (a session build, an encipher, a decipher) may read and write,
// held in memory so the library's synchronous store callbacks can be answered at once. The
// store loads it before the library runs; the library's writes are kept aside here and reach
// the secure storage only through PersistentSignalStore::commit, after the operation
// succeeded. A failed operation therefore leaves every stored value as it was.
class SignalStoreView {
public:
    explicit SignalStoreView(QString peer);
    ~SignalStoreView();
    SignalStoreView(const SignalStoreView &) = delete;
    SignalStoreView &operator=(const SignalStoreView &) = delete;

    const QString &peer() const { return m_peer; }
    // The library's store over this view, and the peer's address (device 1).
    signal_protocol_store_context *storeContext() const { return m_context; }
    const signal_protocol_address *address() const { return &m_address; }

    // The session as it stands after the staged writes (empty: none).
    QByteArray currentSession() const { return stagedSession.value_or(session.value_or(QByteArray())); }
    std::optional<QByteArray> currentTrust() const { return stagedTrust ? stagedTrust : trust; }

    // Loaded.
    signal_protocol::IdentityKeys identity;
    quint32 registrationId = 0;
    std::optional<QByteArray> session;
    std::optional<QByteArray> trust;
    QHash<quint32, QByteArray> preKeys;
    QHash<quint32, QByteArray> signedPreKeys;

    // Staged by the library (or the service), committed on success.
    std::optional<QByteArray> stagedSession;
    std::optional<QByteArray> stagedTrust;
    QList<quint32> removedPreKeys;

    bool isPeer(const signal_protocol_address *address) const;

private:
    QString m_peer;
    QByteArray m_peerUtf8;
    signal_protocol_address m_address{};
    signal_protocol_store_context *m_context = nullptr;
};

// One user's Signal-protocol state in the operating system's secure storage: the identity key
// pair and registration id, one-time and signed prekeys, the session with each peer and each
// peer's identity key (trusted on first use). Keys begin with "sig_", the user hash and "_";
// records are stored as base64 of the library's serialized form, numbers as decimal text.
// Large values (session records grow past 27 KB) are split over several entries.
//
// Every storage access of one store goes through one ordered queue: writes reach the storage
// in the order they were made, and a read of a key with a write still queued sees that write.
// Sessions and peer identities are cached as bytes; writes update the cache first.
class PersistentSignalStore {
public:
    static constexpr int kDeviceId = 1;

    explicit PersistentSignalStore(QString userHash);

    const QString &userHash() const { return m_userHash; }
    // "sig_", the user hash, "_" and the suffix.
    QString keyFor(const QString &suffix) const;

    // Creates and stores an identity key pair and a registration id when no key pair is
    // stored; otherwise does nothing.
    QCoro::Task<void> ensureIdentity();
    // The serialized identity key pair; StateError when none is stored.
    QCoro::Task<QByteArray> getIdentityKeyPair();
    // The registration id; 0 when none is stored (not remembered, so a later ensureIdentity
    // is seen). FormatError for a stored value that is not a decimal number.
    QCoro::Task<quint32> getLocalRegistrationId();

    // Stores the peer's identity key as trusted; true when it is new or differs from the one
    // stored before. An empty key stores nothing and gives false.
    QCoro::Task<bool> saveIdentity(QString peer, QByteArray identityKey);
    QCoro::Task<std::optional<QByteArray>> getIdentity(QString peer);
    // True for an unknown peer (trust on first use), else whether the key equals the stored one.
    QCoro::Task<bool> isTrustedIdentity(QString peer, QByteArray identityKey);

    // The serialized session record with the peer; empty when none is stored.
    QCoro::Task<QByteArray> loadSession(QString peer);
    QCoro::Task<void> storeSession(QString peer, QByteArray record);
    // Whether a session that can send is stored (an archived-only record is not one).
    QCoro::Task<bool> containsSession(QString peer);

    // Stores a one-time prekey; a stored prekey is never replaced (StateError).
    QCoro::Task<void> storePreKey(quint32 id, QByteArray record);
    // SignalProtocolError (SG_ERR_INVALID_KEY_ID, "no prekey <id>") when absent.
    QCoro::Task<QByteArray> loadPreKey(quint32 id);
    QCoro::Task<std::optional<QByteArray>> findPreKey(quint32 id);
    QCoro::Task<void> removePreKey(quint32 id);
    QCoro::Task<void> storeSignedPreKey(quint32 id, QByteArray record);
    // SignalProtocolError (SG_ERR_INVALID_KEY_ID, "no signed prekey <id>") when absent.
    QCoro::Task<QByteArray> loadSignedPreKey(quint32 id);
    QCoro::Task<std::optional<QByteArray>> findSignedPreKey(quint32 id);

    // Further values under the user's prefix (the service's counters).
    QCoro::Task<std::optional<QString>> readValue(QString suffix);
    QCoro::Task<void> writeValue(QString suffix, QString value);
    QCoro::Task<void> removeValue(QString suffix);

    // Loads what one operation with the peer needs: the identity, the session and trust of
    // the peer, and the named prekeys and signed prekeys that are stored.
    QCoro::Task<std::unique_ptr<SignalStoreView>> openView(QString peer, QList<quint32> preKeyIds = {},
                                                           QList<quint32> signedPreKeyIds = {});
    // Writes what the view staged, in order: the session, the peer's identity, the removed
    // prekeys.
    QCoro::Task<void> commit(const SignalStoreView &view);
    // Takes what the view staged into memory only: every read sees it at once, the secure
    // storage at the next writeHeld() (or when a later write replaces it). A run of deciphers
    // thus writes its session once, and only after the caller kept the texts it read.
    QCoro::Task<void> hold(const SignalStoreView &view);
    // Writes what hold() kept: each held session and peer identity as it stands now, then the
    // removed prekeys. Every value is tried; the first failure is thrown at the end.
    QCoro::Task<void> writeHeld();
    bool hasHeld() const;

    // Removes every value of the store: each peer's session and trust, the prekeys below
    // `preKeyEnd` and signed prekeys below `signedPreKeyEnd` (the ids handed out so far), the
    // identity, and the list of peers; forgets the caches.
    QCoro::Task<void> removeAll(quint64 preKeyEnd, quint64 signedPreKeyEnd);

    // Forgets everything held in memory (the next reads go to the secure storage).
    void forgetCaches();

private:
    QString peerKey(const char *kind, const QString &peer) const;
    QString recordKey(const char *word, quint32 id) const;
    QCoro::Task<void> storeRecord(const char *word, const char *existsCode, quint32 id, QByteArray record);
    QCoro::Task<QByteArray> loadRecord(const char *word, const char *missingText, quint32 id);
    QCoro::Task<std::optional<QString>> get(QString key);
    QCoro::Task<void> put(QString key, std::optional<QString> value);
    QCoro::Task<std::optional<QByteArray>> getBytes(QString key);
    QCoro::Task<void> notePeer(QString peer);
    // Writes the cached value of each peer in `held` under the kind's key, emptying `held`;
    // keeps the first failure in `failure` unless one is there.
    QCoro::Task<void> writeHeldPeers(const char *kind, QSet<QString> *held, const QHash<QString, QByteArray> *cache,
                                     std::exception_ptr *failure);
    QCoro::Task<QStringList> peers();

    struct Pending {
        quint64 sequence = 0;
        std::optional<QString> value;
    };

    QString m_userHash;
    ChunkedSecretStore m_storage;
    AsyncMutex m_io;
    QHash<QString, Pending> m_pending;
    quint64 m_sequence = 0;

    std::optional<QByteArray> m_identityKeyPair;
    std::optional<signal_protocol::IdentityKeys> m_identityKeys;
    std::optional<quint32> m_registrationId;
    QHash<QString, QByteArray> m_sessions;   // peer + ".1" -> serialized record
    QHash<QString, QByteArray> m_identities; // peer + ".1" -> serialized public identity key
    std::optional<QStringList> m_peers;

    // Kept by hold() until writeHeld(): the peers whose session or identity differs from the
    // stored one, and the storage keys of removed prekeys (read as absent meanwhile).
    QSet<QString> m_heldSessions;
    QSet<QString> m_heldIdentities;
    QStringList m_heldRemovals;
};
