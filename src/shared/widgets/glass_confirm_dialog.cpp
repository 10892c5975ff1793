/*
 * Builds a two-button alert, awaits it in a coroutine and returns a plain bool: each button closes
 * the modal route with its own answer, and a dialog that ends without one counts as false.
 */
#include "shared/widgets/glass_confirm_dialog.h"

#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/text_action_button.h"

QCoro::Task<bool> showGlassConfirm(QWidget *context, GlassConfirmOptions options) {
    auto *cancel = new TextActionButton(options.cancelLabel, std::nullopt, 44);
    cancel->setObjectName(options.cancelName);
    auto *ok = new GlassFilledButton({.onTap = {},
                                      .label = options.confirmLabel,
                                      .tooltip = std::nullopt,
                                      .icon = std::nullopt,
                                      .loading = false,
                                      .expand = false,
                                      .height = 44,
                                      .tone = options.tone,
                                      .color = options.confirmColor});
    ok->setObjectName(options.confirmName);
    auto *dialog = new GlassAlertDialog(options.title, options.message, {cancel, ok});
    // The route is looked up at the click, because the dialog is only shown further down. Without
    // a route the click does nothing.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] {
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->close(false);
    });
    // The dialog needs the button in its action list and the callback needs the dialog, so the
    // callback is set last. This also takes the button out of its disabled look.
    ok->setOnTap([dialog] {
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->close(true);
    });
    const std::optional<bool> answer = co_await showGlassDialog<bool>(context, dialog);
    co_return answer.value_or(false);
}
