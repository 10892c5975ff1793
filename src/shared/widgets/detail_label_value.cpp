/*
 * Stacks a one-line label over its value, derives both text styles from one base adapted to the
 * theme, and exposes the two strings as the widget's accessible name and description.
 */
#include "shared/widgets/detail_label_value.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>

DetailLabelValue::DetailLabelValue(const QString &label, const QString &value, int maxLines, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    TextStyle labelStyle;
    labelStyle.fontSize = 14;
    labelStyle.weight = 400;
    TextStyle valueStyle = labelStyle.withWeight(600);
    m_label = new StyledText(label, ThemedAppText::adaptToTheme(labelStyle));
    m_label->setMaxLines(1);
    m_value = new StyledText(value, ThemedAppText::adaptToTheme(valueStyle));
    m_value->setMaxLines(maxLines);
    // Keeps the first line at the top when the value's area is taller than its text.
    m_value->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    column->addWidget(m_label);
    column->addWidget(m_value);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(label);
    setAccessibleDescription(value);
}
