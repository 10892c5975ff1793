#pragma once

// Where a score gauge's figures meet its drawing, in words a failing test can print: a figure
// whose box holds pixels of the arc, anything drawn under «از ۹۰۰» down to the gauge's foot,
// and a figure that leaves the gauge.

#include "shared/widgets/score_gauge.h"
#include "shared/widgets/styled_text.h"

#include <QImage>
#include <QPainter>
#include <QStringList>

namespace gaugecheck {

// The gauge's drawing alone on a clear image, its arc at its longest (the track and the
// arc run over the same half circle; the tip's dot stands at its right end).
inline QImage drawingAlone(const ScoreGauge &gauge) {
    QImage image(gauge.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    ScoreGaugePainter full = gauge.painter();
    full.progress = 1;
    full.paint(p, QSizeF(gauge.size()));
    return image;
}

inline int paintedPixels(const QImage &image, const QRect &box) {
    int count = 0;
    const QRect inside = box & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++count;
    return count;
}

inline QRect boxIn(const QWidget *w, const QWidget *gauge) { return QRect(w->mapTo(gauge, QPoint(0, 0)), w->size()); }

inline QStringList faults(const ScoreGauge &gauge) {
    const QImage drawing = drawingAlone(gauge);
    const QRect outOf = boxIn(gauge.outOfText(), &gauge);
    const QList<QPair<QString, QRect>> boxes{
        {QStringLiteral("the grade «%1»").arg(gauge.gradeText()->text()), boxIn(gauge.gradeText(), &gauge)},
        {QStringLiteral("the score «%1»").arg(gauge.scoreText()->text()), boxIn(gauge.scoreText(), &gauge)},
        // The label with its pill.
        {QStringLiteral("the label «%1»").arg(gauge.labelText()->text()),
         boxIn(gauge.labelText()->parentWidget(), &gauge)},
        {QStringLiteral("«از ۹۰۰» and what is under it"),
         QRect(outOf.topLeft(), QPoint(outOf.right(), gauge.height() - 1))}};
    QStringList out;
    for (const auto &[what, box] : boxes) {
        if (!gauge.rect().contains(box))
            out << QStringLiteral("%1 (%2,%3 %4×%5) leaves the gauge")
                       .arg(what)
                       .arg(box.x())
                       .arg(box.y())
                       .arg(box.width())
                       .arg(box.height());
        if (const int painted = paintedPixels(drawing, box))
            out << QStringLiteral("%1 (%2,%3 %4×%5) holds %6 drawn pixels")
                       .arg(what)
                       .arg(box.x())
                       .arg(box.y())
                       .arg(box.width())
                       .arg(box.height())
                       .arg(painted);
    }
    return out;
}

} // namespace gaugecheck
