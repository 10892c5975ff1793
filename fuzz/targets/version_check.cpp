// The version check's answer: versions, update link and announcement.

#include "../support/fuzz_target.h"

#include "core/exceptions/app_exceptions.h"
#include "core/version/app_version_service.h"

#include <QJsonDocument>

TESSARO_FUZZ_TARGET(version_check) {
    const QString text = QString::fromUtf8(data);
    const auto semver = AppVersionService::parseSemver(text);
    for (int part : semver) FUZZ_ASSERT(part >= 0);
    // The comparison must be strict: a text is not older than itself, even when it is no version
    // at all.
    FUZZ_ASSERT(!AppVersionService::isOlderThan(text, text));

    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return;
    try {
        const AppVersionInfo info = AppVersionService::parseVersionPayload(document.object(), QStringLiteral("1.2.0"));
        FUZZ_ASSERT(!(info.forceUpdate && info.softUpdate));
        FUZZ_ASSERT(info.upgradeUrl == info.upgradeUrl.trimmed());
        // An active announcement that blocks the app must come with forceUpdate; with active
        // false, blockApp demands nothing.
        FUZZ_ASSERT(!info.announcement.blockApp || !info.announcement.active || info.forceUpdate);
    } catch (const TypeError &) {
    }
}
