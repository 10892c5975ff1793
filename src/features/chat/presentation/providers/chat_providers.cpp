/*
 * Wires the chat's providers and the free functions that find a room, register keys and code
 * picture messages. Room list and support room both load through the client that chatApiProvider
 * gives, and the peer's hash and name are derived from a room and the active account's hash. The
 * two longer coroutines, resolveChatRoomForCounterparty() and ensureChatPublicKeyRegistered(), tie
 * their work to the account active when they begin and check it again after waits, before they
 * write to the server. They hold the container through a QPointer, because it may be destroyed
 * while they wait.
 */
#include "features/chat/presentation/providers/chat_providers.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/account/account_work.h"
#include "core/auth/app_launch.h"
#include "core/auth/jwt_claims.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/chat_crypto.h"
#include "features/chat/data/signal_service.h"

#include <QPointer>

namespace {

// Encoding and parsing share these two markers. Changing either would make picture messages
// already sent read as ordinary text.
const QString kImagePrefix = QStringLiteral("[[qv-file:");
const QString kImageSuffix = QStringLiteral("]]");

// The coroutine takes the client by value, so its frame keeps the client alive while the request
// is on its way, even if the provider drops it.
QCoro::Task<ChatRoomsPage> firstRoomsPage(std::shared_ptr<ChatApi> api) { co_return co_await api->listRooms(20, 1); }

QCoro::Task<ChatRoomSummary> supportRoom(std::shared_ptr<ChatApi> api) { co_return co_await api->getSupportRoom(); }

QCoro::Task<std::optional<QString>> selfSenderHash(QCoro::Task<std::optional<QString>> token) {
    const std::optional<QString> accessToken = co_await std::move(token);
    // The accounts must be loaded before activeAccount() is asked below. The token's subject still
    // wins: the stored account counts only when the subject is missing or blank.
    co_await AccountManager::instance().init();
    const std::optional<QString> subject = JwtClaims::subjectFromAccessToken(accessToken);
    if (subject && !subject->trimmed().isEmpty()) co_return normalizeChatUserHash(*subject);
    const std::optional<LocalAccount> account = AccountManager::instance().activeAccount();
    if (account && !account->hashId.trimmed().isEmpty()) co_return normalizeChatUserHash(account->hashId);
    co_return std::nullopt;
}

QCoro::Task<QString> peerDisplayName(std::optional<QString> peer, bool peerIsSeller) {
    if (!peer) co_return QStringLiteral("مشتری");
    const QString key = *peer;
    co_return co_await resolveCounterpartyDisplayName(key, peerIsSeller);
}

// The launch decision lives below the chat; it reaches the registration through this hook.
[[maybe_unused]] const bool chatKeysAtLaunch = [] {
    // Runs during static initialisation, before main(), so the hook is in place without any call
    // from the launch code. Only the function is stored here; the registration itself starts when
    // the hook is called with a container.
    setChatKeyRegistration([](ProviderContainer *container) { return ensureChatPublicKeyRegistered(container); });
    return true;
}();

} // namespace

FutureProvider<ChatRoomsPage> chatRoomsProvider("chatRoomsProvider",
                                                [](Ref &ref) { return firstRoomsPage(ref.watch(chatApiProvider)); });
// The rooms belong to one account and change with every financial event.
[[maybe_unused]] static const bool chatRoomsScoped =
    AccountScope::registerPerAccount(chatRoomsProvider) && AccountScope::registerFinancial(chatRoomsProvider);

Provider<std::shared_ptr<ChatApi>> chatApiProvider("chatApiProvider", [](Ref &ref) {
    return std::make_shared<ChatApi>(AccountWork::ofEntry(ref).client(ref));
});

FutureProvider<std::optional<QString>> chatSelfSenderHashProvider("chatSelfSenderHashProvider", [](Ref &ref) {
    return selfSenderHash(chatAccessTokenProvider.watchFuture(ref));
});
[[maybe_unused]] static const bool chatSelfScoped = AccountScope::registerPerAccount(chatSelfSenderHashProvider);

FutureProvider<ChatRoomSummary> supportRoomProvider("supportRoomProvider",
                                                    [](Ref &ref) { return supportRoom(ref.watch(chatApiProvider)); });
[[maybe_unused]] static const bool supportRoomScoped = AccountScope::registerPerAccount(supportRoomProvider);

std::optional<QString> chatPeerHashOf(const ChatRoomSummary &room, const std::optional<QString> &ownHash) {
    if (!ownHash || ownHash->isEmpty()) return std::nullopt;
    // With seller A and buyer B, own hash A gives B and own hash B gives A. A hash that is neither
    // also gives the seller, as only the seller's side is compared.
    return room.sellerHash == *ownHash ? room.buyerHash : room.sellerHash;
}

ProviderFamily<Provider<std::optional<QString>>, ChatRoomSummary> chatPeerHashProvider(
    "chatPeerHashProvider",
    [](Ref &ref, const ChatRoomSummary &room) { return chatPeerHashOf(room, ref.watch(activeUserHashProvider)); });

FutureProviderFamily<QString, ChatRoomSummary> chatPeerDisplayNameProvider(
    "chatPeerDisplayNameProvider", [](Ref &ref, const ChatRoomSummary &room) {
        const std::optional<QString> own = ref.watch(activeUserHashProvider);
        // The flag passed on describes the peer, not the user: when the user is the room's buyer,
        // the peer is its seller. Without an own hash the peer is empty too, and peerDisplayName()
        // answers with its fixed word before it looks at the flag.
        const bool ownIsBuyer = own && *own == room.buyerHash;
        return peerDisplayName(chatPeerHashOf(room, own), ownIsBuyer);
    });

