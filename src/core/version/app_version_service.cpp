/*
 * Asks the server which application versions it still serves and decides whether an upgrade is
 * forced or merely offered. check() fetches the answer and hands its JSON object, with the running
 * version, to parseVersionPayload(), which reads the fields and settles both flags through
 * isOlderThan() and parseSemver(). Those three are static and keep no state, and whatever the
 * parsing throws ends in check() as an empty result.
 */
#include "core/version/app_version_service.h"

#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/settings/runtime_settings.h"
#include "core/utils/json_fields.h"

#include <QJsonDocument>

using namespace std::chrono_literals;

namespace {

// The value trimmed; `fallback` when absent or null; another type throws TypeError.
QString versionServiceTrimmedText(const QJsonObject &body, const QString &key, const QString &fallback) {
    const auto text = json_fields::optionalString(body, key);
    return text ? text->trimmed() : fallback;
}

bool versionServiceIsTrue(const QJsonValue &value) { return value.isBool() && value.toBool(); }

} // namespace

AppVersionService::AppVersionService(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

QCoro::Task<std::optional<AppVersionInfo>> AppVersionService::check() {
    // A copy of its own keeps the client alive while the coroutine is suspended, even if the
    // service is destroyed meanwhile.
    std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.path = QStringLiteral("/api/v1/auth/version");
    request.receiveTimeout = 5s;
    std::optional<AppVersionInfo> info;
    try {
        const HttpResponse response = co_await dio->fetch(std::move(request));
        QJsonObject body;
        // A blank body is no failure: the object stays empty and the defaults apply, so both
        // minimum and latest become "1.0.0".
        if (!response.body.trimmed().isEmpty()) {
            if (!response.data.isObject()) throw TypeError(QStringLiteral("version answer is not an object"));
            body = response.data.toObject();
        }
        info = parseVersionPayload(body, runtime_settings::appVersion().trimmed());
    } catch (...) {
        info.reset();
    }
    co_return info;
}

AppVersionInfo AppVersionService::parseVersionPayload(const QJsonObject &body, const QString &currentVersion) {
    AppVersionInfo info;
    const QString minimum = versionServiceTrimmedText(body, QStringLiteral("min_version"), QStringLiteral("1.0.0"));
    // The minimum must be read first, since it is the fallback here. A field present but blank
    // does not fall back: it stays empty, and isOlderThan() then answers false for it.
    info.latestVersion = versionServiceTrimmedText(body, QStringLiteral("latest_version"), minimum);
    info.upgradeUrl = versionServiceTrimmedText(body, QStringLiteral("upgrade_url"), QString());
    // Unlike the text fields, an announcement of another type does not throw; it is treated as
    // absent.
    const QJsonValue announcement = body.value(QStringLiteral("announcement"));
    info.announcement =
        AppAnnouncement::fromJson(announcement.isObject() ? std::optional(announcement.toObject()) : std::nullopt);
    info.forceUpdate = versionServiceIsTrue(body.value(QStringLiteral("force_update"))) ||
                       isOlderThan(currentVersion, minimum) || (info.announcement.active && info.announcement.blockApp);
    const QJsonValue soft = body.value(QStringLiteral("soft_update"));
    // With current 1.4.0, minimum 1.2.0, latest 1.5.0 and no soft_update, the update is offered; a
    // JSON false withdraws it.
    const bool offered = soft.isUndefined() || soft.isNull() ? isOlderThan(currentVersion, info.latestVersion)
                                                             : versionServiceIsTrue(soft);
    info.softUpdate = offered && !info.forceUpdate;
    return info;
}

std::array<int, 3> AppVersionService::parseSemver(const QString &version) {
    QString core = version.trimmed();
    // The suffix goes before the split, so its own dots add no parts: "1.4.0-beta.2" becomes
    // "1.4.0", then {1, 4, 0}.
    const qsizetype cut = core.indexOf(QRegularExpression(QStringLiteral("[+-]")));
    if (cut >= 0) core.truncate(cut);
    const QStringList parts = core.split(u'.');
    std::array<int, 3> numbers{0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts.at(i).trimmed().toInt(&ok);
        numbers[i] = ok ? n : 0;
    }
    return numbers;
}

bool AppVersionService::isOlderThan(const QString &current, const QString &target) {
    if (target.trimmed().isEmpty()) return false;
    // std::array compares element by element as numbers, so 1.9.3 is older than 1.10.0, which a
    // text comparison would get wrong.
    return parseSemver(current) < parseSemver(target);
}
