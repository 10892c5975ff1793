#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QWidget;

// The gallery's sections of the home dashboards and ledger lists: counterparty avatars,
// cards and the detail cover, ledger rows and installment tiles, the account switcher,
// the home cards and header, the score gauge and the desktop dashboard summary. Each pair
// is a section title and its body.
QList<QPair<QString, QWidget *>> rowsGallerySections();
