/*
 * Lays out one child with padding and paints a borderless rounded fill behind it.
 */
#include "features/wallet/presentation/widgets/tinted_box.h"

#include <QBoxLayout>
#include <QPainter>

#include <algorithm>

TintedBox::TintedBox(QWidget *child, const QColor &fill, qreal radius, const QMargins &padding, bool stretch,
                     QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(padding);
    if (stretch)
        l->addWidget(child);
    else
        l->addWidget(child, 0, Qt::AlignCenter);
}

QColor TintedBox::tint(const QColor &color, qreal alpha) {
    QColor c = color;
    c.setAlphaF(alpha);
    return c;
}

void TintedBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    // Caps the radius at half the shorter side. A 36 by 36 box with radius 18 becomes a full
    // circle, while a box 20 high asking for 18 gets 10.
    const qreal r = std::min({m_radius, width() / 2.0, height() / 2.0});
    p.drawRoundedRect(QRectF(rect()), r, r);
}
