#pragma once

#include <QLayout>
#include <QWidget>

// Empties a layout whose content is rebuilt: its widgets are hidden at once and deleted
// later (a handler of one of them may still be running).
inline void clearRebuiltLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}
