#pragma once

#include "core/providers/notifier.h"
#include "features/chat/data/chat_records.h"
#include "features/chat/data/chat_ws_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ChatApi;
class LocalMessageStore;
class ProviderContainer;
class SignalService;

// One row of a conversation, top to bottom. Exactly one of text and imageFileId is set.
struct ChatConversationRow {
    std::optional<QString> text;
    std::optional<qint64> imageFileId;
    bool isMine = false;
    // "HH:mm" of the send time in local time (ASCII digits), or "الان" for a row not yet
    // confirmed and for a live message without a send time.
    QString time;
    // The server's message id; none while an own row waits for its confirmation.
    std::optional<qint64> serverId;
    bool readByPeer = false;
    // Own rows sent from this conversation: a key of their own that never changes (0 for
    // every other row), for the view to keep a row's widget across confirmations.
    quint64 localKey = 0;
    // The exact body posted for an own row sent here (the text, the image marker or the
    // cipher text); an echo from the server confirms only the waiting row with that body.
    std::optional<QString> postedBody;
    // The post failed, or its answer was lost and no copy of it was seen: the row says so and
    // offers to send it again (resend).
    bool sendFailed = false;
    // A failed row whose post's answer was lost: the server may hold the message or take it
    // late (its copy seen then confirms the row); sending it again looks for the copy first
    // and asks before it posts.
    bool outcomeUnknown = false;

    bool operator==(const ChatConversationRow &) const = default;

    bool isImage() const { return imageFileId.has_value(); }
    // An own row sent here whose confirmation has not come yet (and did not fail).
    bool isPending() const { return isMine && !serverId && !sendFailed; }
    // An own row the server holds (it has the server's id).
    bool isSent() const { return isMine && serverId.has_value(); }
};

// What a press to send a failed own row again came to.
enum class ChatResend {
    done,     // posted, confirmed by the server's copy, failed again, or nothing to send
    askFirst, // its outcome is unknown and the server still shows no copy: it goes again only
              // on the user's word (ChatConversation::sendAnyway), as it may arrive twice
};

// What a conversation shows.
struct ChatConversationState {
    qint64 roomId = 0;
    std::optional<QString> peerName;
    std::optional<QString> peerHash;
    // The user's support room: texts travel in plain text to the support endpoint.
    bool isSupport = false;

    QList<ChatConversationRow> rows;
    bool loading = true;    // the first page is not there yet
    bool uploading = false; // a picked image is being uploaded or sent
    bool loadingOlder = false;
    bool loadingNewer = false;
    bool hasMoreOlder = false;
    bool hasMoreNewer = false;
    ChatWsStatus wsStatus = ChatWsStatus::connecting;
    // A text shown instead of the conversation (no retry: opening the room again starts afresh).
    std::optional<QString> error;

    bool signalReady = false;   // a Signal session with the peer exists
    bool legacyKeyHeld = false; // the older scheme's key with the peer is held (the lock icon)
    // An enciphered conversation with neither a Signal session nor a legacy key: nothing can
    // be sent until one is set up.
    bool secureChannelMissing = false;
    // The peer writes with a new identity key: nothing is sent until the user accepts it.
    bool peerIdentityChanged = false;

    bool operator==(const ChatConversationState &) const = default;

    // The conversation is enciphered end to end (it has a peer).
    bool e2eRequired() const { return peerHash.has_value() && !peerHash->isEmpty(); }
    // "گفتگو با " and the peer's name, or "گفتگو".
    QString title() const;
    // The composer, the send and the attach buttons work (the socket is not offline).
    bool composerEnabled() const { return wsStatus != ChatWsStatus::offline; }
    // The status strip's text, or none while connected.
    std::optional<QString> statusText() const;
};

// How a conversation is opened: the route's room id text and its extras.
struct ChatConversationArgs {
    QString roomIdText;
    std::optional<QString> peerName;
    std::optional<QString> peerHash;
    // Opened by the support screen (the route's extra map carries "support": true).
    bool supportMarked = false;

    // The room id of a text: a decimal integer above 0, else 0 (no such room).
    static qint64 parseRoomId(const QString &text);
    // The arguments of the route "/chat/<id>" and its extra value: a map gives "peerName"
    // (else "name"), "peerHash" (else "hash") and "support", each used only with the right
    // kind; a plain text is the peer's name.
    static ChatConversationArgs fromRoute(const QString &roomIdText, const QVariant &extra);
};

