#pragma once

#include "core/providers/provider.h"

#include <QString>

#include <optional>

class RealtimeEvent;

// The notices of realtime events.
namespace RealtimeTexts {
inline const QString deletionRequested =
    QStringLiteral("فروشنده درخواست حذف این تراکنش را ارسال کرده است.") + QLatin1Char('\n') +
    QStringLiteral("در صورت تأیید، تراکنش و همه اقساط آن برای همیشه حذف خواهند شد.");
inline const QString deletionApproved = QStringLiteral("تراکنش و اقساط آن با موفقیت حذف شدند");
inline const QString deletionRejected = QStringLiteral("درخواست حذف رد شد — تراکنش در حالت عادی است");
inline const QString transactionSynced = QStringLiteral("تراکنش جدید از فروشنده ثبت شد");
inline const QString statusUpdated = QStringLiteral("ذخیره شد");
} // namespace RealtimeTexts

// The notice an event earns the signed-in account, by its ledger action: a deletion
// request and a new transaction for the account as buyer, an approved or rejected deletion
// for it as seller, a status change for anyone signed in. None without an active hash (after
// trimming) or for any other action. Throws TypeError for a payload member of another kind.
std::optional<QString> realtimeNoticeFor(const RealtimeEvent &event, const std::optional<QString> &activeHash);

// The notice waiting to be shown; none at start and once it has been shown.
extern StateProvider<std::optional<QString>> realtimeNoticeProvider;
