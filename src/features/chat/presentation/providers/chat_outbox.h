#pragma once

#include "core/account/account_work.h"
#include "core/async/outcome.h"
#include "features/chat/data/chat_records.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class ChatApi;
class LocalMessageStore;
class SignalService;

// How an account posts to one room, as the room's conversation learned it: the account's chat
// service, its own hash, the peer, and how texts are enciphered for him.
struct ChatOutboxChannel {
    std::shared_ptr<ChatApi> api; // bound to the account
    QString selfHash;
    // The other member of an enciphered room; empty in the support room, whose texts go in
    // plain text to its own endpoint.
    QString peerHash;
    // The account's Signal service while a session with the peer stands; else the older
    // scheme's key when one is held. An enciphered room with neither can encipher nothing.
    std::shared_ptr<SignalService> signal;
    std::optional<QByteArray> legacySecret;
    // Where the plain text of a message the server took is kept (a sender cannot decipher
    // his own Signal bodies), and that of an enciphered post until its message is known.
    std::shared_ptr<LocalMessageStore> store;
};

// One own message the server has not taken yet: a text taken from the composer, or the
// marker of an uploaded picture.
struct ChatOutboxEntry {
    enum class Step {
        waiting, // in line to be prepared and posted
        sending, // being prepared (the look at the peer's keys, the cipher) or posted
        failed,  // kept with its text until it is sent again or given up
    };
    quint64 localKey = 0;
    std::optional<QString> text;
    std::optional<qint64> imageFileId;
    Step step = Step::waiting;
    // The exact body last posted: it goes again unchanged, so that copies of one cipher text
    // the server may hold read as one message.
    std::optional<QString> postedBody;
    // A post's answer was lost and no copy of it was seen since: the server may hold the
    // message, or take it late. It stays so until the entry leaves: a later try that fails
    // says nothing of the lost post.
    bool outcomeUnknown = false;
    // Its outcome is unknown and a press found no copy on the server either: it goes again
    // only on the user's word (sendAnyway), as it may arrive twice.
    bool askBeforeSending = false;
    // The user said it goes again all the same: a look that finds no copy posts it.
    bool sendAnyway = false;
    // The text is kept on the device under the enciphered body posted, from before the body
    // left until its message is known (LocalMessageStore::keepPosted): the server may take
    // the post after the entry left, or after the process ended.
    bool textKept = false;
    // Every message of the room up to this id was held when the text was taken: a post whose
    // answer was lost is looked for after it.
    qint64 after = 0;

    bool operator==(const ChatOutboxEntry &) const = default;
    // The text, or the picture's marker.
    QString content() const;
};

// The sentence a user reads for a failure of the chat: a lost answer says its outcome is not
// known; anything else as the server or the network said it.
QString chatErrorText(const std::exception_ptr &error);

// The messages of one account in one room that the server has not taken yet. A press writes
// an entry and returns; the outbox prepares each entry (the look at the peer's published
// keys, the cipher) and posts it, one at a time, in order. An entry leaves only when the
// server took it (its answer, or its copy seen in the room: taken()) or the user gives it up:
// leaving the room does neither, and the outbox goes on without its conversation. A post that
// fails keeps its entry, failed, with its text; one whose answer was lost is looked for on the
// server first, and stays of unknown outcome when no copy is found (the server may take it
// late: its copy seen later settles it) or the server cannot be asked. Sending such an entry
// again looks for its copy once more; when there is still none it waits for the user's word
// (askBeforeSending, sendAnyway) before it is posted again. One server
// message belongs to one row: a lost post is settled only by a message no row holds (the
// messages entries were settled with, and those the conversation shows: held()), and among
// equal bodies by the order of the presses; when an earlier press of the same body may own
// the message found, the entry stays of unknown outcome. An entry
// of an account that is no longer the active one is not posted (kept, failed) until the user
// sends it again under that account.
//
// One outbox per account and room for the life of the process; what is in them is lost when
// the process ends, and the quit's question names it (UnsentWorkGuard). The text of an
// enciphered post stays on the device, tied to its body, while its outcome is not known: given
// up or not, in this process or the next, its message read later reads as written.
class ChatOutbox : public QObject, public std::enable_shared_from_this<ChatOutbox> {
    Q_OBJECT
public:
    // The outbox of the account (its work, and its own hash as the chat knows it) in the room.
    static std::shared_ptr<ChatOutbox> of(const AccountWork &work, const QString &selfHash, qint64 roomId);
    // Entries of every outbox, any account.
    static int unsentCount();
    // "۲ پیام گفتگو": how the question before quitting names them.
    static QString unsentPhrase(int count);
    // Forgets every outbox, as a new process start would.
    static void forgetAll();

