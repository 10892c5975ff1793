#pragma once

#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QList>
#include <QPainter>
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
    return new StyledText(
        text, AppTheme::current().textTheme.bodySmall.withColor(QColor::fromRgba(AppPalette::secondaryText)));
}

// A white rounded card with a hairline border around `child`.
class WhiteCard : public QWidget {
public:
    explicit WhiteCard(QWidget *child, const QMargins &padding = QMargins(0, 0, 0, 0), qreal radius = 14)
        : m_radius(radius) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(padding);
        l->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppPalette::border), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    qreal m_radius;
};

} // namespace gallery