// The conversation of one chat room: its rows and their encipherment, history paging, sending
// texts and images, the SMS to the peer, the room's socket with its catch-up after a
// reconnection, and read receipts both ways. One object per open room; the screen renders its
// state and calls one method per user action. Every method is safe to call after close().
// Own messages go through the room's outbox (ChatOutbox), which outlives the conversation:
// their rows follow its entries, and a copy of one seen in the room confirms it.
class ChatConversation : public Notifier<ChatConversationState> {
    Q_OBJECT
public:
    static inline const QString kNowTime = QStringLiteral("الان");
    static inline const QString kRoomNotFound = QStringLiteral("اتاق گفتگو یافت نشد — از صفحه مخاطب دوباره وارد شوید");
    static inline const QString kSignInAgain = QStringLiteral("لطفاً دوباره وارد شوید");
    static inline const QString kOwnSignalBody = QStringLiteral("پیام ارسالی شما");
    static inline const QString kLockedBody = QStringLiteral("🔒 پیام رمزنگاری شده");
    static inline const QString kIdentityChanged = QStringLiteral("کلید امنیتی طرف مقابل تغییر کرده است");
    static inline const QString kSecureChannelNotReady = QStringLiteral(
        "در حال آماده‌سازی کلیدهای رمزنگاری…\n"
        "برای فعال شدن کامل، طرف مقابل هم باید یک‌بار وارد صفحه چت "
        "شود.");
    static inline const QString kNoInternet = QStringLiteral("اتصال اینترنت ندارید");
    static inline const QString kSmsSent = QStringLiteral("پیامک با موفقیت ارسال شد");
    static inline const QString kTitle = QStringLiteral("گفتگو");
    static inline const QString kTitleWith = QStringLiteral("گفتگو با ");
    static inline const QString kConnecting = QStringLiteral("در حال اتصال...");
    static inline const QString kReconnecting = QStringLiteral("در حال اتصال مجدد...");
    static inline const QString kOffline = QStringLiteral("اتصال اینترنت قطع است");
    static constexpr int kSnackMs = 4000;
    static constexpr int kSecureChannelSnackMs = 5000;
    static constexpr int kMaxTextCodePoints = 512;
    // A catch-up that failed is tried again while the room's socket stands, after a wait that
    // doubles from the first to the longest.
    static constexpr int kCatchUpRetryFirstMs = 2000;
    static constexpr int kCatchUpRetryLongestMs = 60000;

    // `container` gives the chat's entries (API, own hash, token, socket base, files).
    ChatConversation(ProviderContainer *container, ChatConversationArgs args, QObject *parent = nullptr);
    ~ChatConversation() override;

    // Start-up: the own hash and token, the local texts and the encipherment, the first
    // history page, the first read receipt, the socket, the legacy key registration. A room
    // id that is not a positive integer ends at once with kRoomNotFound and no request.
    // Finishes when the socket's first attempt has been made.
    QCoro::Task<void> start();
    // Teardown: a last read receipt, the socket closed. The object changes no more.
    void close();

    // Sends the composer's text. When the text is taken, its row (on its way) appears and
    // composerCleared is emitted at once; the room's outbox then prepares it (the look at the
    // peer's keys, the cipher) and posts it, also after the conversation is closed. When it is
    // not taken (offline, no secure channel, a changed peer key), the composer keeps it.
    // Finishes when the post has been answered (or the text was not taken).
    QCoro::Task<void> sendText(QString text);
    // Uploads the picked image and sends its marker. Finishes when the post has been answered.
    QCoro::Task<void> sendImage(QString path);
    // Sends a failed own row again. When its last answer was lost, the server is asked first
    // whether it holds the message (then the row is only confirmed); when it still shows no
    // copy nothing is posted and the answer is askFirst. The body posted before goes again
    // unchanged, so a copy the server might still hold reads as the same message.
    QCoro::Task<ChatResend> resend(quint64 localKey);
    // The user's word, after askFirst, that the row goes again though it may arrive twice: the
    // server is asked once more, and the row is posted only when it still shows no copy.
    QCoro::Task<void> sendAnyway(quint64 localKey);
    // Gives a failed own row up: it leaves the room's outbox and the conversation.
    void discard(quint64 localKey);
    // The SMS to the peer; true when it went (the sheet closes), false otherwise.
    QCoro::Task<bool> sendSms(QString text);
    // Trusts the peer's new identity key; the rows it could not read are read again.
    QCoro::Task<void> acceptPeerIdentity();
    // The older page before the oldest row; the newer page after the newest row.
    QCoro::Task<void> loadOlder();
    QCoro::Task<void> loadNewer();
    // Posts a read receipt up to the newest of the peer's rows the user could read: only
    // while the conversation is seen, never past a message that could not be deciphered or
    // past a gap not yet caught up.
    QCoro::Task<void> markVisibleAsRead();
    // Whether the user can see the conversation (its window shown, not minimised, not under
    // the app lock). Receipts wait while it is not; becoming seen posts one.
    void setSeen(bool seen);
    bool isSeen() const;

