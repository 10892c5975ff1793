/*
 * Reads the announcement of a version check and defines two shared states, the last check's
 * outcome and the forced update notice, which both start out empty.
 */
#include "core/version/app_version_info.h"

#include "core/exceptions/app_exceptions.h"

namespace {

// The value trimmed; `fallback` when it is absent or null. Another type is refused.
QString trimmedText(const QJsonObject &json, const QString &key, const QString &fallback) {
    const QJsonValue value = json.value(key);
    // A text that is present but blank does not get the fallback, so a blank severity ends up
    // empty and not "info".
    if (value.isUndefined() || value.isNull()) return fallback;
    if (!value.isString()) throw TypeError(QStringLiteral("announcement field %1 is not a text").arg(key));
    return value.toString().trimmed();
}

// Anything but a JSON boolean, such as the text "true" or the number 1, counts as false and does
// not throw, unlike a wrongly typed text field.
bool isTrue(const QJsonValue &value) { return value.isBool() && value.toBool(); }

} // namespace

AppAnnouncement AppAnnouncement::fromJson(const std::optional<QJsonObject> &json) {
    if (!json) return inactive();
    AppAnnouncement announcement;
    announcement.active = isTrue(json->value(QStringLiteral("active")));
    announcement.message = trimmedText(*json, QStringLiteral("message"), QString());
    announcement.severity = trimmedText(*json, QStringLiteral("severity"), QStringLiteral("info")).toLower();
    announcement.endsAt = trimmedText(*json, QStringLiteral("ends_at"), QString());
    announcement.blockApp = isTrue(json->value(QStringLiteral("block_app")));
    return announcement;
}

StateProvider<std::optional<AppVersionInfo>> appVersionInfoProvider("appVersionInfoProvider", [](Ref &) {
    return std::optional<AppVersionInfo>();
});

StateProvider<std::optional<ForceUpdateGate>> forceUpdateGateProvider("forceUpdateGateProvider", [](Ref &) {
    return std::optional<ForceUpdateGate>();
});
