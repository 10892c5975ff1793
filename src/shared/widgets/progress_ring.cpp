/*
 * Draws a spinning arc whose start angle is driven by an endless animation owned by the widget.
 */
#include "shared/widgets/progress_ring.h"

#include "shared/widgets/kit_accessibility.h"

#include <QPainter>
#include <QVariantAnimation>

ProgressRing::ProgressRing(QColor color, int size, QWidget *parent) : QWidget(parent), m_color(color) {
    setFixedSize(size, size);
    KitAccessibility::setDecorative(this);
    auto *spin = new QVariantAnimation(this);
    spin->setStartValue(0.0);
    // 0 and 360 degrees look the same, so the restart of the loop does not show.
    spin->setEndValue(360.0);
    spin->setDuration(1000);
    spin->setLoopCount(-1);
    connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
    spin->start();
}

void ProgressRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_color, 2.2, Qt::SolidLine, Qt::RoundCap));
    // Half the pen's 2.2 width, so the stroke stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1.1, 1.1, -1.1, -1.1);
    // Qt counts arcs in sixteenths of a degree, anticlockwise; the minus sign turns the ring
    // clockwise. At 90 degrees the start is -1440, and the span is 4320.
    p.drawArc(r, int(-m_angle * 16), 270 * 16);
}
