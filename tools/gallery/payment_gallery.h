#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QWidget;

// The gallery's sections of the installment and payment views: the schedule editor, the
// payment sheet, receipt attachments and the time picker, as (title, body) pairs.
QList<QPair<QString, QWidget *>> paymentGallerySections();
