#pragma once

#include "core/providers/provider.h"

#include <QString>

#include <optional>
#include <variant>

// The chat's view of the signed-in account.

// The active account's hash as the chat sees it; none without an active account.
extern Provider<std::optional<QString>> activeUserHashProvider;
// The signed-in account's access token, or none; read again when the active account changes.
extern FutureProvider<std::optional<QString>> chatAccessTokenProvider;
// The first page of the user's chat rooms. The chat gives this entry its rooms when it
// lands; until then it holds nothing, and an account change or a flush invalidates it.
extern Provider<std::monostate> chatRoomsProvider;
