#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

struct SmsLogItem;
namespace notifications {
struct SmsLogItem;
}

// How an SMS log entry reads on screen, shared by the SMS logs screen, the chat's SMS history
// and the customer's SMS tab.
namespace sms_log_display {

// The local Jalali date, " — " and the local hour and minute "HH:mm" (ASCII digits).
QString timeLine(const QDateTime &createdAt);
// The other party's name: "سیستم" for an empty hash or "system", the resolved name when
// there is one, else the hash (its first 10 characters and "…" when longer).
QString partyName(const QString &hash, const std::optional<QString> &resolvedName);
// An SMS's words (its text, its description) as a person reads them on screen: the server
// writes their figures in ASCII digits, every screen shows Persian ones. The event type is
// the server's code word and shows as it comes.
QString smsText(const QString &text);
// The body of a customer's SMS history row: the preview, else the description (both through
// smsText), else the event type.
QString historyBody(const SmsLogItem &item);
// The Persian text of a delivery error summary; none when it is absent or blank.
std::optional<QString> errorText(const std::optional<QString> &summary);
// A cost given in rials, shown in Toman (grouped, a tenth when the rials are not whole
// Toman) with " تومان".
QString costText(qint64 rials);

inline const QString kSystemName = QStringLiteral("سیستم");
inline const QString kFallbackTitle = QStringLiteral("پیامک");
inline const QString kNoText = QStringLiteral("متن پیامک موجود نیست");
inline const QString kRecipient = QStringLiteral("گیرنده");
inline const QString kSender = QStringLiteral("فرستنده");

// One log entry as a card and its detail sheet show it, from either copy of the records.
struct SmsLogView {
    qint64 id = 0;
    QString title;
    QString status;
    QString senderHash;
    QString recipientHash;
    QString preview;     // empty when there is none
    QString messageText; // the preview, else the description, else kNoText
    qint64 costRials = 0;
    std::optional<QString> errorText;
    QDateTime createdAt;

    bool operator==(const SmsLogView &) const = default;

    // Titled by the description, else the event type, else "پیامک".
    static SmsLogView of(const notifications::SmsLogItem &item);
    // Titled by the description, else the event type (empty when there is none).
    static SmsLogView of(const SmsLogItem &item);
};

} // namespace sms_log_display
