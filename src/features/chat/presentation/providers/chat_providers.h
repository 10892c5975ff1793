#pragma once

#include "core/providers/provider.h"
#include "shared/domain/ledger_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class ChatApi;
class ProviderContainer;

// The chat's view of the signed-in account.

// The active account's hash as the chat sees it; none without an active account.
extern Provider<std::optional<QString>> activeUserHashProvider;
// The signed-in account's access token, or none; read again when the active account changes.
extern FutureProvider<std::optional<QString>> chatAccessTokenProvider;
// The first page of the user's chat rooms. The chat gives this entry its rooms when it
// lands; until then it holds nothing, and an account change or a flush invalidates it.
extern Provider<std::monostate> chatRoomsProvider;

// The chat service's client over the application's HTTP client.
extern Provider<std::shared_ptr<ChatApi>> chatApiProvider;

// The chat room between the active account and the contact: the first room of the first
// hundred with the same seller and buyer (the active account is the seller unless its role
// is buyer), else a new one. Nothing when the contact cannot be messaged or no account is
// active; network failures reach the caller.
QCoro::Task<std::optional<qint64>> resolveChatRoomForCounterparty(ProviderContainer *container, domain::Contact contact);
