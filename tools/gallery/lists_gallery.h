#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QWidget;

// The gallery sections of the paged list, status indicators, detail rows, bank logos and
// the date picker, as (title, body) pairs.
QList<QPair<QString, QWidget *>> listsGallerySections();
