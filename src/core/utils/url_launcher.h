#pragma once

#include <QUrl>

#include <QCoro/QCoroTask>

// The platform's URL launcher: opens a link in the application registered for it and
// reports whether that worked. Tests install their own.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the platform opened the link.
    virtual QCoro::Task<bool> open(QUrl url) = 0;

    // The installed launcher (the desktop's unless another is installed).
    static UrlLauncher &instance();
    // Installs `launcher` (not owned); nullptr goes back to the desktop's.
    static void setInstance(UrlLauncher *launcher);
};
