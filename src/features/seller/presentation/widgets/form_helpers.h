#pragma once

#include "shared/widgets/app_text_field.h"

#include <QLayout>

// Small helpers the seller forms, sheets and ledger tabs share.

// Shows "n/max" under the field, n the code points of its text, kept up to date.
inline void showLengthCounter(AppTextField *field, int maxRunes) {
    const auto update = [field, maxRunes] {
        field->setCounterText(QString::number(field->text().toUcs4().size()) + QLatin1Char('/') +
                              QString::number(maxRunes));
    };
    update();
    QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field, update);
}

// Empties a column that is rebuilt: its widgets are hidden at once and deleted later.
inline void clearRebuiltLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}
