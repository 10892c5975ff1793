#pragma once

#include "core/version/app_version_info.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class HttpClient;

// The version check: which versions the server still serves, the newest one, where to get
// it and the announcement in force.
class AppVersionService {
public:
    explicit AppVersionService(std::shared_ptr<HttpClient> dio);

    // GET /api/v1/auth/version (5 s to receive the answer) through the whole chain. Every
    // failure (connection, time-out, HTTP error, a body that is not a JSON object, a field
    // of the wrong type) gives none.
    QCoro::Task<std::optional<AppVersionInfo>> check();

    // min_version (default "1.0.0"), latest_version (default the minimum) and upgrade_url
    // trimmed; forced when force_update is the JSON true, the current version is below the
    // minimum, or an active announcement blocks the application; offered by soft_update
    // when it is present (only the JSON true counts), else when the current version is
    // below the newest; never both. Throws TypeError for a field of the wrong type.
    static AppVersionInfo parseVersionPayload(const QJsonObject &body, const QString &currentVersion);
    // Compares major, minor and patch from the left; a blank target is never newer.
    static bool isOlderThan(const QString &current, const QString &target);
    // Three numbers from "1.2.3"; a suffix after "+" or "-" is ignored, a missing or
    // unreadable part counts 0.
    static std::array<int, 3> parseSemver(const QString &version);

private:
    std::shared_ptr<HttpClient> m_dio;
};
