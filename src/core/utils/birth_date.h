#pragma once

#include "core/utils/jalali_date.h"

#include <QString>

// Where the birth-date picker opens and what it offers.
struct BirthDatePickerSetup {
    JalaliDate initial;
    JalaliDate first;
    JalaliDate last;
};

// For a field holding `currentText` on `today`: the field's date when it reads as a valid
// Jalali year/month/day (Persian digits accepted), else 1/1 of the year 25 years back; the
// offer runs from 1/1 of the year 120 years back to today.
BirthDatePickerSetup birthDatePickerSetup(const QString &currentText, const JalaliDate &today);

// Whether `text` reads as a birth date the identity checks take: a four-digit year, then a
// month and a day of one or two digits, in ASCII digits, between slashes.
bool isBirthDateText(const QString &text);
