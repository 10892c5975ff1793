#pragma once

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QMetaType>
#include <QPointF>
#include <QRectF>

class QImage;
class QPainter;
class QSizeF;

// A soft shadow cast by a rounded box: colour, offset, blur radius and spread.
struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    // The standard deviation of the Gaussian blur that the blur radius stands for.
    qreal sigma() const { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }
    // How far the shadow reaches beyond the box on each side.
    QMarginsF extent() const;

    bool operator==(const BoxShadow &other) const {
        return color == other.color && offset == other.offset && blurRadius == other.blurRadius &&
               spreadRadius == other.spreadRadius;
    }
};

Q_DECLARE_METATYPE(BoxShadow)

// How far any of `shadows` reaches beyond the box.
QMarginsF shadowExtent(const QList<BoxShadow> &shadows);

// Paints `shadow` of the box `rect` with corner radius `radius`. The blurred image is
// rendered once per size, radius and shadow and then taken from the pixmap cache; a large
// box's is rendered for a smaller box and its uniform middle stretched, which paints the same.
void paintBoxShadow(QPainter &painter, const QRectF &rect, qreal radius, const BoxShadow &shadow);

// The whole shadow image of a box of that size, with room for the blur and the spread on
// every side: its top left lies that far up and left of the box's, before the offset.
QImage renderBoxShadow(const QSizeF &boxSize, qreal radius, const BoxShadow &shadow);
