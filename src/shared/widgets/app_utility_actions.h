#pragma once

#include "shared/widgets/app_text_field.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// Opens a messenger bot's link (see botLinkUri) with the platform's URL launcher. When there
// is no link, or it did not open, and `context` is still shown, a snack bar says why; for a
// link that did not open it offers to copy the link and stays until used or hidden. Never
// fails.
QCoro::Task<void> openBotLink(QPointer<QWidget> context, QString baseLink, QString botUserName);

// Lets the user pick a birth date on the Jalali date picker, opened on the field's date
// (`currentText`) or on 1/1 of the year 25 years back, offering dates from 1/1 of the year
// 120 years back to today. The picked date as formatJalali writes it, or nothing.
QCoro::Task<std::optional<QString>> pickBirthDate(QPointer<QWidget> context, QString currentText);

// A birth-date field that takes its text from pickBirthDate only: read-only, a calendar icon
// at the end, digits and slashes, centred left to right. The caller adds what a tap does.
AppTextField::Options birthDateFieldOptions(const QString &label, const QString &hint);

// The whole pick: opens pickBirthDate on `field`'s date and, when a date is picked while
// `field` is still there and the date differs from its text, writes it into the field and
// hands it to `picked` (the form's holder).
void pickBirthDateInto(AppTextField *field, std::function<void(const QString &)> picked);
// Writes `date` into `field` and hands it to `picked`, unless the field shows it already.
void applyBirthDate(AppTextField *field, const QString &date, const std::function<void(const QString &)> &picked);
