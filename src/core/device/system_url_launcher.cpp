/*
 * Opens a URL through the installed handler, or through QDesktopServices when the slot is empty;
 * the caller gets that call's result unchanged.
 */
#include "core/device/system_url_launcher.h"

#include <QDesktopServices>

namespace {

SystemUrlLauncher::Handler &urlLauncherHandlerSlot() {
    static SystemUrlLauncher::Handler handler;
    return handler;
}

} // namespace

bool SystemUrlLauncher::launch(const QUrl &url) {
    if (const auto &handler = urlLauncherHandlerSlot()) return handler(url);
    return QDesktopServices::openUrl(url);
}

void SystemUrlLauncher::setHandler(Handler handler) { urlLauncherHandlerSlot() = std::move(handler); }
