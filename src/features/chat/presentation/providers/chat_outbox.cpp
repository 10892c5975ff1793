#include "features/chat/presentation/providers/chat_outbox.h"

#include "core/account/unsent_work_guard.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/network_error.h"
#include "core/utils/number_format.h"
#include "core/wallet/wallet_refresh_coordinator.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/chat_crypto.h"
#include "features/chat/data/local_message_store.h"
#include "features/chat/data/signal_service.h"
#include "features/chat/presentation/providers/chat_providers.h"

#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace {

QHash<QString, std::shared_ptr<ChatOutbox>> &chatOutboxes() {
    static QHash<QString, std::shared_ptr<ChatOutbox>> outboxes;
    return outboxes;
}

QString chatOutboxKey(const QString &account, const QString &selfHash, qint64 roomId) {
    return account + QLatin1Char(':') + selfHash + QLatin1Char(':') + QString::number(roomId);
}

quint64 &chatOutboxLastKey() {
    static quint64 last = 0;
    return last;
}

// A body only this one message has: a cipher text is never made twice.
bool chatOutboxEnciphered(const QString &body) {
    return SignalService::isSignalMessage(body) || ChatCrypto::isEncrypted(body);
}

// Whether the server may hold a post that failed: its answer was lost on the way (the
// request went and nothing readable came back), or it came back unreadable.
bool chatPostAnswerLost(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &network) {
        return network.outcomeUnknown();
    } catch (const OnlineRequiredException &) {
        return false;
    } catch (const AccountChangedError &) {
        return false;
    } catch (...) {
        // The answer came (2xx) and could not be read: the server took it.
    }
    return true;
}

// Texts lost when the process ends are named in the question before quitting.
[[maybe_unused]] const bool chatOutboxNamed = UnsentWorkGuard::registerUnsentElsewhere([](AccountLeaving leaving) {
    if (leaving != AccountLeaving::quit) return QString();
    const int count = ChatOutbox::unsentCount();
    return count > 0 ? ChatOutbox::unsentPhrase(count) : QString();
});

} // namespace

QString ChatOutboxEntry::content() const {
    if (imageFileId) return encodeChatImageMessage(*imageFileId);
    return text.value_or(QString());
}

QString chatErrorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &network) {
        if (network.outcomeUnknown()) {
            const bool late = network.kind() == NetworkError::Kind::sendTimeout ||
                              network.kind() == NetworkError::Kind::receiveTimeout;
            return late ? ErrorTexts::requestTimedOutOutcomeUnknown() : ErrorTexts::outcomeUnknown();
        }
        const QJsonValue data = network.responseData();
        if (data.isObject()) {
            const QJsonValue entry = data.toObject().value(QStringLiteral("error"));
            if (!entry.isUndefined() && !entry.isNull())
                return mapApiError(entry.isString() ? entry.toString() : entry.toVariant().toString());
        }
        return mapApiError(network.message());
    } catch (const std::exception &other) {
        return mapApiError(QString::fromUtf8(other.what()));
    } catch (...) {
    }
    return mapApiError(QString());
}

std::shared_ptr<ChatOutbox> ChatOutbox::of(const AccountWork &work, const QString &selfHash, qint64 roomId) {
    const QString key = chatOutboxKey(work.account(), selfHash, roomId);
    std::shared_ptr<ChatOutbox> &slot = chatOutboxes()[key];
    if (!slot) slot = std::shared_ptr<ChatOutbox>(new ChatOutbox(work, roomId));
    return slot;
}

int ChatOutbox::unsentCount() {
    int count = 0;
    for (const std::shared_ptr<ChatOutbox> &outbox : std::as_const(chatOutboxes()))
        count += int(outbox->m_entries.size());
    return count;
}

QString ChatOutbox::unsentPhrase(int count) { return formatPersianInt(count) + QStringLiteral(" پیام گفتگو"); }

void ChatOutbox::forgetAll() {
    const QHash<QString, std::shared_ptr<ChatOutbox>> outboxes = std::exchange(chatOutboxes(), {});
    for (const std::shared_ptr<ChatOutbox> &outbox : outboxes) {
        outbox->m_forgotten = true;
        // Nobody waits for entries of a forgotten outbox.
        const QList<quint64> keys = outbox->m_settled.keys();
        for (const quint64 key : keys) outbox->settle(key);
    }
}

ChatOutbox::ChatOutbox(AccountWork work, qint64 roomId) : m_work(std::move(work)), m_roomId(roomId) {}

ChatOutbox::~ChatOutbox() {
    const QList<quint64> keys = m_settled.keys();
    for (const quint64 key : keys) settle(key);
}

