/*
 * Passes a share request to the installed handler, or else to one that opens a mailto link.
 */
#include "core/device/share_sheet.h"

#include "core/device/system_url_launcher.h"
#include "core/exceptions/app_exceptions.h"

#include <QUrl>

namespace {

ShareSheet::Handler &handlerSlot() {
    static ShareSheet::Handler handler;
    return handler;
}

QCoro::Task<void> shareByMail(ShareRequest request) {
    // Encoding keeps an "&" or a line break in the text from ending or breaking its field.
    const QUrl mail = QUrl::fromEncoded("mailto:?subject=" + QUrl::toPercentEncoding(request.subject) +
                                            "&body=" + QUrl::toPercentEncoding(request.text),
                                        QUrl::StrictMode);
    if (!SystemUrlLauncher::launch(mail)) throw StateError(QStringLiteral("share_failed"));
    co_return;
}

} // namespace

QCoro::Task<void> ShareSheet::share(ShareRequest request) {
    // A copy of its own keeps the handler alive across the co_await, even if setHandler replaces
    // it meanwhile.
    const Handler handler = handlerSlot() ? handlerSlot() : Handler(&shareByMail);
    co_await handler(std::move(request));
}

void ShareSheet::setHandler(Handler handler) { handlerSlot() = std::move(handler); }
