#pragma once

#include <QCoro/QCoroTask>
#include <QRect>
#include <QString>

#include <functional>

// What is handed to the system's share facility.
struct ShareRequest {
    QString text;
    QString subject;
    // Where the share was started, in global coordinates (a popover's anchor).
    QRect origin;
};

// The system's share facility. This desktop edition shares a text through the user's mail
// program (a new message with the subject and the text); tests install a handler.
class ShareSheet {
public:
    using Handler = std::function<QCoro::Task<void>(ShareRequest)>;

    // Throws StateError("share_failed") when the platform could not start the share.
    static QCoro::Task<void> share(ShareRequest request);
    // Replaces the platform's share facility; an empty handler restores it.
    static void setHandler(Handler handler);
};
