#pragma once

#include "core/account/account_providers.h"
#include "core/domain/ledger_models.h"
#include "core/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class ChatApi;
class ProviderContainer;

// The first page of the user's chat rooms. The chat gives this entry its rooms when it
// lands; until then it holds nothing, and an account change or a flush invalidates it.
extern Provider<std::monostate> chatRoomsProvider;

// The chat service's client over the application's HTTP client.
extern Provider<std::shared_ptr<ChatApi>> chatApiProvider;

// The chat room between the active account and the contact: the first room of the first
// hundred with the same seller and buyer (the active account is the seller unless its role
// is buyer), else a new one. Nothing when the contact cannot be messaged or no account is
// active; network failures reach the caller.
QCoro::Task<std::optional<qint64>> resolveChatRoomForCounterparty(ProviderContainer *container,
                                                                  domain::Contact contact);
