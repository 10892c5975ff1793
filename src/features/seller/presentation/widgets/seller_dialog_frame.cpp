/*
 * Supplies the common parts of the seller dialogs: a titled frame around a given body, a row with
 * a clear and an apply button, and a way to close the dialog with a result. The parts do not call
 * each other; a dialog combines them. Closing goes through the GlassModalRoute found from a widget
 * inside the dialog, so these functions keep no state of their own.
 */
#include "features/seller/presentation/widgets/seller_dialog_frame.h"

#include "features/seller/presentation/seller_texts.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>

// Returns the frame without a parent, and the layout makes body its child, so body is destroyed
// along with it.
QWidget *sellerDialogFrame(const QString &iconName, const QString &title, QWidget *body, const QString &name) {
    auto *frame = new QWidget;
    frame->setObjectName(name);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto *icon = new IconView(AppIcon::named(iconName), 22, kitMainTextColor());
    auto *heading = new StyledText(title, kitTextStyle(14, 700, kitMainTextColor()));
    heading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *close =
        new CompactIconButton(AppIcon::named(QStringLiteral("close")), SellerTexts::close, 22, kitSecondaryTextColor());
    close->setObjectName(QStringLiteral("dialogClose"));
    // The route is looked up on the click, not while building, so the frame can be made before it
    // is shown in a route. Having frame as context ends the connection when the frame is
    // destroyed.
    QObject::connect(close, &QAbstractButton::clicked, frame, [frame] {
        if (GlassModalRoute *route = GlassModalRoute::of(frame)) route->dismiss();
    });
    auto *header = new QWidget;
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(icon);
    h->addWidget(heading, 1);
    h->addWidget(close);
    column->addWidget(header);
    column->addSpacing(16);
    column->addWidget(body);
    return frame;
}

// The buttons only run the callbacks given; closing is not wired here, so a callback that should
// end the dialog has to do it, for example through closeSellerDialog.
QWidget *sellerDialogButtons(std::function<void()> clear, std::function<void()> apply) {
    AppButton::Options clearOptions;
    clearOptions.label = SellerTexts::clear;
    clearOptions.onPressed = std::move(clear);
    clearOptions.variant = AppButtonVariant::outline;
    auto *clearButton = new AppButton(clearOptions);
    clearButton->setObjectName(QStringLiteral("dialogClear"));
    AppButton::Options applyOptions;
    applyOptions.label = SellerTexts::apply;
    applyOptions.onPressed = std::move(apply);
    auto *applyButton = new AppButton(applyOptions);
    applyButton->setObjectName(QStringLiteral("dialogApply"));
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    l->addWidget(clearButton, 1);
    l->addWidget(applyButton, 1);
    return row;
}

// Passes result to the route, whereas the frame's close button dismisses without one. Does nothing
// when no route is found for the widget.
void closeSellerDialog(QWidget *inside, const QVariant &result) {
    if (GlassModalRoute *route = GlassModalRoute::of(inside)) route->close(result);
}