std::optional<ChatOutboxEntry> ChatOutbox::entry(quint64 localKey) const {
    for (const ChatOutboxEntry &e : m_entries)
        if (e.localKey == localKey) return e;
    return std::nullopt;
}

ChatOutboxEntry *ChatOutbox::find(quint64 localKey) {
    for (ChatOutboxEntry &e : m_entries)
        if (e.localKey == localKey) return &e;
    return nullptr;
}

void ChatOutbox::setChannel(ChatOutboxChannel channel) {
    m_channel = std::move(channel);
    const bool waiting = std::any_of(m_entries.begin(), m_entries.end(),
                                     [](const ChatOutboxEntry &e) { return e.step == ChatOutboxEntry::Step::waiting; });
    if (waiting) runDetached(drain(shared_from_this()), QStringLiteral("chat outbox"));
}

bool ChatOutbox::hasChannel() const { return m_channel && m_channel->api; }

quint64 ChatOutbox::add(std::optional<QString> text, std::optional<qint64> imageFileId, qint64 after) {
    ChatOutboxEntry e;
    e.localKey = ++chatOutboxLastKey();
    e.text = std::move(text);
    e.imageFileId = imageFileId;
    e.after = after;
    m_entries.append(e);
    m_settled.insert(e.localKey, std::make_shared<async_detail::Outcome<void>>());
    Q_EMIT changed();
    runDetached(drain(shared_from_this()), QStringLiteral("chat outbox"));
    return e.localKey;
}

bool ChatOutbox::resend(quint64 localKey) {
    ChatOutboxEntry *e = find(localKey);
    if (!e || e->step != ChatOutboxEntry::Step::failed) return false;
    e->step = ChatOutboxEntry::Step::waiting;
    e->askBeforeSending = false;
    e->sendAnyway = false;
    m_settled.insert(localKey, std::make_shared<async_detail::Outcome<void>>());
    Q_EMIT changed();
    runDetached(drain(shared_from_this()), QStringLiteral("chat outbox"));
    return true;
}

bool ChatOutbox::sendAnyway(quint64 localKey) {
    ChatOutboxEntry *e = find(localKey);
    if (!e || e->step != ChatOutboxEntry::Step::failed || !e->askBeforeSending) return false;
    e->step = ChatOutboxEntry::Step::waiting;
    e->askBeforeSending = false;
    e->sendAnyway = true;
    m_settled.insert(localKey, std::make_shared<async_detail::Outcome<void>>());
    Q_EMIT changed();
    runDetached(drain(shared_from_this()), QStringLiteral("chat outbox"));
    return true;
}

void ChatOutbox::discard(quint64 localKey) {
    const ChatOutboxEntry *e = find(localKey);
    if (!e || e->step != ChatOutboxEntry::Step::failed) return;
    // The server refused every post of it: nothing of it can arrive, and its text goes. One
    // whose answer was lost keeps it, as the server may take it still.
    if (!e->outcomeUnknown && e->textKept && e->postedBody && m_channel && m_channel->store)
        runDetached(m_channel->store->forgetPosted(m_roomId, *e->postedBody), QStringLiteral("chat local text"));
    remove(localKey);
}

void ChatOutbox::taken(quint64 localKey, qint64 messageId) {
    if (messageId > 0) m_held.insert(messageId);
    const ChatOutboxEntry *e = find(localKey);
    if (!e) return;
    if (m_channel) keepText(*e, messageId, m_channel->store);
    remove(localKey);
}

void ChatOutbox::keepText(const ChatOutboxEntry &entry, qint64 messageId,
                          const std::shared_ptr<LocalMessageStore> &store) {
    if (!store || messageId < 1 || entry.imageFileId || !entry.text) return;
    // The text typed here is the message's, whoever shows it later.
    if (entry.textKept && entry.postedBody)
        runDetached(store->settlePosted(m_roomId, messageId, *entry.postedBody, *entry.text),
                    QStringLiteral("chat local text"));
    else
        runDetached(store->put(m_roomId, messageId, *entry.text), QStringLiteral("chat local text"));
}

void ChatOutbox::held(qint64 messageId) {
    if (messageId > 0) m_held.insert(messageId);
}

void ChatOutbox::remove(quint64 localKey) {
    m_entries.removeIf([localKey](const ChatOutboxEntry &e) { return e.localKey == localKey; });
    Q_EMIT changed();
    settle(localKey);
}

void ChatOutbox::settle(quint64 localKey) {
    const std::shared_ptr<async_detail::Outcome<void>> outcome = m_settled.take(localKey);
    if (outcome && !outcome->done) outcome->finishWithValue(std::monostate{});
}

