#include "features/chat/presentation/providers/chat_conversation.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/async/shared_result.h"
#include "core/auth/auth_session.h"
#include "core/connectivity/connectivity_service.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/files/files_api.h"
#include "core/network/network_error.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/wallet/wallet_refresh_coordinator.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/chat_crypto.h"
#include "features/chat/data/local_message_store.h"
#include "features/chat/data/signal_protocol.h"
#include "features/chat/data/signal_service.h"
#include "features/chat/presentation/providers/chat_outbox.h"
#include "features/chat/presentation/providers/chat_providers.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

QString formatTime(const std::optional<QDateTime> &at) {
    if (!at || !at->isValid()) return ChatConversation::kNowTime;
    return at->toLocalTime().toString(QStringLiteral("HH:mm"));
}

ChatConversationRow rowFromBody(const QString &body, bool isMine, std::optional<qint64> serverId, QString time,
                                bool readByPeer = false) {
    ChatConversationRow row;
    if (const std::optional<qint64> fileId = tryParseChatImageFileId(body)) {
        row.imageFileId = fileId;
    } else {
        row.text = body;
    }
    row.isMine = isMine;
    row.serverId = serverId;
    row.time = std::move(time);
    row.readByPeer = readByPeer;
    return row;
}

ChatConversationRow rowFromMessage(const ChatMessageDto &message) {
    return rowFromBody(message.body, message.isMine, message.id, formatTime(message.sentAt), message.readByPeer());
}

// The first `limit` code points of the text.
QString cutToCodePoints(const QString &text, int limit) {
    int codePoints = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (codePoints == limit) return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++codePoints;
    }
    return text;
}

// The sentence a user reads for a failure of the conversation.
QString formatError(const std::exception_ptr &error) { return chatErrorText(error); }

// The socket's token at each (re)connection, renewed first when it expires.
QCoro::Task<std::optional<QString>> accessTokenOf(QPointer<ProviderContainer> container) {
    if (!container) co_return std::nullopt;
    const bool renewed = co_await AuthSession::renewAccessToken(container.data());
    if (!renewed || !container) co_return std::nullopt;
    co_return co_await chatAccessTokenProvider.future(*container);
}

// A read receipt whose request and list refresh go ahead even when the conversation is gone.
QCoro::Task<void> postReadReceipt(std::shared_ptr<ChatApi> api, QPointer<ProviderContainer> container, qint64 roomId,
                                  qint64 upTo) {
    try {
        co_await api->markMessagesRead(roomId, upTo);
        if (container) container->invalidate(chatRoomsProvider);
    } catch (...) {
        // The next receipt covers this one.
    }
}

QCoro::Task<void> registerLegacyKey(std::shared_ptr<ChatApi> api, QString selfHash) {
    try {
        const QString publicKey = co_await ChatCrypto::getPublicKeyBase64(selfHash);
        co_await api->registerPublicKey(publicKey);
    } catch (...) {
        // Registered again when a conversation opens next, or at the next launch.
    }
}

QCoro::Task<void> publishSignalKeys(std::shared_ptr<SignalService> signal, std::shared_ptr<ChatApi> api) {
    try {
        co_await signal->publishIfNeeded(api);
    } catch (...) {
        // Checked again by the next conversation or launch.
    }
}

// A body only this one message has: a cipher text is never made twice.
bool chatBodyIsEnciphered(const QString &body) {
    return SignalService::isSignalMessage(body) || ChatCrypto::isEncrypted(body);
}

// The text of a message deciphered after its conversation went: a Signal message reads only
// once, so it is kept on the device for the next time the room opens.
QCoro::Task<void> keepDecipheredText(std::shared_ptr<LocalMessageStore> store, qint64 roomId, qint64 messageId,
                                     QString text) {
    if (!store || messageId < 1) co_return;
    try {
        co_await store->put(roomId, messageId, text);
    } catch (...) {
        // The device's store cannot take it: nothing else can.
    }
}

QCoro::Task<void> closeSocket(std::unique_ptr<ChatWsClient> client) {
    if (!client) co_return;
    ChatWsClient *raw = client.get();
    co_await raw->close();
    client.reset();
}

} // namespace

QString ChatConversationState::title() const {
    if (peerName && !peerName->isEmpty()) return ChatConversation::kTitleWith + *peerName;
    return ChatConversation::kTitle;
}

std::optional<QString> ChatConversationState::statusText() const {
    switch (wsStatus) {
    case ChatWsStatus::connected: return std::nullopt;
    case ChatWsStatus::connecting: return ChatConversation::kConnecting;
    case ChatWsStatus::reconnecting: return ChatConversation::kReconnecting;
    case ChatWsStatus::offline: return ChatConversation::kOffline;
    }
    return std::nullopt;
}

qint64 ChatConversationArgs::parseRoomId(const QString &text) {
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    return ok && id > 0 ? id : 0;
}

ChatConversationArgs ChatConversationArgs::fromRoute(const QString &roomIdText, const QVariant &extra) {
    ChatConversationArgs args;
    args.roomIdText = roomIdText;
    const auto textOf = [](const QVariant &v) -> std::optional<QString> {
        if (v.typeId() == QMetaType::QString) return v.toString();
        return std::nullopt;
    };
    if (extra.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = extra.toMap();
        args.peerName = m.contains(QStringLiteral("peerName")) ? textOf(m.value(QStringLiteral("peerName")))
                                                               : textOf(m.value(QStringLiteral("name")));
        args.peerHash = m.contains(QStringLiteral("peerHash")) ? textOf(m.value(QStringLiteral("peerHash")))
                                                               : textOf(m.value(QStringLiteral("hash")));
        const QVariant support = m.value(QStringLiteral("support"));
        args.supportMarked = support.typeId() == QMetaType::Bool && support.toBool();
    } else if (const std::optional<QString> name = textOf(extra)) {
        args.peerName = name;
    }
    return args;
}

