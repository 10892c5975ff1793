#pragma once

#include <QRect>

class QWidget;

// The rectangle handed to the system share facility as the share's origin: the widget's
// rectangle in global coordinates; while it has no size, a 1×1 rectangle at the centre of
// its screen; without a widget, (0, 0, 1, 1).
QRect shareOriginRect(const QWidget *context);
