#pragma once

class QScrollArea;
class QWidget;

// A row of items that scrolls sideways when it is wider than its place: `row` inside a
// clear scroll view of the given height (plus the room of a scroll bar when one shows).
QScrollArea *horizontalStrip(QWidget *row, int height);