struct ChatConversation::Private {
    QPointer<ProviderContainer> container;
    ChatConversationArgs args;
    // The account the conversation was opened for (taken when it starts); the chat service
    // is reached with that account only.
    AccountWork work{QString()};
    std::shared_ptr<ChatApi> api;
    QString selfHash;
    std::shared_ptr<SignalService> signal;
    std::optional<QByteArray> sharedSecret;
    bool signalReady = false;
    QHash<qint64, QString> plaintext;
    std::shared_ptr<LocalMessageStore> store;
    // While pages are deciphered, their texts reach the store in one write per page, ahead of
    // the Signal sessions that read them (held by the service until then).
    int batching = 0;
    QHash<qint64, QString> unstored;
    // Peer messages that could not be read because the peer's identity changed, by id.
    QHash<qint64, QString> heldForIdentity;
    std::unique_ptr<ChatWsClient> ws;
    QString wsBase;
    bool connectionLost = false;
    // Every message of the room up to this id is held (from the first page, the pages fetched
    // after it, and the frames of a connection once it was caught up); none in an empty room.
    // Catch-ups and newer pages start here, and read receipts never pass it: an own message
    // posted over HTTP, or a frame that came before the gap was filled, does not move it.
    std::optional<qint64> heldThrough;
    quint64 connection = 0;           // connections made so far
    bool live = false;                // connected and caught up: frames move heldThrough
    qint64 framesSince = 0;           // the newest frame id since the connection was made
    QHash<QString, qint64> cipherIds; // enciphered bodies held, to the id shown for them
    QSet<qint64> unreadable;          // the peer's unread messages that could not be deciphered
    // Signal messages being deciphered, by id: a copy that arrives meanwhile (a frame and a
    // page) waits for the same text, since a message deciphers only once.
    QHash<qint64, std::shared_ptr<SharedResult<QString>>> deciphering;
    // The own messages of this account in this room that the server has not taken yet.
    std::shared_ptr<ChatOutbox> outbox;
    // Own messages that a press on its way and a lost post of the same body may each own:
    // they wait until the press's answer names its message (or the press fails).
    QList<ChatMessageDto> aside;
    // takeNew is letting entries of the outbox go: the rows follow once it is done.
    bool takingNew = false;
    // A press waits for the secure channel to be set up: another press is the same text.
    bool preparingChannel = false;
    bool seen = false;
    bool catchingUp = false;
    bool catchUpAgain = false; // a reconnection came while the catch-up ran
    // A catch-up that failed waits for its next try on this timer (made at the first failure).
    std::unique_ptr<ClockTimer> catchUpRetry;
    int catchUpFailures = 0;
    bool started = false;
    bool closed = false;
    ListenerHandle apiBaseListener;

    QString peer() const { return args.peerHash.value_or(QString()); }
    // Writes the texts held back by the pages being deciphered.
    void storeUnstored(qint64 roomId) {
        if (!unstored.isEmpty() && store)
            runDetached(store->putMany(roomId, std::exchange(unstored, {})), QStringLiteral("chat local text"));
    }
};

ChatConversation::ChatConversation(ProviderContainer *container, ChatConversationArgs args, QObject *parent)
    : Notifier<ChatConversationState>(ChatConversationState{}, parent), d(std::make_unique<Private>()) {
    d->container = container;
    d->args = std::move(args);
    ChatConversationState s;
    s.roomId = ChatConversationArgs::parseRoomId(d->args.roomIdText);
    s.peerName = d->args.peerName;
    s.peerHash = d->args.peerHash;
    s.isSupport = d->args.supportMarked;
    setState(std::move(s));
}

ChatConversation::~ChatConversation() { close(); }

std::optional<QString> ChatConversation::knownText(qint64 messageId) const {
    const auto it = d->plaintext.constFind(messageId);
    if (it == d->plaintext.constEnd()) return std::nullopt;
    return *it;
}

// --- Small helpers over the rows -----------------------------------------------------------

namespace {

bool holds(const QList<ChatConversationRow> &rows, std::optional<qint64> id) {
    if (!id || *id < 1) return false;
    return std::any_of(rows.begin(), rows.end(), [&](const ChatConversationRow &r) { return r.serverId == id; });
}

std::optional<qint64> oldestId(const QList<ChatConversationRow> &rows) {
    std::optional<qint64> out;
    for (const ChatConversationRow &r : rows)
        if (r.serverId && (!out || *r.serverId < *out)) out = r.serverId;
    return out;
}

// The newest of the peer's rows a receipt may cover: held without a gap before it, and
// below the first message of the peer's that could not be deciphered.
std::optional<qint64> chatReceiptUpTo(const QList<ChatConversationRow> &rows, std::optional<qint64> heldThrough,
                                      const QSet<qint64> &unreadable) {
    if (!heldThrough) return std::nullopt;
    qint64 limit = *heldThrough;
    for (const qint64 id : unreadable) limit = std::min(limit, id - 1);
    std::optional<qint64> out;
    for (const ChatConversationRow &r : rows)
        if (!r.isMine && r.serverId && *r.serverId <= limit && (!out || *r.serverId > *out)) out = r.serverId;
    return out;
}

std::optional<qint64> chatNewestOf(const QList<ChatMessageDto> &messages) {
    std::optional<qint64> out;
    for (const ChatMessageDto &m : messages)
        if (m.id > 0 && (!out || m.id > *out)) out = m.id;
    return out;
}

// Places each row by its id; rows without an id and ids already held are skipped.
void insertSorted(QList<ChatConversationRow> &rows, const QList<ChatConversationRow> &incoming) {
    for (const ChatConversationRow &row : incoming) {
        if (!row.serverId) continue;
        if (holds(rows, row.serverId)) continue;
        qsizetype at = rows.size();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i).serverId && *rows.at(i).serverId > *row.serverId) {
                at = i;
                break;
            }
        }
        rows.insert(at, row);
    }
}

qsizetype indexOfLocal(const QList<ChatConversationRow> &rows, quint64 localKey) {
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i).localKey == localKey) return i;
    return -1;
}

} // namespace

// --- Start-up ------------------------------------------------------------------------------

