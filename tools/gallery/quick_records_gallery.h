#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QWidget;

// The gallery's sections of the quick records: the breadcrumb, folder tiles and record
// cards (with their reminder states), organize mode's reorderable rows, the empty view and
// the form's banner and type selector, and the reminder sheet, as (title, body) pairs.
QList<QPair<QString, QWidget *>> quickRecordsGallerySections();
