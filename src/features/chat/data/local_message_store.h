#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class KeyValueBox;

// The plain text of chat messages by message id, kept on the device: a sender cannot
// decipher his own "SIG:" bodies, and a received Signal message deciphers only once.
// Entry keys are the user's hash, the room id and the message id, joined by ":".
//
// The text of an own post whose message is not known yet (its answer not there, or lost) is
// kept under the exact body posted instead, until that message is seen: a message the server
// takes late then reads as written, whatever became of the post's row or the process.
class LocalMessageStore {
public:
    explicit LocalMessageStore(QString userHash) : m_userHash(std::move(userHash)) {}
    virtual ~LocalMessageStore() = default;

    static QString keyFor(const QString &userHash, qint64 roomId, qint64 messageId);
    static QString roomPrefix(const QString &userHash, qint64 roomId);
    // The key of the text posted in the room as `body`: the room's prefix, "posted:" and the
    // body's SHA-256 in hex (never a message id, so loadRoom passes it over).
    static QString postedKeyFor(const QString &userHash, qint64 roomId, const QString &body);

    const QString &userHash() const { return m_userHash; }

    // Stores the text (a later put with the same ids replaces it).
    virtual QCoro::Task<void> put(qint64 roomId, qint64 messageId, QString text) = 0;
    // Stores several texts of a room at once.
    virtual QCoro::Task<void> putMany(qint64 roomId, QHash<qint64, QString> texts);
    // Every text of the user in the room, by message id.
    virtual QCoro::Task<QHash<qint64, QString>> loadRoom(qint64 roomId) = 0;

    // Keeps the text of a post by the body posted.
    virtual QCoro::Task<void> keepPosted(qint64 roomId, QString body, QString text) = 0;
    // The text kept for a body posted in the room, if any.
    virtual QCoro::Task<std::optional<QString>> postedText(qint64 roomId, QString body) = 0;
    // The post's message is known: its text is stored under the message id and the text kept
    // for the body goes, in one write.
    virtual QCoro::Task<void> settlePosted(qint64 roomId, qint64 messageId, QString body, QString text) = 0;
    // The server holds no message of the body: the text kept for it goes.
    virtual QCoro::Task<void> forgetPosted(qint64 roomId, QString body) = 0;

protected:
    // The entries of `values` under the room's prefix whose rest is a decimal message id.
    static QHash<qint64, QString> roomEntries(const QString &prefix, const QStringList &keys,
                                              const std::function<std::optional<QString>(const QString &)> &value);

private:
    QString m_userHash;
};

// The texts in the enciphered key-value box "chat_local_messages", shared by every user and
// room of the process, whose 32-byte key lives in the secure storage under
// "chat_local_box_key_v1". Nothing is ever removed but by removeUserEntries.
class HiveLocalMessageStore final : public LocalMessageStore {
public:
    static inline const QString kBoxName = QStringLiteral("chat_local_messages");
    static inline const QString kBoxKeyName = QStringLiteral("chat_local_box_key_v1");

    // A store for the user over the box, opening the box first when needed. A missing box
    // key, or one of another length than 32 bytes, is replaced by a new random key (what the
    // old one sealed cannot be read any more). Any other failure (the secure storage cannot
    // be read, the stored key is not base64) fails the open and leaves the key alone.
    static QCoro::Task<std::shared_ptr<HiveLocalMessageStore>> open(QString userHash);
    // Removes every entry of the user; nothing happens when no box key was ever made.
    static QCoro::Task<void> removeUserEntries(QString userHash);

    HiveLocalMessageStore(QString userHash, std::shared_ptr<KeyValueBox> box);

    QCoro::Task<void> put(qint64 roomId, qint64 messageId, QString text) override;
    // One write of the box for all of them.
    QCoro::Task<void> putMany(qint64 roomId, QHash<qint64, QString> texts) override;
    // Reads only the room's entries: the box's keys are indexed by room once per process.
    QCoro::Task<QHash<qint64, QString>> loadRoom(qint64 roomId) override;
    QCoro::Task<void> keepPosted(qint64 roomId, QString body, QString text) override;
    QCoro::Task<std::optional<QString>> postedText(qint64 roomId, QString body) override;
    QCoro::Task<void> settlePosted(qint64 roomId, qint64 messageId, QString body, QString text) override;
    QCoro::Task<void> forgetPosted(qint64 roomId, QString body) override;

private:
    std::shared_ptr<KeyValueBox> m_box;
};

// The texts of one conversation in memory, when the box cannot be opened.
class InMemoryLocalMessageStore final : public LocalMessageStore {
public:
    using LocalMessageStore::LocalMessageStore;

    QCoro::Task<void> put(qint64 roomId, qint64 messageId, QString text) override;
    QCoro::Task<QHash<qint64, QString>> loadRoom(qint64 roomId) override;
    QCoro::Task<void> keepPosted(qint64 roomId, QString body, QString text) override;
    QCoro::Task<std::optional<QString>> postedText(qint64 roomId, QString body) override;
    QCoro::Task<void> settlePosted(qint64 roomId, qint64 messageId, QString body, QString text) override;
    QCoro::Task<void> forgetPosted(qint64 roomId, QString body) override;

private:
    QHash<QString, QString> m_entries;
};