    // The socket's base address changed: connects again when it differs from the one in use.
    QCoro::Task<void> reconnectIfWsBaseChanged();

    // The plain text known for a message id (sent here, deciphered, or stored on the device).
    std::optional<QString> knownText(qint64 messageId) const;

Q_SIGNALS:
    // A short message for a snack bar, shown for `durationMs`.
    void snack(const QString &text, int durationMs);
    // The text handed to sendText was taken: empty the composer.
    void composerCleared();
    // Rows arrived at the end of the list; follow them (not sent while newer pages remain).
    void scrollToEndRequested();
    // The first page stops short of the newest messages: show its top.
    void scrollToFirstUnreadRequested();

private:
    QCoro::Task<void> openStore();
    QCoro::Task<void> initEncryption();
    QCoro::Task<bool> ensureEncryptionReady();
    void rememberPlaintext(qint64 messageId, const QString &text);
    QCoro::Task<QList<ChatMessageDto>> decryptAll(QList<ChatMessageDto> messages);
    QCoro::Task<QString> resolveBody(qint64 messageId, QString body, bool isMine);
    QCoro::Task<void> loadPage(bool older);
    void setPageLoading(bool older, bool loading);
    // The state with the messages' rows placed by id.
    ChatConversationState merged(const QList<ChatMessageDto> &messages) const;
    bool mayPost() const;
    QCoro::Task<ChatResend> sendAgain(quint64 localKey, bool anyway);
    // The room's outbox posts with what the conversation knows now (account, peer, cipher).
    void updateOutboxChannel();
    // The rows of the outbox's entries follow them (added, failed, given up).
    void syncOutbox();
    void onOutboxPosted(quint64 localKey, const ChatMessageDto &stored, const QString &content);
    // The outbox found the peer publishing another identity: nothing goes until accepted.
    void onPeerKeysChanged();
    void confirmOutgoing(quint64 localKey, const QString &text, const ChatMessageDto &stored);
    // Pages from the server: enciphered copies of a message already held are dropped (the
    // text known for either id is kept for both), and own messages that rows sent here wait
    // for are given to those rows.
    QList<ChatMessageDto> takeNew(const QList<ChatMessageDto> &messages);
    // Offers again the own messages that waited aside for a press's answer.
    void offerAside();
    // Shows own messages no row took.
    QCoro::Task<void> showOwn(QList<ChatMessageDto> messages);
    // Two ids of one message (copies of a cipher text): the text known for either is kept
    // for both, and an own row shown for the first reads it. True when a row changed.
    bool shareText(ChatConversationState &s, qint64 shownId, qint64 copyId);
    // Deciphers a Signal body from the peer once.
    QCoro::Task<QString> decipher(qint64 messageId, QString body);
    // Fetches everything after the newest message held without a gap, page by page; true
    // when the last page reached the newest message. Throws what the requests throw.
    QCoro::Task<bool> fetchAfterHeld();
    void showSecureChannelNotReady();
    QCoro::Task<void> connectSocket();
    void onWsStatus(ChatWsStatus status);
    void onWsEvent(const ChatWsEvent &event);
    // Catches up from what is held without a gap; a failure is tried again (see
    // kCatchUpRetryFirstMs) until a catch-up succeeds, the socket drops (its next connection
    // catches up) or the conversation closes.
    QCoro::Task<void> fetchMissedMessages();
    void retryCatchUp();
    QCoro::Task<void> handleMessageFrame(qint64 id, QString body, QString senderHash, std::optional<QDateTime> sentAt);
    void applyPeerRead(std::optional<qint64> upTo);

    struct Private;
    std::unique_ptr<Private> d;
};