QCoro::Task<std::optional<qint64>> resolveChatRoomForCounterparty(ProviderContainer *container,
                                                                  domain::Contact contact) {
    if (!container || !contact.canMessage()) co_return std::nullopt;
    // The dereference relies on canMessage() being true only for a contact that has a user hash.
    const QString peer = *contact.userHash;
    const QPointer<ProviderContainer> alive(container);
    co_await AccountManager::instance().init();
    if (!alive) co_return std::nullopt;
    const std::optional<LocalAccount> own = AccountManager::instance().activeAccount();
    if (!own || own->hashId.isEmpty()) co_return std::nullopt;
    // The room is the active account's: both requests carry it, and the room is not created
    // once another account is active.
    const AccountWork work(own->hashId);
    // The contact takes the side the active account does not. For an account A with the role buyer
    // and a contact B, the pair is seller B and buyer A; with another role it is seller A and
    // buyer B.
    const bool buyer = own->role == QLatin1String("buyer");
    const QString seller = buyer ? peer : own->hashId;
    const QString buyerHash = buyer ? own->hashId : peer;
    // No await lies between the check of `alive` and this read, so the container cannot have gone
    // in the meantime. From here on the coroutine uses its own bound client, not the container.
    const std::shared_ptr<ChatApi> api = container->read(chatApiProvider)->boundTo(work);
    const ChatRoomsPage rooms = co_await api->listRooms(100, 1);
    // Throws when the account changed while the list was loading. It has to stand before
    // createRoom(), or a room would be created for an account the user has left.
    work.ensureCurrent();
    // Both hashes must match exactly, and the first match wins. Only the hundred rooms asked for
    // above are searched, so a pair whose room lies beyond them goes on to createRoom().
    for (const ChatRoomSummary &room : rooms.rooms)
        if (room.sellerHash == seller && room.buyerHash == buyerHash) co_return room.roomId;
    const ChatRoomSummary created = co_await api->createRoom(seller, buyerHash);
    // The cached list lacks the new room and is loaded again, but only while the container lives
    // and the same account is active. The room's id is returned in either case.
    if (alive && work.isCurrent()) alive->invalidate(chatRoomsProvider);
    co_return created.roomId;
}

QCoro::Task<void> ensureChatPublicKeyRegistered(ProviderContainer *container) {
    // Runs in the background: the container may go (an account switch, a closed window) at
    // any await, and is read only while it is still there. The keys are the account's that
    // was active when it began: every request carries that account, and the work stops at
    // its next wait once another account is active.
    const QPointer<ProviderContainer> alive(container);
    if (!alive) co_return;
    try {
        const AccountWork work = co_await AccountWork::begin();
        if (!alive) co_return;
        const std::optional<QString> token = co_await chatAccessTokenProvider.future(*container);
        if (!alive) co_return;
        work.ensureCurrent();
        // The token's subject names the key's owner; the account the work began with stands in
        // when there is no subject. An empty result ends the registration before any key is
        // touched.
        std::optional<QString> user = JwtClaims::subjectFromAccessToken(token);
        if (!user && !work.account().isEmpty()) user = work.account();
        const QString hash = normalizeChatUserHash(user.value_or(QString()));
        if (hash.isEmpty()) co_return;
        const std::shared_ptr<ChatApi> api = container->read(chatApiProvider)->boundTo(work);
        // An inner try of its own keeps a failure of the Signal step from skipping the older key
        // below.
        try {
            const std::shared_ptr<SignalService> signal = SignalService::forUser(hash);
            co_await signal->init();
            work.ensureCurrent();
            co_await signal->publishIfNeeded(api);
        } catch (const AccountChangedError &) {
            // Passed on to the outer handler, which ends the registration. Without this clause the
            // catch-all below would swallow the account change like any other Signal failure.
            throw;
        } catch (...) {
            // The older scheme's key is published all the same.
        }
        // Needed although the Signal step checks too: that step may have failed on something else
        // after the account changed, and its failure was swallowed.
        work.ensureCurrent();
        const QString publicKey = co_await ChatCrypto::getPublicKeyBase64(hash);
        // The key was fetched across an await, so the account is checked once more before the key
        // is sent.
        work.ensureCurrent();
        co_await api->registerPublicKey(publicKey);
    } catch (...) {
        // Tried again at the next launch (and by every conversation that opens).
    }
}

QString encodeChatImageMessage(qint64 fileId) { return kImagePrefix + QString::number(fileId) + kImageSuffix; }

std::optional<qint64> tryParseChatImageFileId(const QString &body) {
    const QString trimmed = body.trimmed();
    if (!trimmed.startsWith(kImagePrefix) || !trimmed.endsWith(kImageSuffix)) return std::nullopt;
    // Keeps the length passed to mid() from going negative should the markers ever be able to
    // overlap.
    if (trimmed.size() < kImagePrefix.size() + kImageSuffix.size()) return std::nullopt;
    // For "[[qv-file:42]]" the size is 14, the prefix 10 and the suffix 2, so two characters from
    // index 10 are taken: "42". Nothing between the markers, or anything that is not a whole
    // number in range, fails the conversion and gives no id.
    const QString digits = trimmed.mid(kImagePrefix.size(), trimmed.size() - kImagePrefix.size() - kImageSuffix.size());
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return id;
}
