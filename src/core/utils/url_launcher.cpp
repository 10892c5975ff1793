/*
 * Opens links through the desktop's handler unless another launcher sits in a single process-wide
 * slot, which instance() reads again on each call.
 */
#include "core/utils/url_launcher.h"

#include <QDesktopServices>

namespace {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> open(QUrl url) override { co_return QDesktopServices::openUrl(url); }
};

UrlLauncher *&launcherInstalled() {
    static UrlLauncher *launcher = nullptr;
    return launcher;
}

} // namespace

UrlLauncher &UrlLauncher::instance() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static DesktopUrlLauncher desktop;
    UrlLauncher *launcher = launcherInstalled();
    return launcher ? *launcher : desktop;
}

void UrlLauncher::setInstance(UrlLauncher *launcher) { launcherInstalled() = launcher; }
