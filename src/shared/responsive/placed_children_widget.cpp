/*
 * Runs the subclass's place() for both measuring and placing, so the reported height and the
 * actual placement follow the same computation.
 */
#include "shared/responsive/placed_children_widget.h"

#include <QEvent>

QSize PlacedChildrenWidget::sizeHint() const {
    // Measured at no less than the preferred width, so a widget still narrow before its first
    // layout doesn't report an overly tall hint.
    return QSize(preferredWidth(), heightForWidth(qMax(width(), preferredWidth())));
}

void PlacedChildrenWidget::resizeEvent(QResizeEvent *) { place(width(), true); }

bool PlacedChildrenWidget::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place(width(), true);
    }
    return QWidget::event(event);
}
