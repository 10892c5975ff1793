#pragma once

#include "shared/theme/material_icons.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

class QHBoxLayout;

// A box that paints a rounded fill (and, when given, a 1-px border) behind the children of
// its row: the kit's pills, chips, tinted icon boxes, dots and bars.
class FilledBox : public QWidget {
    Q_OBJECT
public:
    FilledBox(const QColor &fill, qreal radius, const QMargins &padding = {}, QWidget *parent = nullptr);

    // A box of `boxSize` with `icon` centred at `iconSize` in `iconColor` (a circle when
    // the radius is half the size). Like a block, it is decoration to assistive technologies.
    static FilledBox *iconBox(const AppIcon &icon, qreal iconSize, const QColor &iconColor, const QColor &fill,
                              int boxSize, qreal radius);
    // A plain box of a fixed size (a dot, a divider, a placeholder bar): decoration to
    // assistive technologies.
    static FilledBox *block(const QColor &fill, const QSize &size, qreal radius);

    QHBoxLayout *row() const { return m_row; }
    void setFill(const QColor &fill);
    void setBorder(const std::optional<QColor> &border);
    QColor fill() const { return m_fill; }
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    qreal m_radius;
    QHBoxLayout *m_row;
};
