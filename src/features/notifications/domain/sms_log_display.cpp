/*
 * Turns stored SMS log entries into the text that screens show. Two record types, the chat's
 * SmsLogItem and notifications::SmsLogItem, are mapped by the two SmsLogView::of overloads into
 * one view, so widgets need not know which copy they got. Both overloads send the server's words
 * through smsText and error summaries through errorText, while the cost stays in rials until
 * costText formats it. The functions keep no state, and the rule table is constant, so calls may
 * come in any order.
 */
#include "features/notifications/domain/sms_log_display.h"

#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/chat/data/chat_records.h"
#include "features/notifications/data/sms_logs_api.h"

#include <array>

namespace {

// Pads to two digits with a leading zero, so 7 becomes "07".
QString two(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// Needles must be written in lower case, because errorText lowers the summary but not the needle.
// Unused slots hold nullptr and are skipped there.
struct ErrorRule {
    std::array<const char *, 3> needles;
    const char *text;
};

// The first rule with a needle inside the lower-cased summary wins.
const ErrorRule kRules[] = {
    {{"resolve phone", "phone lookup", "sms phone"}, "شماره تلفن گیرنده یافت نشد"},
    {{"all providers failed", "all providers exhausted", "no providers"},
     "تمام ارائه‌دهندگان پیامک ناموفق بودند"},
    {{"circuit breaker", "circuit open", nullptr}, "سرویس پیامک موقتاً در دسترس نیست"},
    {{"wallet", nullptr, nullptr}, "خطا در کسر هزینه از کیف پول"},
    {{"deadline exceeded", "timeout", "timed out"}, "زمان درخواست به پایان رسید"},
    {{"rate limit", "too many", nullptr}, "محدودیت تعداد ارسال پیامک"},
    {{"kavenegar:", nullptr, nullptr}, "خطای ارسال — کاوه‌نگار"},
    {{"farazsms:", nullptr, nullptr}, "خطای ارسال — فراز اس‌ام‌اس"},
    {{"melipayamak:", nullptr, nullptr}, "خطای ارسال — ملی‌پیامک"},
};

} // namespace

// Date and clock are both taken from the one local value, so they cannot fall on different sides
// of midnight. For 9:05 the clock is padded to "09:05" before its digits are converted.
QString sms_log_display::timeLine(const QDateTime &createdAt) {
    const QDateTime local = createdAt.toLocalTime();
    return formatJalali(JalaliDate::fromDateTime(local)) + QStringLiteral(" — ") +
           toPersianNumeral(two(local.time().hour()) + QLatin1Char(':') + two(local.time().minute()));
}

QString sms_log_display::smsText(const QString &text) { return toPersianNumeral(text); }

QString sms_log_display::historyBody(const SmsLogItem &item) {
    if (!item.payloadPreview.isEmpty()) return smsText(item.payloadPreview);
    if (!item.description.isEmpty()) return smsText(item.description);
    return item.eventType;
}

// The system test comes first, so a resolved name cannot replace kSystemName. A hash of exactly 10
// characters is shown whole; one of 11 is cut to 10 plus the ellipsis.
QString sms_log_display::partyName(const QString &hash, const std::optional<QString> &resolvedName) {
    if (hash.isEmpty() || hash == QLatin1String("system")) return kSystemName;
    if (resolvedName) return *resolvedName;
    if (hash.size() <= 10) return hash;
    return hash.left(10) + QChar(0x2026);
}

// Table order decides when several needles match: "Kavenegar: timeout" gives the timeout text,
// since that rule stands before the provider's. The "attempt" prefix is tried only after the
// table, so "Attempt 3: timeout" also reads as a timeout. A summary that matches nothing still
// gets a general text.
std::optional<QString> sms_log_display::errorText(const std::optional<QString> &summary) {
    if (!summary || summary->trimmed().isEmpty()) return std::nullopt;
    const QString lower = summary->toLower();
    for (const ErrorRule &rule : kRules)
        for (const char *needle : rule.needles)
            if (needle && lower.contains(QLatin1String(needle))) return QString::fromUtf8(rule.text);
    if (lower.startsWith(QLatin1String("attempt"))) return QStringLiteral("ارسال پس از چند تلاش ناموفق بود");
    return QStringLiteral("خطای ارسال پیامک");
}

QString sms_log_display::costText(qint64 rials) {
    // Toman, as every amount the application shows; a cost of odd rials keeps its tenth.
    QString text = formatAmount(rials / 10);
    if (const qint64 tenth = rials % 10) {
        // Integer division drops the sign for -1 to -9 rials: -5 / 10 is 0 and -5 % 10 is -5, so
        // the minus is put back by hand. For -25 the whole part is already -2.
        if (rials < 0 && rials / 10 == 0) text.prepend(QLatin1Char('-'));
        text.append(QChar(0x066B)); // the Persian decimal sign
        text.append(formatPersianInt(tenth < 0 ? -tenth : tenth));
    }
    return text + QStringLiteral(" تومان");
}

namespace {

QString messageOf(const QString &preview, const QString &description) {
    if (!preview.isEmpty()) return preview;
    if (!description.isEmpty()) return description;
    return sms_log_display::kNoText;
}

} // namespace

sms_log_display::SmsLogView sms_log_display::SmsLogView::of(const notifications::SmsLogItem &item) {
    SmsLogView v;
    v.id = item.id;
    v.title = !item.description.isEmpty() ? smsText(item.description) : item.eventType.value_or(kFallbackTitle);
    v.status = item.status;
    v.senderHash = item.senderHash;
    v.recipientHash = item.recipientHash;
    v.preview = smsText(item.payloadPreview.value_or(QString()));
    v.messageText = messageOf(v.preview, smsText(item.description));
    v.costRials = item.costRials;
    // The qualified name is needed because the member errorText hides the function inside
    // SmsLogView.
    v.errorText = sms_log_display::errorText(item.errorSummary);
    v.createdAt = item.createdAt;
    return v;
}

// Here the summary is a plain string, so an empty one is turned into nullopt to match the optional
// that errorText takes.
sms_log_display::SmsLogView sms_log_display::SmsLogView::of(const SmsLogItem &item) {
    SmsLogView v;
    v.id = item.id;
    v.title = !item.description.isEmpty() ? smsText(item.description) : item.eventType;
    v.status = item.status;
    v.senderHash = item.senderHash;
    v.recipientHash = item.recipientHash;
    v.preview = smsText(item.payloadPreview);
    v.messageText = messageOf(v.preview, smsText(item.description));
    v.costRials = item.costRials;
    v.errorText =
        sms_log_display::errorText(item.errorSummary.isEmpty() ? std::nullopt : std::optional(item.errorSummary));
    v.createdAt = item.createdAt;
    return v;
}
