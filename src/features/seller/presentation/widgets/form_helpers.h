#pragma once

#include "shared/widgets/app_text_field.h"
#include "shared/widgets/length_counter.h"
#include "shared/widgets/rebuilt_layout.h"

// Small helpers the seller forms, sheets and ledger tabs share.

// Shows "n/max" under the field, n the code points of its text, kept up to date.
inline void showLengthCounter(AppTextField *field, int maxRunes) {
    const auto update = [field, maxRunes] {
        field->setCounterText(lengthCounterText(field->text(), maxRunes));
    };
    update();
    QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field, update);
}
