/*
 * Measures the window holding a view; a null view gives 0, so the narrowest rules apply.
 */
#include "shared/responsive/breakpoints.h"

#include <QWidget>

qreal BuildContextBreakpoints::screenWidth(const QWidget *view) {
    if (!view) return 0;
    return view->window()->width();
}
