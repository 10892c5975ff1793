#pragma once

#include "core/providers/provider.h"
#include "features/notifications/data/sms_logs_api.h"

#include <QSet>
#include <QString>

struct SmsLogItem;

// The hashes under which the server may name the signed-in user in the SMS log: the active
// account's hash and the account's national-id hash (each when known and not empty).
extern FutureProvider<QSet<QString>> userIdentityHashesProvider;

// Whether an entry's sender is the user (an empty sender never is; compared exactly).
bool smsLogIsSentByMe(const QString &senderHash, const QSet<QString> &myHashes);
// Whether an entry may be sent again: never in the received scope, only when the server
// allows it and only for what the user sent.
bool chatSmsCanResend(const SmsLogItem &item, const QSet<QString> &myHashes, SmsLogScope scope);
bool notificationSmsCanResend(const notifications::SmsLogItem &item, const QSet<QString> &myHashes, SmsLogScope scope);
