/*
 * Builds the styles, text views and amount strings that cards and rows are made of. The views come
 * back without a parent, so the caller has to place each one in a layout. They differ in how they
 * meet a narrow box: oneLineText cuts, amountText scales down, and moneyText takes amountText's
 * view and fixes its direction.
 */
#include "shared/widgets/kit_text.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QLabel>

TextStyle kitTextStyle(qreal size, int weight, const QColor &color, qreal height) {
    return TextStyle{.fontSize = size, .weight = weight, .height = height, .letterSpacing = 0, .color = color};
}

QColor kitMainTextColor() { return AppTheme::current().colorScheme.onSurface; }

QColor kitSecondaryTextColor() { return TessaroThemeContext::qivColors().textSecondary; }

StyledText *oneLineText(const QString &text, const TextStyle &style) {
    auto *t = new StyledText(text, style);
    t->setMaxLines(1);
    t->setElide(true);
    t->setMinimumWidth(0);
    // Ignored leaves the text's own width out of the layout's sums, so a long text cannot widen
    // its row.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return t;
}

StyledText *amountText(const QString &text, const TextStyle &style) {
    auto *t = new StyledText(text, style);
    t->setScaleDownToFit(true);
    // It asks for its natural width and gives way only when the room is short.
    t->setMinimumWidth(0);
    t->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return t;
}

StyledText *moneyText(const QString &text, const TextStyle &style) {
    StyledText *t = amountText(text, style);
    t->setTextDirection(Qt::RightToLeft);
    return t;
}

QString withToman(const QString &formattedAmount) {
    const bool signed_ = formattedAmount.startsWith(QLatin1Char('+')) || formattedAmount.startsWith(QLatin1Char('-'));
    // U+2066 opens a left-to-right isolate and U+2069 closes it. "+500" is wrapped whole, with the
    // space and the unit left outside.
    const QString number = signed_ ? QChar(0x2066) + formattedAmount + QChar(0x2069) : formattedAmount;
    return number + QLatin1Char(' ') + S::toman;
}

QLabel *plainLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    // The format before the text: the text is never read as markup, not even once.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}
