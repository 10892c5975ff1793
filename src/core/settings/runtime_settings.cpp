#include "core/settings/runtime_settings.h"

#include "build_config.h"

namespace runtime_settings {

QString apiBaseUrl() {
    QString base = QStringLiteral(TESSARO_API_BASE_URL);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QString appVersion() {
    return QStringLiteral(TESSARO_APP_VERSION);
}

QString platformName() {
    // This edition presents itself to the server as the Windows client.
    return QStringLiteral("windows");
}

} // namespace runtime_settings

QString wsBaseFromApiBase(const QString &apiBase) {
    static const QString https = QStringLiteral("https://");
    static const QString http = QStringLiteral("http://");
    if (apiBase.startsWith(https)) return QStringLiteral("wss://") + apiBase.mid(https.size());
    if (apiBase.startsWith(http)) return QStringLiteral("ws://") + apiBase.mid(http.size());
    return apiBase;
}
