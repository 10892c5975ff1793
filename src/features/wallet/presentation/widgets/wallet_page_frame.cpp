/*
 * Puts the app bar at the top of a screen and gives the remaining height to a body widget, whose
 * layout the caller fills and empties.
 */
#include "features/wallet/presentation/widgets/wallet_page_frame.h"

#include <QBoxLayout>

namespace wallet_page_frame {

QVBoxLayout *build(QWidget *screen, GlassAppBar::Options bar) {
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(std::move(bar)));
    auto *body = new QWidget;
    auto *slot = new QVBoxLayout(body);
    slot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body, 1);
    return slot;
}

} // namespace wallet_page_frame
