#pragma once

#include "features/notifications/domain/sms_log_display.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class ProviderContainer;
class StyledText;

// The pieces both SMS log screens show: an entry's card, its detail sheet and the empty state.
namespace sms_log_widgets {

// Whether the user sent the entry, and the other party's hash.
struct Parties {
    bool sentByMe = false;
    QString otherHash;
};
Parties partiesOf(const sms_log_display::SmsLogView &view, const QSet<QString> &myHashes);

// A label that shows the other party's name: the shortened hash at once, the name the
// registry resolves once it arrives.
StyledText *partyNameText(ProviderContainer *container, const QString &hash, QWidget *context);

// The entry's card; `onTap` opens its sheet. `material` gives the tap-ripple card.
QWidget *card(ProviderContainer *container, const sms_log_display::SmsLogView &view, const QSet<QString> &myHashes,
              std::function<void()> onTap, bool material = false);

// The detail sheet's content; the resend button only when `onResend` is set.
QWidget *detailSheet(ProviderContainer *container, const sms_log_display::SmsLogView &view,
                     const QSet<QString> &myHashes, std::function<void()> onResend);

// Opens the entry's detail sheet over `host`. With `resend` set, its button closes the
// sheet first and then calls `resend`, so one press sends one SMS.
void openDetailSheet(QWidget *host, ProviderContainer *container, const sms_log_display::SmsLogView &view,
                     const QSet<QString> &myHashes, std::function<void()> resend);

// The empty state's text for a tab label ("" for all).
QString emptyText(const QString &scopeWord);
QWidget *emptyState(const QString &scopeWord, qreal gapShare);

inline const QString kResendLabel = QStringLiteral("ارسال مجدد");
inline const QString kResent = QStringLiteral("درخواست ارسال مجدد ثبت شد");
inline const QString kResendFailed = QStringLiteral("خطا در ارسال مجدد");

} // namespace sms_log_widgets
