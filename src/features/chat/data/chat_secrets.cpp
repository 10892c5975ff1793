/*
 * Deletes one user's chat secrets store by store, each step awaited before the next.
 */
#include "features/chat/data/chat_secrets.h"

#include "features/chat/data/chat_crypto.h"
#include "features/chat/data/chat_records.h"
#include "features/chat/data/local_message_store.h"
#include "features/chat/data/signal_service.h"

QCoro::Task<void> removeUserChatSecrets(QString userHash) {
    // All three removals get this one normalised hash, so they address the same user's entries.
    const QString user = normalizeChatUserHash(userHash);
    const std::shared_ptr<SignalService> service = SignalService::forUser(user);
    co_await service->removeStoredState();
    co_await ChatCrypto::removeKeyPair(user);
    co_await HiveLocalMessageStore::removeUserEntries(user);
}
