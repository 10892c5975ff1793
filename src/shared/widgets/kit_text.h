#pragma once

#include "shared/theme/text_style.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;
class StyledText;

// The small text helpers the kit's cards and rows share.

// A style of the application font at `size` and `weight` in `color` (line height
// `height` × size, or the font's own spacing for 0).
TextStyle kitTextStyle(qreal size, int weight, const QColor &color, qreal height = 0);

// The theme's main and secondary text colours.
QColor kitMainTextColor();
QColor kitSecondaryTextColor();

// One line, cut with an ellipsis, that may shrink below its natural width.
StyledText *oneLineText(const QString &text, const TextStyle &style);

// An amount: one line that is never cut (a cut amount reads as another number) but drawn
// scaled down when its box is too narrow; it asks for its natural width and may shrink.
StyledText *amountText(const QString &text, const TextStyle &style);

// An amount with its unit ("۸۰۰٬۰۰۰ تومان"), as amountText, laid out right to left whatever
// the direction around it: from the right the number, then "تومان". In a left-to-right
// paragraph the same text would read unit first.
StyledText *moneyText(const QString &text, const TextStyle &style);

// "تومان" after an amount already formatted: "۱٬۲۵۰٬۰۰۰ تومان". A signed amount ("+۵۰۰")
// is isolated left to right so its sign stays in front of its digits. Shown right to left
// (as every amount with its unit is), it reads number then unit from the right.
QString withToman(const QString &formattedAmount);

// A label that shows its text as it is: no markup is read from it and nothing it names (a
// picture, a style sheet) is loaded. QLabel on its own guesses the format and draws a text
// that looks like markup as markup; every label whose text comes from data (the server,
// another user, a link) is one of these. A label of markup the application builds itself,
// from escaped values, says Qt::RichText instead.
QLabel *plainLabel(const QString &text = {}, QWidget *parent = nullptr);
