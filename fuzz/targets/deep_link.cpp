// Links that reach the application from the browser or from a second launch.

#include "../support/fuzz_target.h"

#include "core/deeplink/deep_link_service.h"
#include "core/deeplink/deep_link_source.h"

// Reads the input as a link both directly and as a launch argument, then checks the normalized
// path and charge-result location of an accepted link.
TESSARO_FUZZ_TARGET(deep_link) {
    const QString text = QString::fromUtf8(data);
    const auto fromArguments = DesktopDeepLinkSource::linkFromArguments({QStringLiteral("tessaro"), text});
    const auto link = DesktopDeepLinkSource::parseLink(text);
    FUZZ_ASSERT(fromArguments.has_value() == link.has_value());
    // Refused text ends here, once both readers have agreed on refusing it.
    if (!link) return;
    const QString scheme = link->scheme().toLower();
    FUZZ_ASSERT(scheme == QLatin1String("tessaro") || scheme == QLatin1String("http") ||
                scheme == QLatin1String("https"));
    const QString path = normalizedDeepLinkPath(*link);
    FUZZ_ASSERT(path.isEmpty() || path.startsWith(QLatin1Char('/')));
    FUZZ_ASSERT(!path.contains(QStringLiteral("//")));
    // Only the prefix is checked, so whatever follows it in the location is left open.
    if (const auto location = chargeResultLocation(*link))
        FUZZ_ASSERT(location->startsWith(QStringLiteral("/wallet/charge-result")));
}
