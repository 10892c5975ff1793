/*
 * Paints a rounded fill and border behind children that sit in a box layout. The constructor turns
 * the options into the layout's direction, margins and spacing; the setters change only what is
 * painted and request a repaint.
 */
#include "shared/widgets/decorated_box.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

DecoratedBox::DecoratedBox(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Reads m_options, because the parameter has already been moved from.
    m_layout = new QBoxLayout(m_options.orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight,
                              this);
    m_layout->setContentsMargins(m_options.padding);
    m_layout->setSpacing(m_options.spacing);
}

void DecoratedBox::setFill(const QColor &fill) {
    m_options.fill = fill;
    update();
}

void DecoratedBox::setBorder(const QColor &border, qreal width) {
    m_options.border = border;
    m_options.borderWidth = width;
    update();
}

void DecoratedBox::paintEvent(QPaintEvent *) {
    const bool bordered = m_options.border.isValid() && m_options.borderWidth > 0;
    if (!m_options.fill.isValid() && !bordered) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half its width is taken off each side. With border 2 and
    // radius 12 the path is inset by 1 with radius 11, and the stroke's outer edge meets the
    // widget's edge.
    const qreal inset = bordered ? m_options.borderWidth / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, qMax<qreal>(0, m_options.radius - inset), qMax<qreal>(0, m_options.radius - inset));
    if (m_options.fill.isValid()) p.fillPath(path, m_options.fill);
    if (bordered) {
        p.setPen(QPen(m_options.border, m_options.borderWidth));
        p.drawPath(path);
    }
}