QCoro::Task<void> ChatConversation::start() {
    QPointer<ChatConversation> self(this);
    if (d->started || d->closed) co_return;
    d->started = true;
    const qint64 roomId = state().roomId;
    if (roomId <= 0) {
        ChatConversationState s = state();
        s.error = kRoomNotFound;
        s.loading = false;
        setState(std::move(s));
        co_return;
    }
    try {
        if (!d->container) throw StateError(QStringLiteral("no registry"));
        ProviderContainer &container = *d->container;
        AccountWork work = co_await AccountWork::begin();
        if (!self || d->closed || !d->container) co_return;
        d->work = std::move(work);
        d->api = container.read(chatApiProvider)->boundTo(d->work);
        const std::optional<QString> own = co_await chatSelfSenderHashProvider.future(container);
        if (!self || d->closed) co_return;
        const std::optional<QString> token = co_await chatAccessTokenProvider.future(container);
        if (!self || d->closed) co_return;
        // The hash and token read are the account's only while it is still the active one.
        d->work.ensureCurrent();
        if (!own || !token) {
            ChatConversationState s = state();
            s.error = kSignInAgain;
            s.loading = false;
            setState(std::move(s));
            co_return;
        }
        d->selfHash = normalizeChatUserHash(*own);

        // Own messages the server has not taken yet stand where they were left: on their way,
        // or failed with their text; a copy the server holds after all confirms its row.
        d->outbox = ChatOutbox::of(d->work, d->selfHash, roomId);
        connect(d->outbox.get(), &ChatOutbox::changed, this, &ChatConversation::syncOutbox);
        connect(d->outbox.get(), &ChatOutbox::posted, this, &ChatConversation::onOutboxPosted);
        connect(d->outbox.get(), &ChatOutbox::failed, this, [this](quint64, const QString &text) {
            if (!d->closed) Q_EMIT snack(text, kSnackMs);
        });
        connect(d->outbox.get(), &ChatOutbox::peerIdentityChanged, this, &ChatConversation::onPeerKeysChanged);
        connect(d->outbox.get(), &ChatOutbox::secureChannelMissing, this, &ChatConversation::showSecureChannelNotReady);
        syncOutbox();

        if (!state().e2eRequired() && !state().isSupport) {
            // A room without a peer is the support room only when it is the user's own.
            bool support = false;
            try {
                const ChatRoomSummary room = co_await supportRoomProvider.future(container);
                support = room.roomId == roomId;
            } catch (...) {
            }
            if (!self || d->closed) co_return;
            if (support) {
                ChatConversationState s = state();
                s.isSupport = true;
                setState(std::move(s));
            }
        }

        QCoro::Task<void> storeOpening = openStore();
        QCoro::Task<void> encryption = initEncryption();
        co_await std::move(storeOpening);
        co_await std::move(encryption);
        if (!self || d->closed) co_return;

        // The encipherment as it stands now is what the room's own messages go with.
        updateOutboxChannel();

        const QString selfHash = d->selfHash;
        const HistoryResult page = co_await d->api->fetchBootstrapHistory(selfHash, roomId);
        if (!self || d->closed) co_return;
        d->heldThrough = chatNewestOf(page.messages);
        const QList<ChatMessageDto> fresh = takeNew(page.messages);
        const QList<ChatMessageDto> resolved = co_await decryptAll(fresh);
        if (!self || d->closed) co_return;

        ChatConversationState s = state();
        const QList<ChatConversationRow> local = s.rows;
        s.rows.clear();
        s.rows.reserve(resolved.size() + local.size());
        for (const ChatMessageDto &m : resolved) s.rows.append(rowFromMessage(m));
        for (const ChatConversationRow &row : local) {
            if (row.serverId)
                insertSorted(s.rows, {row});
            else
                s.rows.append(row);
        }
        s.hasMoreOlder = page.hasMore;
        s.hasMoreNewer = page.hasMoreNewer;
        s.loading = false;
        s.secureChannelMissing = s.e2eRequired() && !d->signalReady && !d->sharedSecret && !s.peerIdentityChanged;
        const bool notice = s.secureChannelMissing;
        setState(std::move(s));
        if (notice) Q_EMIT snack(kSecureChannelNotReady, kSecureChannelSnackMs);
        if (state().hasMoreNewer) {
            Q_EMIT scrollToFirstUnreadRequested();
        } else {
            Q_EMIT scrollToEndRequested();
        }
        runDetached(markVisibleAsRead(), QStringLiteral("chat read receipt"));

        if (d->container) {
            QPointer<ChatConversation> weak(this);
            d->apiBaseListener = d->container->listen(apiBaseUrlProvider, this, [weak](const auto &) {
                if (weak) runDetached(weak->reconnectIfWsBaseChanged(), QStringLiteral("chat socket base"));
            });
        }
        co_await connectSocket();
        if (!self || d->closed) co_return;
        runDetached(registerLegacyKey(d->api, d->selfHash), QStringLiteral("chat key registration"));
    } catch (const AccountChangedError &) {
        // Another account is active: this conversation is no longer anybody's to show.
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self || d->closed) co_return;
        ChatConversationState s = state();
        s.error = formatError(error);
        s.loading = false;
        setState(std::move(s));
    }
}

QCoro::Task<void> ChatConversation::openStore() {
    QPointer<ChatConversation> self(this);
    if (d->selfHash.isEmpty()) co_return;
    const QString selfHash = d->selfHash;
    const qint64 roomId = state().roomId;
    try {
        std::shared_ptr<HiveLocalMessageStore> store = co_await HiveLocalMessageStore::open(selfHash);
        const QHash<qint64, QString> texts = co_await store->loadRoom(roomId);
        if (!self) co_return;
        d->store = store;
        for (auto it = texts.begin(); it != texts.end(); ++it) d->plaintext.insert(it.key(), it.value());
    } catch (...) {
        if (!self) co_return;
        d->store = std::make_shared<InMemoryLocalMessageStore>(selfHash);
    }
}

QCoro::Task<void> ChatConversation::initEncryption() {
    QPointer<ChatConversation> self(this);
    if (!state().e2eRequired() || d->selfHash.isEmpty()) co_return;
    const QString peer = d->peer();
    const std::shared_ptr<ChatApi> api = d->api;
    bool ready = false;
    bool identityChanged = false;
    bool trusted = false;
    std::shared_ptr<SignalService> signal;
    try {
        signal = SignalService::forUser(d->selfHash);
        d->signal = signal;
        co_await signal->init();
        if (!self) co_return;
        runDetached(publishSignalKeys(signal, api), QStringLiteral("chat prekeys"));
        if (signal->hasChangedIdentity(peer)) {
            identityChanged = true;
        } else {
            const bool hadSession = co_await signal->store().containsSession(peer);
            if (!self) co_return;
            ready = co_await signal->ensureSession(api, peer);
            if (!self) co_return;
            if (ready && hadSession) {
                // A session from before may be with keys the peer no longer holds (a new
                // computer, a lost keyring): his published identity tells, looked at whenever
                // the room opens (a look on its way already is shared).
                try {
                    const bool changed = co_await signal->publishedIdentityChanged(api, peer, SignalService::Look::now);
                    if (!self) co_return;
                    identityChanged = changed;
                } catch (...) {
                }
            }
        }
    } catch (const SignalIdentityChangedError &) {
        identityChanged = true;
    } catch (...) {
        ready = false;
    }
    if (!self) co_return;
    d->signalReady = ready && !identityChanged;
    if (signal && !d->signalReady && !identityChanged) {
        // A peer this device already trusts with a Signal identity stays on Signal: a bad or
        // withheld bundle must not move the conversation to the older scheme.
        try {
            const std::optional<QByteArray> known = co_await signal->store().getIdentity(peer);
            trusted = known.has_value() && !known->isEmpty();
        } catch (...) {
        }
        if (!self) co_return;
    }
    if (identityChanged) {
        ChatConversationState s = state();
        s.peerIdentityChanged = true;
        s.signalReady = false;
        s.secureChannelMissing = false;
        setState(std::move(s));
        co_return;
    }
    if (!d->signalReady && !trusted && !d->sharedSecret) {
        try {
            const std::optional<QString> key = co_await api->fetchPeerPublicKey(peer);
            if (!self) co_return;
            if (key) {
                const QString selfHash = d->selfHash;
                const QString peerKey = *key;
                const QByteArray secret = co_await ChatCrypto::deriveSharedSecret(selfHash, peerKey);
                if (!self) co_return;
                d->sharedSecret = secret;
            }
        } catch (...) {
            // No legacy key: the conversation waits for the peer's keys.
        }
        if (!self) co_return;
    }
    ChatConversationState s = state();
    s.signalReady = d->signalReady;
    s.legacyKeyHeld = d->sharedSecret.has_value();
    if (d->signalReady || d->sharedSecret) s.secureChannelMissing = false;
    setState(std::move(s));
}

QCoro::Task<bool> ChatConversation::ensureEncryptionReady() {
    QPointer<ChatConversation> self(this);
    if (!state().e2eRequired() || d->signalReady || d->sharedSecret) co_return true;
    co_await initEncryption();
    if (!self) co_return false;
    co_return d->signalReady || d->sharedSecret.has_value();
}

void ChatConversation::rememberPlaintext(qint64 messageId, const QString &text) {
    if (messageId < 1) return;
    d->plaintext.insert(messageId, text);
    if (d->batching > 0)
        d->unstored.insert(messageId, text);
    else if (d->store)
        runDetached(d->store->put(state().roomId, messageId, text), QStringLiteral("chat local text"));
}

