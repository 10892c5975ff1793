#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

// A box filled with a tint and rounded corners around one child (centred unless `fill`
// stretches it to the box): the wallet's icon circles, tags and notes.
class TintedBox : public QWidget {
    Q_OBJECT
public:
    TintedBox(QWidget *child, const QColor &fill, qreal radius, const QMargins &padding, bool stretch = false,
              QWidget *parent = nullptr);

    // `color` at `alpha` (0 to 1).
    static QColor tint(const QColor &color, qreal alpha);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
};
