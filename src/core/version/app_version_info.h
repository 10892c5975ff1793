#pragma once

#include "core/providers/provider.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The announcement a version check brought: a notice, a warning or maintenance.
struct AppAnnouncement {
    bool active = false;
    QString message;
    QString severity = QStringLiteral("info");
    QString endsAt;
    bool blockApp = false;

    // The inactive announcement.
    static AppAnnouncement inactive() { return {}; }
    // Reads the payload's "announcement" object; none gives the inactive one. "active" and
    // "block_app" count only as the JSON value true; "message", "severity" and "ends_at"
    // are trimmed (severity lower-cased, "info" when absent or null). Throws TypeError when
    // one of those three is present but not a text.
    static AppAnnouncement fromJson(const std::optional<QJsonObject> &json);

    bool operator==(const AppAnnouncement &) const = default;
};

// The outcome of one successful version check.
struct AppVersionInfo {
    bool forceUpdate = false;
    // Never true together with forceUpdate.
    bool softUpdate = false;
    QString latestVersion;
    QString upgradeUrl; // empty when none was sent
    AppAnnouncement announcement;

    bool operator==(const AppVersionInfo &) const = default;
};

// The notice of an HTTP 426 answer; every text is filled (empty where nothing is known).
struct ForceUpdateGate {
    QString message;
    QString upgradeUrl;
    QString latestVersion;

    bool operator==(const ForceUpdateGate &) const = default;
};

// The last successful version check; none at start, replaced only by a later success.
extern StateProvider<std::optional<AppVersionInfo>> appVersionInfoProvider;
// Set by the first 426 answer and held until the process ends.
extern StateProvider<std::optional<ForceUpdateGate>> forceUpdateGateProvider;
