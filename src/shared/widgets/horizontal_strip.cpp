/*
 * Wraps a row of widgets in a frameless, see-through scroll area of fixed height that owns the row
 * and never shows a vertical bar.
 */
#include "shared/widgets/horizontal_strip.h"

#include <QScrollArea>
#include <QScrollBar>

QScrollArea *horizontalStrip(QWidget *row, int height) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets a narrow row widen to fill the view.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(row);
    // After setWidget, which turns the row's own fill on.
    scroll->viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
    scroll->setFixedHeight(height);
    return scroll;
}
