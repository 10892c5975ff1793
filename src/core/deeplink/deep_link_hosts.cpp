/*
 * Decides which schemes and hosts count as the application's own, with one process-wide override
 * for the host list.
 */
#include "core/deeplink/deep_link_hosts.h"

#include <optional>

namespace {

// Absent means the built-in list applies. An empty list is still an override, and then no host is
// accepted.
std::optional<QStringList> &overriddenHosts() {
    static std::optional<QStringList> hosts;
    return hosts;
}

QStringList builtInHosts() {
    return {
        QStringLiteral("tessaro.ir"),      QStringLiteral("www.tessaro.ir"), QStringLiteral("tessaro.app"),
        QStringLiteral("www.tessaro.app"), QStringLiteral("localhost"),      QStringLiteral("127.0.0.1"),
    };
}

} // namespace

QStringList acceptedDeepLinkHosts() {
    if (overriddenHosts()) return *overriddenHosts();
    return builtInHosts();
}

void setAcceptedDeepLinkHosts(const QStringList &hosts) { overriddenHosts() = hosts; }

void resetAcceptedDeepLinkHosts() { overriddenHosts().reset(); }

bool isWebLinkScheme(const QString &scheme) {
    return scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

// The host is not looked at here; a caller that needs it checks acceptedDeepLinkHosts() itself.
bool isAcceptedLinkScheme(const QString &scheme) {
    return isWebLinkScheme(scheme) || scheme.compare(QLatin1String("tessaro"), Qt::CaseInsensitive) == 0;
}