QCoro::Task<void> ChatOutbox::settled(quint64 localKey) {
    const std::shared_ptr<async_detail::Outcome<void>> outcome = m_settled.value(localKey);
    if (!outcome) co_return;
    co_await async_detail::waitUntilDone<void>(outcome);
}

void ChatOutbox::setStep(quint64 localKey, ChatOutboxEntry::Step step) {
    ChatOutboxEntry *e = find(localKey);
    if (!e || e->step == step) return;
    e->step = step;
    Q_EMIT changed();
}

void ChatOutbox::fail(quint64 localKey, const std::optional<QString> &text, bool outcomeUnknown, bool ask) {
    ChatOutboxEntry *e = find(localKey);
    if (!e) return;
    e->step = ChatOutboxEntry::Step::failed;
    // A post whose answer was lost may still arrive, whatever became of a later try.
    e->outcomeUnknown = e->outcomeUnknown || outcomeUnknown;
    e->askBeforeSending = e->outcomeUnknown && ask;
    e->sendAnyway = false;
    Q_EMIT changed();
    if (text) Q_EMIT failed(localKey, *text);
    settle(localKey);
}

void ChatOutbox::complete(quint64 localKey, const ChatMessageDto &stored, const ChatOutboxChannel &channel) {
    const ChatOutboxEntry *e = find(localKey);
    const QString content = e ? e->content() : QString();
    if (stored.id > 0) m_held.insert(stored.id);
    if (e) {
        keepText(*e, stored.id, channel.store);
        m_entries.removeIf([localKey](const ChatOutboxEntry &x) { return x.localKey == localKey; });
        Q_EMIT posted(localKey, stored, content);
        Q_EMIT changed();
    }
    settle(localKey);
    WalletRefreshCoordinator::instance().notifyWalletMaybeStale();
}

QCoro::Task<void> ChatOutbox::drain(std::shared_ptr<ChatOutbox> self) {
    if (self->m_draining || !self->hasChannel()) co_return;
    self->m_draining = true;
    while (!self->m_forgotten) {
        std::optional<quint64> next;
        for (const ChatOutboxEntry &e : std::as_const(self->m_entries)) {
            if (e.step == ChatOutboxEntry::Step::waiting) {
                next = e.localKey;
                break;
            }
        }
        if (!next) break;
        try {
            co_await self->sendOne(*next);
        } catch (...) {
            self->fail(*next, chatErrorText(std::current_exception()));
        }
    }
    self->m_draining = false;
}

