#include "core/device/url_launcher.h"

#include <QDesktopServices>

namespace {

UrlLauncher::Handler &handlerSlot() {
    static UrlLauncher::Handler handler;
    return handler;
}

} // namespace

bool UrlLauncher::launch(const QUrl &url) {
    if (const auto &handler = handlerSlot()) return handler(url);
    return QDesktopServices::openUrl(url);
}

void UrlLauncher::setHandler(Handler handler) { handlerSlot() = std::move(handler); }
