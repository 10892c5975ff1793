#pragma once

#include "core/async/async_mutex.h"
#include "core/async/shared_result.h"
#include "features/chat/data/persistent_signal_store.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ChatApi;

// What deciphering a "SIG:" body gave.
struct SignalDecryptResult {
    enum class Outcome {
        deciphered,
        failed,          // not a Signal body, or it could not be deciphered
        identityChanged, // the peer writes with an identity key this device does not trust
    };
    Outcome outcome = Outcome::failed;
    QString text; // the plain text when deciphered

    bool isDeciphered() const { return outcome == Outcome::deciphered; }
    // The text, or none unless deciphered.
    std::optional<QString> textOrNone() const { return isDeciphered() ? std::optional<QString>(text) : std::nullopt; }
};

// End-to-end encipherment of one user's chat messages with the Signal protocol: the user's
// identity and published prekeys, sessions built from peers' published bundles, and "SIG:"
// bodies ("SIG:" and base64 of the message type byte, 3 for a prekey message and 2 for an
// ordinary one, followed by the serialized message).
//
// One service (and one store) exists per user hash for the life of the process. The user's
// protocol operations run one at a time, each loading what it needs, running the library and
// storing the result as one step, so a send and an arriving message never work on the same
// session at once. A failed operation stores nothing.
class SignalService : public std::enable_shared_from_this<SignalService> {
public:
    static constexpr int kPreKeyBatchSize = 100;
    static constexpr int kPreKeyRefillAt = 9; // a new batch when the server holds this many or fewer
    static constexpr qint64 kPreKeyCheckIntervalMs = 10 * 60 * 1000;
    // A send looks at the peer's published keys again once this long has passed since the
    // last look: a peer who started over is noticed before the next text after a pause goes.
    // Every bundle the server hands out takes one of the peer's one-time prekeys (the service
    // offers no look at the identity alone); his own application tops them up.
    static constexpr qint64 kIdentityLookIntervalMs = 5 * 60 * 1000;

    // The process-wide service of the user (the signed-in user's normalised hash).
    static std::shared_ptr<SignalService> forUser(const QString &userHash);
    // Forgets every service and the last prekey check, as a new process start would.
    static void forgetAllInstances();

    const QString &userHash() const { return m_userHash; }
    PersistentSignalStore &store() { return m_store; }
    bool isInitialized() const { return m_initialized; }

    // Makes sure an identity exists (creating one on first use).
    QCoro::Task<void> init();
    // Publishes prekeys when none were published yet, or when the server holds 9 or fewer
    // (asked at most every 10 minutes for the whole process). Runs once at a time per user:
    // a call during a run waits for that run. Prekey ids are reserved before the keys are
    // made, so a retry after a lost answer never replaces a key a peer may already use.
    QCoro::Task<void> publishIfNeeded(std::shared_ptr<ChatApi> api);
    // When publishedIdentityChanged asks the server: always (a room opens), or only when the
    // last look at the peer's keys in this process is kIdentityLookIntervalMs old (before a
    // send).
    enum class Look { now, afterPause };
    // Whether the identity the peer publishes differs from the one trusted for him (he started
    // over with new keys): then it is reported like a changed identity in a message, and
    // acceptPeerIdentity takes it. False without a trusted identity or published keys. A
    // session built from his bundle counts as a look; a look that failed does not. Calls while
    // a look is on its way share it. Throws what the request throws.
    QCoro::Task<bool> publishedIdentityChanged(std::shared_ptr<ChatApi> api, QString peerHash, Look when);
    // Whether a session with the peer exists, building one from the peer's published bundle
    // when not (a look at his keys, as above). False when the peer has published no keys.
    // Throws SignalIdentityChangedError when the bundle's identity is not the trusted one, and
    // other failures as they come.
    QCoro::Task<bool> ensureSession(std::shared_ptr<ChatApi> api, QString peerHash);
    // The "SIG:" body of the text for the peer. Throws SignalProtocolError without a session.
    QCoro::Task<QString> encrypt(QString peerHash, QString text);
    // How a decipher stores what it changed: at once, or held in memory (every later
    // operation sees it) until writeHeld().
    enum class Writes { now, held };
    // Deciphers a "SIG:" body from the peer. Never throws. A caller reading a run of messages
    // holds the writes, keeps the texts, then calls writeHeld(): the session is stored once
    // for the run, and never ahead of the texts it can no longer decipher.
    QCoro::Task<SignalDecryptResult> tryDecrypt(QString peerHash, QString body, Writes writes = Writes::now);
    // Stores what held deciphers changed (a later operation's write may have stored it
    // already). Never throws: what fails to be written stays in memory for this process.
    QCoro::Task<void> writeHeld();
    // Accepts the identity key the peer was last seen with (after an "identity changed"):
    // the key becomes the trusted one and the session built on the old key is archived, so
    // the next message or ensureSession starts afresh. False when no changed key was seen.
    QCoro::Task<bool> acceptPeerIdentity(QString peerHash);
    bool hasChangedIdentity(const QString &peerHash) const { return m_changedIdentities.contains(peerHash); }

    // Removes every stored value of the user's Signal state (the store's keys and the
    // counters) and forgets it in memory.
    QCoro::Task<void> removeStoredState();

    static bool isSignalMessage(const QString &text) { return text.startsWith(QLatin1String("SIG:")); }

private:
    explicit SignalService(QString userHash);

    struct Batch;
    QCoro::Task<void> publishNow(std::shared_ptr<ChatApi> api);
    QCoro::Task<void> generateAndUpload(std::shared_ptr<ChatApi> api);
    QCoro::Task<Batch> reserveAndGenerate();
    QCoro::Task<quint64> nextCounter(QString suffix);
    QCoro::Task<SignalDecryptResult> decryptLocked(QString peerHash, QByteArray message, Writes writes);
    // Keeps the service alive while the look runs (its callers share it and may go away).
    static QCoro::Task<bool> lookAtPublishedIdentity(std::shared_ptr<SignalService> self, std::shared_ptr<ChatApi> api,
                                                     QString peerHash);
    void noteLook(const QString &peerHash);

    QString m_userHash;
    PersistentSignalStore m_store;
    bool m_initialized = false;
    AsyncMutex m_operations;
    SharedResult<void> m_publishing;
    QHash<QString, QByteArray> m_changedIdentities; // peer -> the identity key last refused
    QHash<QString, qint64> m_looks;                 // peer -> when his keys were last looked at (ms since the epoch)
    QHash<QString, std::shared_ptr<SharedResult<bool>>> m_looking;
};
