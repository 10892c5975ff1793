/*
 * Trims the server's upgrade link and passes it to the system launcher if it is an https address
 * with a host.
 */
#include "core/version/upgrade_url.h"

#include "core/device/system_url_launcher.h"

#include <QUrl>

QCoro::Task<QString> resolveUpgradeUrl(QString url) { co_return url.trimmed(); }

QCoro::Task<void> openUpgradeUrl(QString url) {
    const QString resolved = co_await resolveUpgradeUrl(url);
    if (resolved.isEmpty()) co_return;
    co_await openExternalUrl(resolved);
}

QCoro::Task<void> openExternalUrl(QString url) {
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        parsed.host().isEmpty())
        co_return;
    SystemUrlLauncher::launch(parsed);
}
