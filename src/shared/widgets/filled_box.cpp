/*
 * Paints a rounded fill and an optional border beneath whatever the horizontal layout holds.
 * iconBox() builds on block(), which fixes the size and marks the box as decorative; the setters
 * store a new colour and schedule a repaint.
 */
#include "shared/widgets/filled_box.h"

#include "shared/widgets/kit_accessibility.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

FilledBox::FilledBox(const QColor &fill, qreal radius, const QMargins &padding, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(padding);
    m_row->setSpacing(0);
}

FilledBox *FilledBox::iconBox(const AppIcon &icon, qreal iconSize, const QColor &iconColor, const QColor &fill,
                              int boxSize, qreal radius) {
    auto *box = block(fill, QSize(boxSize, boxSize), radius);
    auto *view = new IconView(icon, iconSize, iconColor);
    // Clicks on the icon go to the box beneath it.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->row()->addWidget(view, 0, Qt::AlignCenter);
    return box;
}

FilledBox *FilledBox::block(const QColor &fill, const QSize &size, qreal radius) {
    auto *box = new FilledBox(fill, radius);
    box->setFixedSize(size);
    // Dots, dividers, bars and icon boxes sit beside the texts that say what they mean.
    KitAccessibility::setDecorative(box);
    return box;
}

void FilledBox::setFill(const QColor &fill) {
    m_fill = fill;
    update();
}

void FilledBox::setBorder(const std::optional<QColor> &border) {
    m_border = border;
    update();
}

void FilledBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(path, m_fill);
    if (m_border) {
        p.setPen(QPen(*m_border, 1));
        p.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole line inside:
        // in a 40 px box the path runs from 0.5 to 39.5 and the stroke covers 0 to 40.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }
}
