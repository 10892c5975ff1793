#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QWidget;

// The gallery's sections of the common controls: text fields, buttons, chips, tabs and the
// option picker, busy actions, shimmer blocks and the loading skeletons. Each pair is a
// section title and its body.
QList<QPair<QString, QWidget *>> controlsGallerySections();
