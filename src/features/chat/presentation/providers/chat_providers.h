#pragma once

#include "core/account/account_providers.h"
#include "core/domain/ledger_models.h"
#include "core/providers/provider.h"
#include "features/chat/data/chat_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class ChatApi;
class ProviderContainer;

// The first page of the user's chat rooms (twenty, page 1). An account change, a flush after
// ledger changes, a new room and the chat screens invalidate it.
extern FutureProvider<ChatRoomsPage> chatRoomsProvider;

// The chat service's client over the application's HTTP client.
extern Provider<std::shared_ptr<ChatApi>> chatApiProvider;

// The signed-in user's own hash as the chat compares it (normalised): the access token's
// subject when it is not blank, else the active account's hash id; none without either.
extern FutureProvider<std::optional<QString>> chatSelfSenderHashProvider;

// The user's support room (without a category).
extern FutureProvider<ChatRoomSummary> supportRoomProvider;

// The other member of a room: the buyer when the active account is the room's seller
// (exactly, as stored), else the seller; none without an active account.
std::optional<QString> chatPeerHashOf(const ChatRoomSummary &room, const std::optional<QString> &ownHash);
extern ProviderFamily<Provider<std::optional<QString>>, ChatRoomSummary> chatPeerHashProvider;
// The room title's name: the counterparty's display name ("مشتری" without an active account).
extern FutureProviderFamily<QString, ChatRoomSummary> chatPeerDisplayNameProvider;

// The chat room between the active account and the contact: the first room of the first
// hundred with the same seller and buyer (the active account is the seller unless its role
// is buyer), else a new one. Nothing when the contact cannot be messaged or no account is
// active; network failures reach the caller. Both requests carry the account active when
// it begins; once another account is active no room is created (AccountChangedError).
QCoro::Task<std::optional<qint64>> resolveChatRoomForCounterparty(ProviderContainer *container,
                                                                  domain::Contact contact);

// Publishes the user's chat keys once the stored session is accepted at launch: the Signal
// identity and prekeys (when needed), then the older scheme's public key. Never fails; a
// failure waits for the next launch. The keys are the account's active when it begins: every
// request carries that account, and it stops at its next wait once another is active.
QCoro::Task<void> ensureChatPublicKeyRegistered(ProviderContainer *container);

// The body of an image message: "[[qv-file:", the file id and "]]"; travels unenciphered.
QString encodeChatImageMessage(qint64 fileId);
// The file id of an image message body (blanks around it allowed); none for any other body.
std::optional<qint64> tryParseChatImageFileId(const QString &body);
