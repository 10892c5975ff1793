#pragma once

#include <QUrl>

#include <functional>

// The platform's URL launcher: web links open in the system browser, mailto links in the
// mail program. Tests install a handler of their own.
class SystemUrlLauncher {
public:
    using Handler = std::function<bool(const QUrl &)>;

    // Hands `url` to the platform; false when it could not be opened.
    static bool launch(const QUrl &url);
    // Replaces the platform's launcher; an empty handler restores it.
    static void setHandler(Handler handler);
};
