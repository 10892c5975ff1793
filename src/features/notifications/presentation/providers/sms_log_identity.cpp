/*
 * Decides whether the user may resend an SMS log entry. userIdentityHashesProvider gathers the
 * user's hashes, and callers pass that set to the two resend checks, which share canResend
 * although their record types differ.
 */
#include "features/notifications/presentation/providers/sms_log_identity.h"

#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/providers/core_providers.h"
#include "features/chat/data/chat_records.h"

namespace {

bool canResend(bool serverAllows, const QString &senderHash, const QSet<QString> &myHashes, SmsLogScope scope) {
    if (scope == SmsLogScope::received || !serverAllows) return false;
    return smsLogIsSentByMe(senderHash, myHashes);
}

// A failed national-id lookup only leaves that hash out; the account hash still counts. When
// neither is known the set is empty, and then no entry counts as sent by the user.
QCoro::Task<QSet<QString>> identityHashes(std::optional<QString> accountHash,
                                          QCoro::Task<std::optional<QString>> nationalIdHash) {
    QSet<QString> hashes;
    if (accountHash && !accountHash->isEmpty()) hashes.insert(*accountHash);
    std::optional<QString> nid;
    try {
        nid = co_await std::move(nationalIdHash);
    } catch (...) {
        nid.reset();
    }
    if (nid && !nid->isEmpty()) hashes.insert(*nid);
    co_return hashes;
}

} // namespace

// Everything needed from ref is taken before the coroutine starts, so nothing uses ref after a
// suspension.
FutureProvider<QSet<QString>> userIdentityHashesProvider("userIdentityHashesProvider", [](Ref &ref) {
    std::optional<QString> accountHash = ref.watch(activeAccountHashProvider);
    ProviderContainer &container = ref.container();
    return identityHashes(std::move(accountHash), accountNationalIdHashProvider.future(container));
});

[[maybe_unused]] static const bool identityScoped = AccountScope::registerPerAccount(userIdentityHashesProvider);

// The empty test holds even if the set were to contain an empty string.
bool smsLogIsSentByMe(const QString &senderHash, const QSet<QString> &myHashes) {
    return !senderHash.isEmpty() && myHashes.contains(senderHash);
}

bool chatSmsCanResend(const SmsLogItem &item, const QSet<QString> &myHashes, SmsLogScope scope) {
    return canResend(item.canResend, item.senderHash, myHashes, scope);
}

bool notificationSmsCanResend(const notifications::SmsLogItem &item, const QSet<QString> &myHashes, SmsLogScope scope) {
    return canResend(item.canResend, item.senderHash, myHashes, scope);
}