QCoro::Task<QList<ChatMessageDto>> ChatConversation::decryptAll(QList<ChatMessageDto> messages) {
    QPointer<ChatConversation> self(this);
    const std::shared_ptr<SignalService> signal = d->signal;
    ++d->batching;
    std::exception_ptr failure;
    try {
        for (ChatMessageDto &m : messages) {
            if (!self) break;
            if (SignalService::isSignalMessage(m.body) || ChatCrypto::isEncrypted(m.body) ||
                d->plaintext.contains(m.id)) {
                const QString body = m.body;
                m.body = co_await resolveBody(m.id, body, m.isMine);
                if (!self) break;
                // What the user read already (on another device) asks for no receipt.
                if (m.readAt) d->unreadable.remove(m.id);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The texts first, then the sessions that read them (a closed conversation has stored
    // its texts already); with other pages still being read, the last of them does both.
    const bool last = !self || --d->batching == 0;
    if (self && last) d->storeUnstored(state().roomId);
    if (last && signal) co_await signal->writeHeld();
    if (failure) std::rethrow_exception(failure);
    co_return messages;
}

QCoro::Task<QString> ChatConversation::resolveBody(qint64 messageId, QString body, bool isMine) {
    QPointer<ChatConversation> self(this);
    if (const auto it = d->plaintext.constFind(messageId); it != d->plaintext.constEnd()) co_return QString(*it);
    if (isMine && messageId > 0 && d->store && chatBodyIsEnciphered(body)) {
        // A post of this device whose message was not known until now (its row given up, or
        // the process started again): its text was kept by the body posted.
        const std::shared_ptr<LocalMessageStore> store = d->store;
        const qint64 roomId = state().roomId;
        std::optional<QString> kept;
        try {
            kept = co_await store->postedText(roomId, body);
        } catch (...) {
        }
        if (kept) {
            runDetached(store->settlePosted(roomId, messageId, body, *kept), QStringLiteral("chat local text"));
            if (self) d->plaintext.insert(messageId, *kept);
            co_return *kept;
        }
        if (!self) co_return kOwnSignalBody;
    }
    if (SignalService::isSignalMessage(body)) {
        if (isMine) co_return kOwnSignalBody;
        if (!d->signal || d->peer().isEmpty()) co_return kLockedBody;
        if (messageId < 1) co_return co_await decipher(messageId, body);
        // One decipher per message, whichever copy asks first; the other waits for its text.
        std::shared_ptr<SharedResult<QString>> &slot = d->deciphering[messageId];
        if (!slot) slot = std::make_shared<SharedResult<QString>>();
        const std::shared_ptr<SharedResult<QString>> flight = slot;
        const SharedResult<QString>::Start start = [this, messageId, body] { return decipher(messageId, body); };
        QCoro::Task<QString> reading = flight->run(start);
        const QString text = co_await std::move(reading);
        if (self && d->deciphering.value(messageId) == flight && !flight->isPending()) d->deciphering.remove(messageId);
        co_return text;
    }
    if (!ChatCrypto::isEncrypted(body)) co_return body;
    if (d->sharedSecret) {
        if (const std::optional<QString> text = ChatCrypto::tryDecrypt(body, *d->sharedSecret)) {
            rememberPlaintext(messageId, *text);
            co_return *text;
        }
    }
    if (!isMine && messageId > 0) d->unreadable.insert(messageId);
    co_return kLockedBody;
}

QCoro::Task<QString> ChatConversation::decipher(qint64 messageId, QString body) {
    QPointer<ChatConversation> self(this);
    const QString peer = d->peer();
    const std::shared_ptr<SignalService> signal = d->signal;
    const std::shared_ptr<LocalMessageStore> store = d->store;
    const qint64 roomId = state().roomId;
    const SignalService::Writes writes = d->batching > 0 ? SignalService::Writes::held : SignalService::Writes::now;
    const SignalDecryptResult result = co_await signal->tryDecrypt(peer, body, writes);
    if (!self) {
        // The room was left meanwhile: the session has moved past the message, so its text is
        // kept for the next time the room opens (before a page's held sessions are written).
        if (result.isDeciphered()) co_await keepDecipheredText(store, roomId, messageId, result.text);
        co_return kLockedBody;
    }
    if (result.isDeciphered()) {
        rememberPlaintext(messageId, result.text);
        co_return result.text;
    }
    if (messageId > 0) d->unreadable.insert(messageId);
    if (result.outcome == SignalDecryptResult::Outcome::identityChanged) {
        if (messageId > 0) d->heldForIdentity.insert(messageId, body);
        if (!state().peerIdentityChanged) {
            ChatConversationState s = state();
            s.peerIdentityChanged = true;
            setState(std::move(s));
        }
        co_return kIdentityChanged;
    }
    co_return kLockedBody;
}

// --- Paging --------------------------------------------------------------------------------

QCoro::Task<void> ChatConversation::loadOlder() { return loadPage(true); }

QCoro::Task<void> ChatConversation::loadNewer() { return loadPage(false); }

ChatConversationState ChatConversation::merged(const QList<ChatMessageDto> &messages) const {
    ChatConversationState s = state();
    QList<ChatConversationRow> incoming;
    incoming.reserve(messages.size());
    for (const ChatMessageDto &m : messages) incoming.append(rowFromMessage(m));
    insertSorted(s.rows, incoming);
    return s;
}

void ChatConversation::setPageLoading(bool older, bool loading) {
    ChatConversationState s = state();
    (older ? s.loadingOlder : s.loadingNewer) = loading;
    setState(std::move(s));
}

QCoro::Task<void> ChatConversation::loadPage(bool older) {
    QPointer<ChatConversation> self(this);
    // A newer page goes on from what is held without a gap, not from an own message posted
    // meanwhile, which may stand past messages not fetched yet.
    const std::optional<qint64> from = older ? oldestId(state().rows) : d->heldThrough;
    const bool busy = older ? state().loadingOlder : state().loadingNewer;
    if (d->closed || !d->api || !from || busy || (older && !state().hasMoreOlder)) co_return;
    const quint64 connection = d->connection;
    const bool connected = state().wsStatus == ChatWsStatus::connected;
    setPageLoading(older, true);
    try {
        const QString selfHash = d->selfHash;
        const qint64 roomId = state().roomId;
        const std::shared_ptr<ChatApi> api = d->api;
        HistoryResult page;
        if (older) {
            page = co_await api->fetchHistoryBefore(*from, selfHash, roomId);
        } else {
            page = co_await api->fetchHistoryAfter(*from, selfHash, roomId);
        }
        if (!self || d->closed) co_return;
        if (!older) {
            const std::optional<qint64> newest = chatNewestOf(page.messages);
            if (newest && (!d->heldThrough || *newest > *d->heldThrough)) d->heldThrough = newest;
            // The newest message reached on a connection that stood the whole time: the
            // frames take it on from here.
            if (!page.hasMoreNewer && connected && connection == d->connection &&
                state().wsStatus == ChatWsStatus::connected) {
                if (d->framesSince > d->heldThrough.value_or(0)) d->heldThrough = d->framesSince;
                d->live = true;
            }
        }
        const QList<ChatMessageDto> fresh = takeNew(page.messages);
        const QList<ChatMessageDto> resolved = co_await decryptAll(fresh);
        if (!self || d->closed) co_return;
        ChatConversationState s = merged(resolved);
        if (older) {
            s.hasMoreOlder = page.hasMore;
            s.loadingOlder = false;
        } else {
            s.hasMoreNewer = page.hasMoreNewer;
            s.loadingNewer = false;
        }
        setState(std::move(s));
    } catch (...) {
        if (self && !d->closed) setPageLoading(older, false);
    }
}

// --- Sending -------------------------------------------------------------------------------

bool ChatConversation::mayPost() const {
    // A room without a peer posts in plain text only when it is the user's support room.
    return state().e2eRequired() || state().isSupport;
}

QCoro::Task<void> ChatConversation::sendText(QString text) {
    QPointer<ChatConversation> self(this);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || d->selfHash.isEmpty() || !d->outbox || d->closed || !mayPost()) co_return;
    if (!ConnectivityService::isConnected()) {
        Q_EMIT snack(kNoInternet, kSnackMs);
        co_return;
    }
    if (state().peerIdentityChanged) {
        Q_EMIT snack(kIdentityChanged, kSnackMs);
        co_return;
    }
    if (state().e2eRequired() && !d->signalReady && !d->sharedSecret) {
        // Nothing can be enciphered yet: the channel is tried again before the text is taken.
        // A press meanwhile is the same text, and waits with the first.
        if (d->preparingChannel) co_return;
        d->preparingChannel = true;
        const bool ready = co_await ensureEncryptionReady();
        if (!self) co_return;
        d->preparingChannel = false;
        if (d->closed) co_return;
        updateOutboxChannel();
        if (state().peerIdentityChanged) {
            Q_EMIT snack(kIdentityChanged, kSnackMs);
            co_return;
        }
        if (!ready) {
            showSecureChannelNotReady();
            co_return;
        }
    }
    // The text is taken: its row stands at once, and the outbox prepares and posts it (the
    // look at the peer's keys and the cipher included), whatever the user does meanwhile.
    // The limit belongs to the text: a cut cipher text could never be read.
    const QString cut = cutToCodePoints(trimmed, kMaxTextCodePoints);
    const std::shared_ptr<ChatOutbox> outbox = d->outbox;
    const quint64 key = outbox->add(cut, std::nullopt, d->heldThrough.value_or(0));
    Q_EMIT composerCleared();
    co_await outbox->settled(key);
}

QCoro::Task<void> ChatConversation::sendImage(QString path) {
    QPointer<ChatConversation> self(this);
    if (d->selfHash.isEmpty() || !d->outbox || state().uploading || d->closed || !mayPost() || path.isEmpty())
        co_return;
    if (state().peerIdentityChanged) {
        Q_EMIT snack(kIdentityChanged, kSnackMs);
        co_return;
    }
    {
        ChatConversationState s = state();
        s.uploading = true;
        setState(std::move(s));
    }
    try {
        if (!d->container) throw StateError(QStringLiteral("no registry"));
        const std::shared_ptr<FilesApi> files = d->container->read(filesApiProvider);
        const qint64 fileId = co_await files->uploadPaymentProofFromPath(path);
        if (!self || d->closed) co_return;
        const std::shared_ptr<ChatOutbox> outbox = d->outbox;
        const quint64 key = outbox->add(std::nullopt, fileId, d->heldThrough.value_or(0));
        co_await outbox->settled(key);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self && !d->closed) Q_EMIT snack(formatError(error), kSnackMs);
    }
    if (!self || d->closed) co_return;
    ChatConversationState s = state();
    s.uploading = false;
    setState(std::move(s));
}

QCoro::Task<ChatResend> ChatConversation::resend(quint64 localKey) {
    const ChatResend outcome = co_await sendAgain(localKey, false);
    co_return outcome;
}

QCoro::Task<void> ChatConversation::sendAnyway(quint64 localKey) { co_await sendAgain(localKey, true); }

QCoro::Task<ChatResend> ChatConversation::sendAgain(quint64 localKey, bool anyway) {
    QPointer<ChatConversation> self(this);
    if (d->closed || d->selfHash.isEmpty() || !d->outbox) co_return ChatResend::done;
    const qsizetype at = indexOfLocal(state().rows, localKey);
    if (at < 0 || !state().rows.at(at).isMine || state().rows.at(at).serverId || !state().rows.at(at).sendFailed)
        co_return ChatResend::done;
    if (!ConnectivityService::isConnected()) {
        Q_EMIT snack(kNoInternet, kSnackMs);
        co_return ChatResend::done;
    }
    if (state().peerIdentityChanged) {
        Q_EMIT snack(kIdentityChanged, kSnackMs);
        co_return ChatResend::done;
    }
    if (!state().rows.at(at).isImage() && state().e2eRequired() && !d->signalReady && !d->sharedSecret) {
        const bool ready = co_await ensureEncryptionReady();
        if (!self || d->closed) co_return ChatResend::done;
        updateOutboxChannel();
        if (!ready) {
            showSecureChannelNotReady();
            co_return ChatResend::done;
        }
    }
    // When its last answer was lost, the outbox asks the server first whether it holds it,
    // and without the user's word posts nothing while it shows no copy.
    const std::shared_ptr<ChatOutbox> outbox = d->outbox;
    const bool queued = anyway ? outbox->sendAnyway(localKey) : outbox->resend(localKey);
    if (!queued) co_return ChatResend::done;
    co_await outbox->settled(localKey);
    const std::optional<ChatOutboxEntry> entry = outbox->entry(localKey);
    co_return entry && entry->askBeforeSending ? ChatResend::askFirst : ChatResend::done;
}

void ChatConversation::discard(quint64 localKey) {
    if (d->closed || !d->outbox) return;
    d->outbox->discard(localKey);
}

void ChatConversation::updateOutboxChannel() {
    if (!d->outbox || d->closed || !d->api) return;
    ChatOutboxChannel channel;
    channel.api = d->api;
    channel.selfHash = d->selfHash;
    if (state().e2eRequired()) {
        channel.peerHash = d->peer();
        // A conversation on Signal stays on it while a changed key waits to be accepted.
        if (d->signalReady || state().peerIdentityChanged) channel.signal = d->signal;
        if (!channel.signal) channel.legacySecret = d->sharedSecret;
    }
    channel.store = d->store;
    d->outbox->setChannel(std::move(channel));
}

void ChatConversation::syncOutbox() {
    if (d->closed || !d->outbox) return;
    ChatConversationState s = state();
    QSet<quint64> waiting;
    bool appended = false;
    for (const ChatOutboxEntry &e : d->outbox->entries()) {
        waiting.insert(e.localKey);
        const bool failed = e.step == ChatOutboxEntry::Step::failed;
        const qsizetype at = indexOfLocal(s.rows, e.localKey);
        if (at < 0) {
            ChatConversationRow row;
            row.text = e.text;
            row.imageFileId = e.imageFileId;
            row.isMine = true;
            row.time = kNowTime;
            row.localKey = e.localKey;
            row.postedBody = e.postedBody;
            row.sendFailed = failed;
            row.outcomeUnknown = failed && e.outcomeUnknown;
            s.rows.append(row);
            appended = true;
            continue;
        }
        ChatConversationRow &row = s.rows[at];
        if (row.serverId) continue;
        row.postedBody = e.postedBody;
        row.sendFailed = failed;
        row.outcomeUnknown = failed && e.outcomeUnknown;
    }
    // A row given up leaves with its entry; one the server took has its id by now.
    s.rows.removeIf([&waiting](const ChatConversationRow &row) {
        return row.isMine && row.localKey && !row.serverId && !waiting.contains(row.localKey);
    });
    if (s != state()) {
        setState(std::move(s));
        if (appended && !state().hasMoreNewer) Q_EMIT scrollToEndRequested();
    }
    // A press that failed no longer claims what waited aside for its answer.
    offerAside();
}

void ChatConversation::onOutboxPosted(quint64 localKey, const ChatMessageDto &stored, const QString &content) {
    if (d->closed) return;
    const qsizetype at = indexOfLocal(state().rows, localKey);
    const bool structural = at >= 0 && state().rows.at(at).isImage();
    // The outbox has kept the text on the device already.
    if (!structural && stored.id > 0) d->plaintext.insert(stored.id, content);
    confirmOutgoing(localKey, content, stored);
    // The answer named the press's message: what waited aside belongs to another row.
    offerAside();
}

void ChatConversation::onPeerKeysChanged() {
    if (d->closed) return;
    d->signalReady = false;
    ChatConversationState s = state();
    s.peerIdentityChanged = true;
    s.signalReady = false;
    s.secureChannelMissing = false;
    setState(std::move(s));
    Q_EMIT snack(kIdentityChanged, kSnackMs);
}

void ChatConversation::confirmOutgoing(quint64 localKey, const QString &text, const ChatMessageDto &stored) {
    if (stored.id <= 0) return;
    ChatConversationState s = state();
    const qsizetype at = indexOfLocal(s.rows, localKey);
    if (at >= 0 && s.rows.at(at).serverId) return; // the echo came first
    if (at >= 0) {
        // A row the echo added for this id before it could be told apart gives way to ours;
        // another text sent here never does (one message is one row's).
        for (qsizetype i = 0; i < s.rows.size(); ++i) {
            if (i != at && s.rows.at(i).serverId == stored.id && !s.rows.at(i).localKey) {
                s.rows.removeAt(i);
                break;
            }
        }
        const qsizetype mine = indexOfLocal(s.rows, localKey);
        ChatConversationRow &row = s.rows[mine];
        row.serverId = stored.id;
        row.time = formatTime(stored.sentAt);
        row.sendFailed = false;
        row.outcomeUnknown = false;
        if (row.postedBody && chatBodyIsEnciphered(*row.postedBody)) {
            // Another copy of the same cipher text seen before is the same message: its text
            // is this one.
            const auto seen = d->cipherIds.constFind(*row.postedBody);
            if (seen != d->cipherIds.constEnd() && *seen != stored.id && row.text)
                rememberPlaintext(*seen, *row.text);
            else
                d->cipherIds.insert(*row.postedBody, stored.id);
        }
        setState(std::move(s));
        return;
    }
    if (holds(s.rows, stored.id)) return;
    s.rows.append(rowFromBody(text, true, stored.id, formatTime(stored.sentAt)));
    setState(std::move(s));
}

void ChatConversation::showSecureChannelNotReady() {
    ChatConversationState s = state();
    if (s.e2eRequired() && !d->signalReady && !d->sharedSecret && !s.peerIdentityChanged) {
        s.secureChannelMissing = true;
        setState(std::move(s));
    }
    Q_EMIT snack(kSecureChannelNotReady, kSecureChannelSnackMs);
}

QCoro::Task<bool> ChatConversation::sendSms(QString text) {
    QPointer<ChatConversation> self(this);
    if (d->closed || !d->api) co_return false;
    try {
        co_await AccountManager::instance().init();
        if (!self || d->closed) co_return false;
        // The sender is the conversation's own account, whichever is active now.
        QString sender;
        for (const LocalAccount &account : AccountManager::instance().accounts())
            if (account.hashId == d->work.account()) sender = account.displayName.trimmed();
        const std::shared_ptr<ChatApi> api = d->api;
        const qint64 roomId = state().roomId;
        co_await api->sendChatSMS(roomId, sender, text);
        if (!self || d->closed) co_return true;
        Q_EMIT snack(kSmsSent, kSnackMs);
        co_return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self && !d->closed) Q_EMIT snack(formatError(error), kSnackMs);
    }
    co_return false;
}

QCoro::Task<void> ChatConversation::acceptPeerIdentity() {
    QPointer<ChatConversation> self(this);
    if (d->closed || !d->signal || !state().peerIdentityChanged) co_return;
    const QString peer = d->peer();
    const std::shared_ptr<SignalService> signal = d->signal;
    try {
        co_await signal->acceptPeerIdentity(peer);
    } catch (...) {
        if (self && !d->closed) Q_EMIT snack(mapApiError(QString()), kSnackMs);
        co_return;
    }
    if (!self || d->closed) co_return;
    {
        ChatConversationState s = state();
        s.peerIdentityChanged = false;
        setState(std::move(s));
    }
    // The messages written with the new key are read now, oldest first; each text is kept
    // once read, whether or not the room is still open.
    const std::shared_ptr<LocalMessageStore> store = d->store;
    const qint64 roomId = state().roomId;
    QList<qint64> held = d->heldForIdentity.keys();
    std::sort(held.begin(), held.end());
    for (const qint64 id : held) {
        const QString body = d->heldForIdentity.take(id);
        const SignalDecryptResult result = co_await signal->tryDecrypt(peer, body);
        if (!self) {
            if (result.isDeciphered()) co_await keepDecipheredText(store, roomId, id, result.text);
            co_return;
        }
        if (!result.isDeciphered()) continue;
        d->unreadable.remove(id);
        rememberPlaintext(id, result.text);
        if (d->closed) co_return;
        ChatConversationState s = state();
        for (ChatConversationRow &row : s.rows) {
            if (row.serverId == id && !row.isMine) {
                row = rowFromBody(result.text, false, id, row.time, row.readByPeer);
                break;
            }
        }
        setState(std::move(s));
    }
    d->signalReady = false;
    co_await initEncryption();
    if (!self || d->closed) co_return;
    updateOutboxChannel();
    co_await markVisibleAsRead();
}

// --- Live updates --------------------------------------------------------------------------

QCoro::Task<void> ChatConversation::connectSocket() {
    QPointer<ChatConversation> self(this);
    if (!d->container || d->closed) co_return;
    d->wsBase = d->container->read(wsBaseUrlProvider);
    if (d->ws) {
        QObject::disconnect(d->ws.get(), nullptr, this, nullptr);
        co_await closeSocket(std::move(d->ws));
        if (!self || d->closed) co_return;
    }
    QPointer<ProviderContainer> container = d->container;
    auto client =
        std::make_unique<ChatWsClient>(state().roomId, d->wsBase, [container] { return accessTokenOf(container); });
    connect(client.get(), &ChatWsClient::statusChanged, this, &ChatConversation::onWsStatus);
    connect(client.get(), &ChatWsClient::eventReceived, this, &ChatConversation::onWsEvent);
    ChatWsClient *raw = client.get();
    d->ws = std::move(client);
    co_await raw->connect();
}

QCoro::Task<void> ChatConversation::reconnectIfWsBaseChanged() {
    if (!d->container || d->closed) co_return;
    if (d->container->read(wsBaseUrlProvider) == d->wsBase || state().roomId <= 0 || d->selfHash.isEmpty()) co_return;
    try {
        co_await connectSocket();
    } catch (...) {
    }
}

void ChatConversation::onWsStatus(ChatWsStatus status) {
    if (d->closed) return;
    ChatConversationState s = state();
    s.wsStatus = status;
    setState(std::move(s));
    if (status != ChatWsStatus::connected) {
        d->live = false;
        return;
    }
    // Every connection, the first included, catches up from what is held without a gap:
    // messages written before it stood reach no frame. While older unread pages remain,
    // the newer pages bring them (from the same place).
    ++d->connection;
    d->live = false;
    d->framesSince = 0;
    if (!state().hasMoreNewer) runDetached(fetchMissedMessages(), QStringLiteral("chat catch-up"));
}

QCoro::Task<bool> ChatConversation::fetchAfterHeld() {
    QPointer<ChatConversation> self(this);
    if (!d->api || d->selfHash.isEmpty()) co_return false;
    const QString selfHash = d->selfHash;
    const qint64 roomId = state().roomId;
    const std::shared_ptr<ChatApi> api = d->api;
    while (true) {
        // An empty room is read from its start.
        const qint64 after = d->heldThrough.value_or(0);
        const HistoryResult page = co_await api->fetchHistoryAfter(after, selfHash, roomId);
        if (!self || d->closed) co_return false;
        const std::optional<qint64> newest = chatNewestOf(page.messages);
        if (newest && *newest > d->heldThrough.value_or(0)) d->heldThrough = newest;
        const QList<ChatMessageDto> fresh = takeNew(page.messages);
        const QList<ChatMessageDto> resolved = co_await decryptAll(fresh);
        if (!self || d->closed) co_return false;
        if (!resolved.isEmpty()) setState(merged(resolved));
        if (!page.hasMoreNewer) co_return true;
        // A page that says there is more but brings nothing newer would be asked for again.
        if (d->heldThrough.value_or(0) <= after) co_return false;
    }
}

QCoro::Task<void> ChatConversation::fetchMissedMessages() {
    QPointer<ChatConversation> self(this);
    if (d->selfHash.isEmpty() || !d->api) co_return;
    if (d->catchingUp) {
        // What was missed while this connection was down may come after the pages the
        // running catch-up still waits for: it goes once more when it ends.
        d->catchUpAgain = true;
        co_return;
    }
    d->catchingUp = true;
    try {
        while (true) {
            const quint64 connection = d->connection;
            const bool reached = co_await fetchAfterHeld();
            if (!self || d->closed) co_return;
            if (reached && connection == d->connection && state().wsStatus == ChatWsStatus::connected) {
                // Everything up to the newest frame of this connection is held now.
                if (d->framesSince > d->heldThrough.value_or(0)) d->heldThrough = d->framesSince;
                d->live = true;
            }
            if (!std::exchange(d->catchUpAgain, false)) break;
        }
        d->catchUpFailures = 0;
        if (d->catchUpRetry) d->catchUpRetry->stop();
        runDetached(markVisibleAsRead(), QStringLiteral("chat read receipt"));
    } catch (const AccountChangedError &) {
        // Another account is active: nothing of this one is asked for any more.
    } catch (...) {
        // The gap stays until a page fills it: tried again while this connection stands (a
        // new connection catches up by itself).
        if (self && !d->closed) retryCatchUp();
    }
    if (self) {
        d->catchingUp = false;
        d->catchUpAgain = false;
    }
}

void ChatConversation::retryCatchUp() {
    if (!d->catchUpRetry) {
        d->catchUpRetry = Clock::instance().createTimer();
        d->catchUpRetry->setSingleShot(true);
        connect(d->catchUpRetry.get(), &ClockTimer::timeout, this, [this] {
            if (d->closed || d->live || state().wsStatus != ChatWsStatus::connected || state().hasMoreNewer) return;
            runDetached(fetchMissedMessages(), QStringLiteral("chat catch-up"));
        });
    }
    const int doublings = std::min(d->catchUpFailures, 5);
    const qint64 wait = std::min<qint64>(qint64(kCatchUpRetryFirstMs) << doublings, kCatchUpRetryLongestMs);
    ++d->catchUpFailures;
    d->catchUpRetry->start(std::chrono::milliseconds(wait));
}

void ChatConversation::onWsEvent(const ChatWsEvent &event) {
    if (d->closed) return;
    if (event.type == QLatin1String("read")) {
        applyPeerRead(event.upToMessageId);
        return;
    }
    if (event.type != QLatin1String("message")) return;
    if (!event.body || !event.senderHash || !event.id || *event.id <= 0) return;
    const QString body = event.body->trimmed();
    if (body.isEmpty()) return;
    // Frames come in order: once caught up, each one extends what is held without a gap.
    d->framesSince = std::max(d->framesSince, *event.id);
    if (d->live && *event.id > d->heldThrough.value_or(0)) d->heldThrough = *event.id;
    runDetached(handleMessageFrame(*event.id, body, *event.senderHash, event.sentAt), QStringLiteral("chat frame"));
}

QCoro::Task<void> ChatConversation::handleMessageFrame(qint64 id, QString body, QString senderHash,
                                                       std::optional<QDateTime> sentAt) {
    QPointer<ChatConversation> self(this);
    const bool mine = chatMessageIsFromMe(senderHash, d->selfHash);
    ChatMessageDto message;
    message.id = id;
    message.body = body;
    message.senderHash = senderHash;
    message.isMine = mine;
    if (sentAt) message.sentAt = *sentAt;
    // A row sent here takes its echo; a second copy of an enciphered message is dropped.
    if (takeNew({message}).isEmpty()) {
        if (mine && !state().hasMoreNewer) Q_EMIT scrollToEndRequested();
        co_return;
    }
    if (mine) {
        if (holds(state().rows, id)) co_return;
        // Sent from another device (or a body that was not ours to match): what is known of it.
        const QString text = co_await resolveBody(id, body, true);
        if (!self || d->closed || holds(state().rows, id)) co_return;
        ChatConversationState s = state();
        s.rows.append(rowFromBody(text, true, id, formatTime(sentAt)));
        setState(std::move(s));
        if (!state().hasMoreNewer) Q_EMIT scrollToEndRequested();
        co_return;
    }
    if (holds(state().rows, id)) co_return;
    const QString text = co_await resolveBody(id, body, false);
    if (!self || d->closed) co_return;
    if (!holds(state().rows, id)) {
        ChatConversationState s = state();
        s.rows.append(rowFromBody(text, false, id, formatTime(sentAt)));
        setState(std::move(s));
    }
    if (!state().hasMoreNewer) Q_EMIT scrollToEndRequested();
    co_await markVisibleAsRead();
}

QList<ChatMessageDto> ChatConversation::takeNew(const QList<ChatMessageDto> &messages) {
    QList<ChatMessageDto> out;
    ChatConversationState s = state();
    bool changed = false;
    QList<std::pair<quint64, qint64>> taken;
    QList<qint64> shown;
    for (const ChatMessageDto &m : messages) {
        if (m.id < 1) {
            out.append(m);
            continue;
        }
        const bool enciphered = chatBodyIsEnciphered(m.body);
        if (enciphered) {
            // A cipher text is made once: a second copy (a post the network or the user sent
            // again) is the same message, and could not be deciphered again anyway. The
            // sender's text is kept under every id the server gave it.
            const auto seen = d->cipherIds.constFind(m.body);
            if (seen != d->cipherIds.constEnd() && *seen != m.id) {
                if (shareText(s, *seen, m.id)) changed = true;
                continue;
            }
        }
        // One message is one row's: none that a row holds, or a text of the outbox was
        // settled with, is given to another. The press on its way with the body takes it
        // (its answer would name it); else the first failed row that may own it.
        if (m.isMine && !holds(s.rows, m.id) && !(d->outbox && d->outbox->isHeld(m.id))) {
            qsizetype pending = -1;
            qsizetype failed = -1;
            for (qsizetype i = 0; i < s.rows.size(); ++i) {
                const ChatConversationRow &row = s.rows.at(i);
                if (!row.isMine || row.serverId || !row.localKey || row.postedBody != m.body) continue;
                // Its post came after every message held when it was taken.
                const std::optional<ChatOutboxEntry> entry =
                    d->outbox ? d->outbox->entry(row.localKey) : std::optional<ChatOutboxEntry>();
                if (entry && m.id <= entry->after) continue;
                if (row.isPending()) {
                    if (pending < 0) pending = i;
                } else if (failed < 0 && (enciphered || row.outcomeUnknown)) {
                    // A failed row takes a copy only when the copy can be no other message's:
                    // a cipher text, or a post whose answer was lost.
                    failed = i;
                }
            }
            if (pending >= 0 && failed >= 0) {
                // Equal bodies: the message may be the press's on its way or the lost post's,
                // taken late. It waits aside until that press's answer names its own.
                if (!std::any_of(d->aside.begin(), d->aside.end(),
                                 [&m](const ChatMessageDto &x) { return x.id == m.id; }))
                    d->aside.append(m);
                continue;
            }
            const qsizetype claimed = pending >= 0 ? pending : failed;
            if (claimed >= 0) {
                ChatConversationRow &row = s.rows[claimed];
                row.serverId = m.id;
                if (m.sentAt.isValid()) row.time = formatTime(m.sentAt);
                row.sendFailed = false;
                row.outcomeUnknown = false;
                row.readByPeer = m.readByPeer();
                taken.append({row.localKey, m.id});
                // The text typed here is the message's: the outbox keeps it on the device
                // under the message's id as it lets the entry go.
                if (row.text) d->plaintext.insert(m.id, *row.text);
                if (enciphered) d->cipherIds.insert(m.body, m.id);
                changed = true;
                continue;
            }
        }
        if (enciphered) d->cipherIds.insert(m.body, m.id);
        // A row of its own shows it: no text of the outbox is settled with it.
        if (m.isMine) shown.append(m.id);
        out.append(m);
    }
    if (changed) setState(std::move(s));
    if (d->outbox) {
        // The server holds them: they leave the outbox (the rows have their ids already).
        const bool nested = std::exchange(d->takingNew, true);
        for (const auto &[key, id] : std::as_const(taken)) d->outbox->taken(key, id);
        for (const qint64 id : std::as_const(shown)) d->outbox->held(id);
        d->takingNew = nested;
        // A press that took its message no longer claims what waited aside.
        if (!nested && !taken.isEmpty()) offerAside();
    }
    return out;
}

void ChatConversation::offerAside() {
    if (d->aside.isEmpty() || d->takingNew || d->closed) return;
    // What is left once the press's answer came (or it failed) is no longer ambiguous.
    const QList<ChatMessageDto> waiting = std::exchange(d->aside, {});
    const QList<ChatMessageDto> fresh = takeNew(waiting);
    if (!fresh.isEmpty()) runDetached(showOwn(fresh), QStringLiteral("chat own messages"));
}

QCoro::Task<void> ChatConversation::showOwn(QList<ChatMessageDto> messages) {
    QPointer<ChatConversation> self(this);
    const QList<ChatMessageDto> resolved = co_await decryptAll(std::move(messages));
    if (!self || d->closed) co_return;
    setState(merged(resolved));
}

bool ChatConversation::shareText(ChatConversationState &s, qint64 shownId, qint64 copyId) {
    const std::optional<QString> shown = knownText(shownId);
    const std::optional<QString> copy = knownText(copyId);
    if (shown && !copy) {
        rememberPlaintext(copyId, *shown);
        return false;
    }
    if (!copy || shown) return false;
    // The copy's text was kept on this device (sent from here): the row shown for the first
    // copy reads it too.
    rememberPlaintext(shownId, *copy);
    bool changed = false;
    for (ChatConversationRow &row : s.rows) {
        if (row.serverId == shownId && row.isMine && row.text != copy) {
            row.text = copy;
            changed = true;
        }
    }
    return changed;
}

void ChatConversation::applyPeerRead(std::optional<qint64> upTo) {
    if (!upTo || *upTo <= 0) return;
    ChatConversationState s = state();
    bool any = false;
    for (ChatConversationRow &row : s.rows) {
        if (row.isMine && row.serverId && *row.serverId <= *upTo && !row.readByPeer) {
            row.readByPeer = true;
            any = true;
        }
    }
    if (any) setState(std::move(s));
}

QCoro::Task<void> ChatConversation::markVisibleAsRead() {
    if (!d->seen || d->closed || !d->api) co_return;
    const std::optional<qint64> upTo = chatReceiptUpTo(state().rows, d->heldThrough, d->unreadable);
    if (!upTo || *upTo <= 0) co_return;
    co_await postReadReceipt(d->api, d->container, state().roomId, *upTo);
}

void ChatConversation::setSeen(bool seen) {
    if (d->seen == seen) return;
    d->seen = seen;
    // What arrived while nobody could see it is read now.
    if (seen && !d->closed && !state().loading) runDetached(markVisibleAsRead(), QStringLiteral("chat read receipt"));
}

bool ChatConversation::isSeen() const { return d->seen; }

void ChatConversation::close() {
    if (d->closed) return;
    d->closed = true;
    d->apiBaseListener.close();
    if (d->catchUpRetry) d->catchUpRetry->stop();
    // Texts deciphered by a page still on its way: a Signal message reads only once.
    d->storeUnstored(state().roomId);
    const std::optional<qint64> upTo =
        d->seen ? chatReceiptUpTo(state().rows, d->heldThrough, d->unreadable) : std::nullopt;
    if (upTo && *upTo > 0 && d->api)
        runDetached(postReadReceipt(d->api, d->container, state().roomId, *upTo), QStringLiteral("chat read receipt"));
    // The room's own messages on their way go on without it.
    if (d->outbox) QObject::disconnect(d->outbox.get(), nullptr, this, nullptr);
    if (d->ws) {
        QObject::disconnect(d->ws.get(), nullptr, this, nullptr);
        runDetached(closeSocket(std::move(d->ws)), QStringLiteral("chat socket"));
    }
}
