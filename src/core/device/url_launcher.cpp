/*
 * Opens URLs by handler or QDesktopServices; its slot is local to this file, so
 * SystemUrlLauncher's handler has no effect here.
 */
#include "core/device/url_launcher.h"

#include <QDesktopServices>

namespace {

UrlLauncher::Handler &urlLauncherHandlerSlot() {
    static UrlLauncher::Handler handler;
    return handler;
}

} // namespace

bool UrlLauncher::launch(const QUrl &url) {
    if (const auto &handler = urlLauncherHandlerSlot()) return handler(url);
    return QDesktopServices::openUrl(url);
}

void UrlLauncher::setHandler(Handler handler) { urlLauncherHandlerSlot() = std::move(handler); }
