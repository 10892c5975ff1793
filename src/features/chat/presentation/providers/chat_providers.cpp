#include "features/chat/presentation/providers/chat_providers.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "features/chat/data/chat_api.h"

Provider<std::monostate> chatRoomsProvider("chatRoomsProvider", [](Ref &) { return std::monostate(); });
// The rooms belong to one account and change with every financial event.
[[maybe_unused]] static const bool chatRoomsScoped =
    AccountScope::registerPerAccount(chatRoomsProvider) && AccountScope::registerFinancial(chatRoomsProvider);

Provider<std::shared_ptr<ChatApi>> chatApiProvider("chatApiProvider", [](Ref &ref) {
    return std::make_shared<ChatApi>(ref.watch(dioProvider));
});

QCoro::Task<std::optional<qint64>> resolveChatRoomForCounterparty(ProviderContainer *container,
                                                                  domain::Contact contact) {
    if (!container || !contact.canMessage()) co_return std::nullopt;
    const QString peer = *contact.userHash;
    co_await AccountManager::instance().init();
    const std::optional<LocalAccount> own = AccountManager::instance().activeAccount();
    if (!own || own->hashId.isEmpty()) co_return std::nullopt;
    const bool buyer = own->role == QLatin1String("buyer");
    const QString seller = buyer ? peer : own->hashId;
    const QString buyerHash = buyer ? own->hashId : peer;
    const std::shared_ptr<ChatApi> api = container->read(chatApiProvider);
    const ChatRoomsPage rooms = co_await api->listRooms(100, 1);
    for (const ChatRoomSummary &room : rooms.rooms)
        if (room.sellerHash == seller && room.buyerHash == buyerHash) co_return room.roomId;
    const ChatRoomSummary created = co_await api->createRoom(seller, buyerHash);
    container->invalidate(chatRoomsProvider);
    co_return created.roomId;
}