    ~ChatOutbox() override;

    const AccountWork &work() const { return m_work; }
    qint64 roomId() const { return m_roomId; }
    const QList<ChatOutboxEntry> &entries() const { return m_entries; }
    std::optional<ChatOutboxEntry> entry(quint64 localKey) const;

    // What entries are prepared and posted with from now on.
    void setChannel(ChatOutboxChannel channel);
    bool hasChannel() const;

    // Takes a text (cut to its limit already) or a picture's marker: a waiting entry, posted
    // in turn. Gives its key.
    quint64 add(std::optional<QString> text, std::optional<qint64> imageFileId, qint64 after);
    // A failed entry waits to be posted again; false for any other. One of unknown outcome is
    // looked for on the server first, and asks (askBeforeSending) when it is not there.
    bool resend(quint64 localKey);
    // The user's word that an entry which asked goes again all the same: it is looked for once
    // more and posted when it is still not there. False for an entry that does not ask.
    bool sendAnyway(quint64 localKey);
    // The user gives a failed entry up. The text of one whose answer was lost stays on the
    // device: the server may take it still.
    void discard(quint64 localKey);
    // The server's copy of the entry was seen (the message `messageId`): its text is kept
    // under the message's id, and it leaves the outbox.
    void taken(quint64 localKey, qint64 messageId);
    // A row of the room shows the own message `messageId`: no entry is settled with it.
    void held(qint64 messageId);
    bool isHeld(qint64 messageId) const { return m_held.contains(messageId); }
    // Finishes once the entry was posted, failed or left the outbox.
    QCoro::Task<void> settled(quint64 localKey);

Q_SIGNALS:
    // The entries changed (an entry added, its step, body or outcome, an entry gone).
    void changed();
    // The server took the entry: `stored` is the message it keeps, `content` what was sent.
    void posted(quint64 localKey, const ChatMessageDto &stored, const QString &content);
    // Why an entry failed, for the user.
    void failed(quint64 localKey, const QString &text);
    // The peer publishes another identity than the trusted one: nothing goes to him until
    // it is accepted.
    void peerIdentityChanged();
    // The enciphered room has no way to encipher: nothing can go until one is set up.
    void secureChannelMissing();

private:
    ChatOutbox(AccountWork work, qint64 roomId);

    enum class Found { held, absent, unknown };
    struct Look {
        Found found = Found::unknown;
        ChatMessageDto message;
    };

    static QCoro::Task<void> drain(std::shared_ptr<ChatOutbox> self);
    QCoro::Task<void> sendOne(quint64 localKey);
    // Looks for the entry's last post among the room's messages after the entry's mark that
    // no row holds: the n-th such message with its body is the n-th press of that body whose
    // post may be there.
    QCoro::Task<Look> lookFor(quint64 localKey, ChatOutboxChannel channel);
    // Entries pressed before this one whose post of the same body may be on the server.
    int earlierUnknownPresses(quint64 localKey, const QString &body) const;
    ChatOutboxEntry *find(quint64 localKey);
    // Whether the entry left the outbox (taken, given up, or the outbox forgotten) while a
    // step of it waited; then nobody waits for it any more.
    bool gone(quint64 localKey);
    void setStep(quint64 localKey, ChatOutboxEntry::Step step);
    // `ask`: of unknown outcome and not found again, it waits for the user's word.
    void fail(quint64 localKey, const std::optional<QString> &text, bool outcomeUnknown = false, bool ask = false);
    // The server took it: the text is kept under its id, the entry leaves.
    void complete(quint64 localKey, const ChatMessageDto &stored, const ChatOutboxChannel &channel);
    // The entry's text goes under the id of its message, and the copy kept by its body goes.
    void keepText(const ChatOutboxEntry &entry, qint64 messageId, const std::shared_ptr<LocalMessageStore> &store);
    void remove(quint64 localKey);
    void settle(quint64 localKey);

    AccountWork m_work;
    qint64 m_roomId = 0;
    std::optional<ChatOutboxChannel> m_channel;
    QList<ChatOutboxEntry> m_entries;
    QHash<quint64, std::shared_ptr<async_detail::Outcome<void>>> m_settled;
    // Own messages of the room a row holds: entries settled with them, rows shown for them.
    QSet<qint64> m_held;
    bool m_draining = false;
    bool m_forgotten = false;
};
