#pragma once

#include "shared/widgets/glass_app_bar.h"

class QVBoxLayout;
class QWidget;

// The frame of the wallet's screens: the app bar over a body slot whose content the screen
// replaces as its state changes.
namespace wallet_page_frame {

// Lays `bar` and an empty body slot out in `screen`; gives the slot.
QVBoxLayout *build(QWidget *screen, GlassAppBar::Options bar);

} // namespace wallet_page_frame
