#pragma once

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

class QPainter;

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

// How far any of `shadows` reaches beyond the box.
QMarginsF shadowExtent(const QList<BoxShadow> &shadows);

// Paints `shadow` of the box `rect` with corner radius `radius`. The blurred image is
// rendered once per size, radius and shadow and then taken from the pixmap cache.
void paintBoxShadow(QPainter &painter, const QRectF &rect, qreal radius, const BoxShadow &shadow);