QCoro::Task<void> ChatOutbox::sendOne(quint64 localKey) {
    const ChatOutboxChannel channel = *m_channel;
    ChatOutboxEntry *e = find(localKey);
    if (!e) co_return;
    setStep(localKey, ChatOutboxEntry::Step::sending);
    // Posted only as the account that wrote it, while it is the active one.
    if (!m_work.isCurrent()) {
        fail(localKey, std::nullopt);
        co_return;
    }

    if (e->outcomeUnknown) {
        // The last answer was lost: what the server holds decides, before anything goes again.
        const bool anyway = std::exchange(e->sendAnyway, false);
        const Look look = co_await lookFor(localKey, channel);
        if (gone(localKey)) co_return;
        if (look.found == Found::held) {
            complete(localKey, look.message, channel);
            co_return;
        }
        if (look.found == Found::unknown) {
            fail(localKey, ErrorTexts::outcomeUnknown(), true);
            co_return;
        }
        // Not there yet: the server may still take the first post. It goes again only on the
        // user's word that it may arrive twice.
        if (!anyway) {
            fail(localKey, std::nullopt, true, true);
            co_return;
        }
    }

    e = find(localKey);
    const bool structural = e->imageFileId.has_value();
    const QString content = e->content();
    const QString peer = channel.peerHash;
    const bool enciphered = !structural && !peer.isEmpty();
    if (enciphered && channel.signal) {
        // Nothing goes to keys the peer no longer holds: after a pause his published keys
        // are looked at again before the text is enciphered.
        bool changed = channel.signal->hasChangedIdentity(peer);
        if (!changed) {
            try {
                changed = co_await channel.signal->publishedIdentityChanged(channel.api, peer,
                                                                            SignalService::Look::afterPause);
            } catch (...) {
                // Not known now: looked at again by a later send.
            }
            if (gone(localKey)) co_return;
        }
        if (changed) {
            fail(localKey, std::nullopt);
            Q_EMIT peerIdentityChanged();
            co_return;
        }
    }

    QString body;
    const std::optional<QString> lastBody = find(localKey)->postedBody;
    if (lastBody && (!enciphered || chatOutboxEnciphered(*lastBody))) {
        // The same body again: should the server hold the first after all, the copies read as
        // one message.
        body = *lastBody;
    } else if (!enciphered) {
        body = content;
    } else if (channel.signal) {
        try {
            body = co_await channel.signal->encrypt(peer, content);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (gone(localKey)) co_return;
            fail(localKey, chatErrorText(error));
            co_return;
        }
        if (gone(localKey)) co_return;
    } else if (channel.legacySecret) {
        body = ChatCrypto::encrypt(content, *channel.legacySecret);
    } else {
        fail(localKey, std::nullopt);
        Q_EMIT secureChannelMissing();
        co_return;
    }

    {
        ChatOutboxEntry *sending = find(localKey);
        sending->postedBody = ChatApi::outgoingBody(body);
        Q_EMIT changed();
    }
    const QString posted = *find(localKey)->postedBody;
    if (!structural && chatOutboxEnciphered(posted) && channel.store && !find(localKey)->textKept) {
        // Only this device can read the body as written: the text is kept by it before it
        // leaves, for the message the server may take after the row or the process is gone.
        bool kept = false;
        try {
            co_await channel.store->keepPosted(m_roomId, posted, content);
            kept = true;
        } catch (...) {
            // The device's store cannot take it: the text goes all the same, as it always did.
        }
        if (gone(localKey)) co_return;
        find(localKey)->textKept = kept;
    }
    if (!m_work.isCurrent()) {
        fail(localKey, std::nullopt);
        co_return;
    }
    std::exception_ptr failure;
    ChatMessageDto stored;
    try {
        const std::shared_ptr<ChatApi> api = channel.api;
        stored = co_await api->sendMessage(body, channel.selfHash, m_roomId, peer.isEmpty());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        complete(localKey, stored, channel);
        co_return;
    }
    // Its copy may have been seen meanwhile (an echo): then it went.
    if (gone(localKey)) co_return;
    if (!chatPostAnswerLost(failure)) {
        fail(localKey, chatErrorText(failure));
        co_return;
    }
    // The server may hold it: ask before the entry says anything.
    find(localKey)->outcomeUnknown = true;
    const Look look = co_await lookFor(localKey, channel);
    if (gone(localKey)) co_return;
    if (look.found == Found::held) {
        complete(localKey, look.message, channel);
        co_return;
    }
    // Not there yet is not never: the server may take it late, and its copy seen then
    // settles the entry.
    fail(localKey, isUnknownOutcome(failure) ? chatErrorText(failure) : ErrorTexts::outcomeUnknown(), true);
}

bool ChatOutbox::gone(quint64 localKey) {
    if (!m_forgotten && find(localKey)) return false;
    settle(localKey);
    return true;
}

int ChatOutbox::earlierUnknownPresses(quint64 localKey, const QString &body) const {
    int count = 0;
    for (const ChatOutboxEntry &e : m_entries) {
        if (e.localKey == localKey) break;
        if (e.outcomeUnknown && e.postedBody == body) ++count;
    }
    return count;
}

QCoro::Task<ChatOutbox::Look> ChatOutbox::lookFor(quint64 localKey, ChatOutboxChannel channel) {
    const ChatOutboxEntry *e = find(localKey);
    if (!e || !e->postedBody) co_return Look{Found::absent, {}};
    const QString body = *e->postedBody;
    qint64 after = e->after;
    const std::shared_ptr<ChatApi> api = channel.api;
    // The own messages with the body, oldest first.
    QList<ChatMessageDto> found;
    try {
        while (true) {
            const HistoryResult page = co_await api->fetchHistoryAfter(after, channel.selfHash, m_roomId);
            qint64 newest = after;
            for (const ChatMessageDto &m : page.messages) {
                if (m.isMine && m.id > after && m.body == body) found.append(m);
                newest = std::max(newest, m.id);
            }
            if (!page.hasMoreNewer) break;
            // A page that says there is more but brings nothing newer tells nothing.
            if (newest <= after) co_return Look{Found::unknown, {}};
            after = newest;
        }
    } catch (...) {
        co_return Look{Found::unknown, {}};
    }
    // What the rows hold now, and the presses before this one now.
    std::sort(found.begin(), found.end(), [](const ChatMessageDto &a, const ChatMessageDto &b) { return a.id < b.id; });
    found.removeIf([this](const ChatMessageDto &m) { return m_held.contains(m.id); });
    const int ahead = earlierUnknownPresses(localKey, body);
    if (found.size() > ahead) co_return Look{Found::held, found.at(ahead)};
    // Every such message may be an earlier press's: which one is this post's is not known.
    if (!found.isEmpty()) co_return Look{Found::unknown, {}};
    co_return Look{Found::absent, {}};
}
