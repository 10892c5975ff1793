/*
 * Converts a local account to and from its stored JSON, copies it with selected changes, and words
 * the time since its last sign-in. Reading is strict about the identifying fields and lenient
 * about names and the time. The label is worked out from the elapsed milliseconds first and has
 * its numerals converted last.
 */
#include "core/account/local_account.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/utils/json_fields.h"
#include "core/utils/number_format.h"

LocalAccount LocalAccount::copyWith(std::optional<QString> newDisplayName, std::optional<bool> newIsLoggedIn,
                                    std::optional<std::optional<QDateTime>> newLastLoginAt) const {
    LocalAccount copy = *this;
    if (newDisplayName) copy.displayName = *newDisplayName;
    if (newIsLoggedIn) copy.isLoggedIn = *newIsLoggedIn;
    // Two layers of optional: an empty outer one keeps the stored time, while an outer one holding
    // an empty inner one clears it.
    if (newLastLoginAt) copy.lastLoginAt = *newLastLoginAt;
    return copy;
}

OrderedJson LocalAccount::toJson() const {
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("hashId"), hashId);
    json.insert(QStringLiteral("role"), role);
    json.insert(QStringLiteral("displayName"), displayName);
    json.insert(QStringLiteral("phoneLast4"), phoneLast4);
    json.insert(QStringLiteral("isLoggedIn"), isLoggedIn);
    // An invalid time is written as null, just like an absent one, so the key is present in every
    // case.
    if (lastLoginAt && lastLoginAt->isValid())
        json.insert(QStringLiteral("lastLoginAt"),
                    lastLoginAt->toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    else
        json.insert(QStringLiteral("lastLoginAt"), nullptr);
    return json;
}

LocalAccount LocalAccount::fromJson(const QJsonObject &json) {
    const QJsonValue hashId = json.value(QStringLiteral("hashId"));
    const QJsonValue role = json.value(QStringLiteral("role"));
    // Without a hash id or role the entry cannot be tied to an account, so reading throws before
    // any field is filled.
    if (!hashId.isString()) throw TypeError(QStringLiteral("local account without a text hashId"));
    if (!role.isString()) throw TypeError(QStringLiteral("local account without a text role"));
    LocalAccount account;
    account.hashId = hashId.toString();
    account.role = role.toString();
    account.displayName =
        json_fields::optionalString(json, QStringLiteral("displayName")).value_or(QString(QLatin1String("")));
    account.phoneLast4 =
        json_fields::optionalString(json, QStringLiteral("phoneLast4")).value_or(QString(QLatin1String("")));
    account.isLoggedIn = json_fields::optionalBool(json, QStringLiteral("isLoggedIn")).value_or(true);
    const QJsonValue last = json.value(QStringLiteral("lastLoginAt"));
    if (last.isString()) {
        // A text that does not parse leaves the time absent and does not reject the account.
        if (const auto parsed = parseIsoDateTime(last.toString())) account.lastLoginAt = parsed->toLocalTime();
    }
    return account;
}

namespace {

QString lastLoginText(const QDateTime &lastLoginAt) {
    const QString prefix = QStringLiteral("آخرین ورود: ");
    const QDateTime now = Clock::instance().now();
    const qint64 elapsedMs = lastLoginAt.msecsTo(now);
    // Whole units, rounded down: 5,400,000 ms gives 90 minutes, 1 hour and 0 days, so the label
    // falls through to the hours branch and says 1 hour.
    const qint64 minutes = elapsedMs / 60'000;
    const qint64 hours = elapsedMs / 3'600'000;
    const qint64 days = elapsedMs / 86'400'000;
    // Tests the milliseconds, so a sign-in time ahead of the clock, whose difference is negative,
    // also lands here.
    if (elapsedMs < 60'000) return prefix + QStringLiteral("همین الان");
    if (minutes < 60) return prefix + QString::number(minutes) + QStringLiteral(" دقیقه پیش");
    if (hours < 24) return prefix + QString::number(hours) + QStringLiteral(" ساعت پیش");
    // Counts elapsed time, not calendar days: 30 hours ago reads as yesterday, but 23 hours ago
    // still reads as hours even when midnight has passed.
    if (days == 1) return prefix + QStringLiteral("دیروز");
    if (days < 7) return prefix + QString::number(days) + QStringLiteral(" روز پیش");
    // From seven full days on the label is the local date with padded month and day, such as
    // 2024/03/05 before its numerals are converted.
    const QDate d = lastLoginAt.toLocalTime().date();
    return prefix + QString::number(d.year()) + QLatin1Char('/') +
           QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('/') +
           QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

QString LocalAccount::lastLoginLabel(const std::optional<QDateTime> &lastLoginAt) {
    if (!lastLoginAt || !lastLoginAt->isValid()) return {};
    return toPersianNumeral(lastLoginText(*lastLoginAt));
}
