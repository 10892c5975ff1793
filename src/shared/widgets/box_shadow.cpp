#include "shared/widgets/box_shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <array>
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

// The widths of the three box blurs that approximate a Gaussian of the given sigma.
std::array<int, 3> boxBlurSizes(qreal sigma) {
    const int n = 3;
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const qreal mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4 * wl - 4);
    const int m = int(std::round(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i) sizes[size_t(i)] = i < m ? wl : wu;
    return sizes;
}

int boxBlurRadius(int size) { return qMax(0, (size - 1) / 2); }

// How far the blur carries a pixel: the sum of the three boxes' radii.
int blurReach(qreal sigma) {
    if (sigma <= 0.0) return 0;
    int reach = 0;
    for (const int size : boxBlurSizes(sigma)) reach += boxBlurRadius(size);
    return reach;
}

// Three box blurs approximate a Gaussian of the given sigma.
void gaussianBlur(std::vector<float> &alpha, int w, int h, qreal sigma) {
    if (sigma <= 0.0) return;
    std::vector<float> tmp(alpha.size());
    for (const int size : boxBlurSizes(sigma)) {
        const int r = boxBlurRadius(size);
        boxBlurPass(alpha, tmp, w, h, r, true);
        boxBlurPass(tmp, alpha, w, h, r, false);
    }
}

int shadowPad(const BoxShadow &shadow) { return int(std::ceil(3 * shadow.sigma())); }

// The shadow image of a box of that size: the box, its spread and room for the blur.
QSize shadowImageSize(const QSizeF &boxSize, const BoxShadow &shadow) {
    const int pad = shadowPad(shadow);
    const qreal spread = shadow.spreadRadius;
    return {int(std::ceil(boxSize.width() + 2 * spread)) + 2 * pad,
            int(std::ceil(boxSize.height() + 2 * spread)) + 2 * pad};
}

// One axis of a shadow painted in pieces: the image's pixels [source, source + sourceLength)
// go to [target, target + targetLength).
struct ShadowSpan {
    int source;
    int sourceLength;
    int target;
    int targetLength;
};

// The spans of one axis: the whole image, or its two ends as they are and its middle pixel
// stretched over itself and the `cut` pixels left out of the image.
std::vector<ShadowSpan> shadowSpans(int imageLength, int band, int cut) {
    if (cut == 0) return {{0, imageLength, 0, imageLength}};
    return {{0, band + 1, 0, band + 1},
            {band + 1, 1, band + 1, cut + 1},
            {band + 2, imageLength - band - 2, band + 2 + cut, imageLength - band - 2}};
}

} // namespace

QImage renderBoxShadow(const QSizeF &boxSize, qreal radius, const BoxShadow &shadow) {
    const int pad = shadowPad(shadow);
    const qreal spread = shadow.spreadRadius;
    const QSize size = shadowImageSize(boxSize, shadow);
    const int w = size.width();
    const int h = size.height();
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
    return out;
}

void paintBoxShadow(QPainter &painter, const QRectF &rect, qreal radius, const BoxShadow &shadow) {
    if (shadow.color.alpha() == 0 || rect.isEmpty()) return;
    const int pad = shadowPad(shadow);
    const qreal spread = shadow.spreadRadius;
    const QSize whole = shadowImageSize(rect.size(), shadow);
    // Away from the corners every column of a shadow is the same, and so is every row: the
    // image is rendered with a middle three pixels wide and high, and its middle pixel is
    // stretched over the rest. A large card's shadow then takes kilobytes, not a megabyte,
    // and boxes that differ only in width or height share one image.
    const int band = pad + int(std::ceil(qMax(0.0, radius + spread))) + blurReach(shadow.sigma()) + 3;
    const int cutX = qMax(0, whole.width() - (2 * band + 3));
    const int cutY = qMax(0, whole.height() - (2 * band + 3));
    const QSizeF rendered(rect.width() - cutX, rect.height() - cutY);
    const QString key = QStringLiteral("tessaro-shadow:%1x%2:%3:%4:%5:%6")
                            .arg(rendered.width())
                            .arg(rendered.height())
                            .arg(radius)
                            .arg(shadow.blurRadius)
                            .arg(shadow.spreadRadius)
                            .arg(shadow.color.rgba(), 8, 16);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap::fromImage(renderBoxShadow(rendered, radius, shadow));
        QPixmapCache::insert(key, pixmap);
    }
    const QPointF topLeft = rect.topLeft() + shadow.offset - QPointF(pad + spread, pad + spread);
    if (cutX == 0 && cutY == 0) {
        painter.drawPixmap(topLeft, pixmap);
        return;
    }
    for (const ShadowSpan &y : shadowSpans(pixmap.height(), band, cutY))
        for (const ShadowSpan &x : shadowSpans(pixmap.width(), band, cutX))
            painter.drawPixmap(QRectF(topLeft + QPointF(x.target, y.target), QSizeF(x.targetLength, y.targetLength)),
                               pixmap, QRectF(x.source, y.source, x.sourceLength, y.sourceLength));
}
