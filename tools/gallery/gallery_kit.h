#pragma once

#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QList>
#include <QWidget>

// Small layout helpers the gallery's sections share.
namespace gallery {

// The children one under the other, `spacing` apart.
inline QWidget *column(const QList<QWidget *> &children, int spacing = 12) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *c : children) l->addWidget(c);
    return box;
}

// The children side by side from the start, `spacing` apart, the free width at the end.
inline QWidget *row(const QList<QWidget *> &children, int spacing = 8, Qt::Alignment alignment = {}) {
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *c : children) l->addWidget(c, 0, alignment);
    l->addStretch(1);
    return box;
}

// A small grey line of text that says what a sample shows.
inline StyledText *caption(const QString &text) {
    return new StyledText(text, AppTheme::current().textTheme.bodySmall.withColor(QColor::fromRgba(AppPalette::secondaryText)));
}

} // namespace gallery
