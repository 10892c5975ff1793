#pragma once

#include <QBoxLayout>
#include <QMargins>
#include <QWidget>

// The layouts a page's blocks are built from: laid on their widget with no margins of the
// style's, only those given, and the spacing given between items.

// A column (top to bottom) on `owner`.
QVBoxLayout *columnLayout(QWidget *owner, int spacing = 0, QMargins margins = {});
// A row (in the reading direction) on `owner`.
QHBoxLayout *rowLayout(QWidget *owner, int spacing = 0, QMargins margins = {});

// A new plain widget holding a column; the column goes to `layout`.
QWidget *columnBlock(QVBoxLayout *&layout, int spacing = 0, QMargins margins = {});
// A new plain widget holding a row; the row goes to `layout`.
QWidget *rowBlock(QHBoxLayout *&layout, int spacing = 0, QMargins margins = {});

// `child` in a new plain widget with `margins` around it (a gap under a field, an inset).
QWidget *paddedBlock(QWidget *child, QMargins margins);
