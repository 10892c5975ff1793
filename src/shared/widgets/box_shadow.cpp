#include "shared/widgets/box_shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>
#include <vector>

QMarginsF BoxShadow::extent() const {
    const qreal reach = spreadRadius + 3 * sigma();
    return QMarginsF(qMax(0.0, reach - offset.x()), qMax(0.0, reach - offset.y()), qMax(0.0, reach + offset.x()),
                     qMax(0.0, reach + offset.y()));
}

QMarginsF shadowExtent(const QList<BoxShadow> &shadows) {
    QMarginsF m;
    for (const BoxShadow &s : shadows) {
        const QMarginsF e = s.extent();
        m = QMarginsF(qMax(m.left(), e.left()), qMax(m.top(), e.top()), qMax(m.right(), e.right()),
                      qMax(m.bottom(), e.bottom()));
    }
    return m;
}

namespace {

// One pass of a box blur of width 2r+1 over the alpha channel, along rows or columns.
void boxBlurPass(std::vector<float> &src, std::vector<float> &dst, int w, int h, int r, bool horizontal) {
    const int outer = horizontal ? h : w;
    const int inner = horizontal ? w : h;
    const float scale = 1.0f / float(2 * r + 1);
    for (int o = 0; o < outer; ++o) {
        auto at = [&](int i) -> float {
            if (i < 0 || i >= inner) return 0.0f;
            return horizontal ? src[size_t(o) * w + i] : src[size_t(i) * w + o];
        };
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += at(i);
        for (int i = 0; i < inner; ++i) {
            float &out = horizontal ? dst[size_t(o) * w + i] : dst[size_t(i) * w + o];
            out = sum * scale;
            sum += at(i + r + 1) - at(i - r);
        }
    }
}

// Three box blurs approximate a Gaussian of the given sigma.
void gaussianBlur(std::vector<float> &alpha, int w, int h, qreal sigma) {
    if (sigma <= 0.0) return;
    const int n = 3;
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const qreal mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4 * wl - 4);
    const int m = int(std::round(mIdeal));
    std::vector<float> tmp(alpha.size());
    for (int i = 0; i < n; ++i) {
        const int size = i < m ? wl : wu;
        const int r = qMax(0, (size - 1) / 2);
        boxBlurPass(alpha, tmp, w, h, r, true);
        boxBlurPass(tmp, alpha, w, h, r, false);
    }
}

QPixmap renderShadow(const QSizeF &boxSize, qreal radius, const BoxShadow &shadow, int pad) {
    const qreal spread = shadow.spreadRadius;
    const int w = int(std::ceil(boxSize.width() + 2 * spread)) + 2 * pad;
    const int h = int(std::ceil(boxSize.height() + 2 * spread)) + 2 * pad;
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        QPainterPath path;
        path.addRoundedRect(QRectF(pad, pad, boxSize.width() + 2 * spread, boxSize.height() + 2 * spread),
                            radius + spread, radius + spread);
        p.drawPath(path);
    }
    std::vector<float> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = line[x] / 255.0f;
    }
    gaussianBlur(alpha, w, h, shadow.sigma());
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor c = shadow.color;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = alpha[size_t(y) * w + x] * float(c.alphaF());
            const int ai = qBound(0, int(std::lround(a * 255.0f)), 255);
            line[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), ai));
        }
    }
    return QPixmap::fromImage(out);
}

} // namespace

void paintBoxShadow(QPainter &painter, const QRectF &rect, qreal radius, const BoxShadow &shadow) {
    if (shadow.color.alpha() == 0 || rect.isEmpty()) return;
    const int pad = int(std::ceil(3 * shadow.sigma()));
    const QString key = QStringLiteral("tessaro-shadow:%1x%2:%3:%4:%5:%6")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(shadow.blurRadius)
                            .arg(shadow.spreadRadius)
                            .arg(shadow.color.rgba(), 8, 16);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = renderShadow(rect.size(), radius, shadow, pad);
        QPixmapCache::insert(key, pixmap);
    }
    const QPointF topLeft =
        rect.topLeft() + shadow.offset - QPointF(pad + shadow.spreadRadius, pad + shadow.spreadRadius);
    painter.drawPixmap(topLeft, pixmap);
}
