#include "features/chat/presentation/providers/chat_providers.h"

#include "core/account/account_providers.h"
#include "core/auth/auth_session.h"

namespace {

QCoro::Task<std::optional<QString>> signedInAccessToken() { co_return co_await AuthSession::accessToken(); }

} // namespace

Provider<std::optional<QString>> activeUserHashProvider(
    "activeUserHashProvider", [](Ref &ref) { return ref.watch(activeAccountHashProvider); });

FutureProvider<std::optional<QString>> chatAccessTokenProvider("chatAccessTokenProvider", [](Ref &ref) {
    ref.watch(activeAccountHashProvider);
    return signedInAccessToken();
});

Provider<std::monostate> chatRoomsProvider("chatRoomsProvider", [](Ref &) { return std::monostate(); });
