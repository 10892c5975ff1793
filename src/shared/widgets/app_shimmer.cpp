#include "shared/widgets/app_shimmer.h"

#include "shared/widgets/kit_accessibility.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

AppShimmer::AppShimmer(std::optional<qreal> width, qreal height, qreal radius, QWidget *parent)
    : QWidget(parent), m_width(width), m_height(height), m_radius(radius), m_animation(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    KitAccessibility::setDecorative(this);
    if (m_width)
        setFixedSize(qCeil(*m_width), qCeil(m_height));
    else {
        setFixedHeight(qCeil(m_height));
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Ease in and out, as the standard cubic (0.42, 0) – (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_animation->setEasingCurve(curve);
    m_animation->setStartValue(-1.0);
    m_animation->setEndValue(2.0);
    m_animation->setDuration(kPeriodMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toReal();
        update();
    });
}

std::array<qreal, 3> AppShimmer::gradientStops(qreal v) {
    return {qBound(0.0, v - 0.5, 1.0), qBound(0.0, v, 1.0), qBound(0.0, v + 0.5, 1.0)};
}

bool AppShimmer::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

QSize AppShimmer::sizeHint() const { return QSize(m_width ? qCeil(*m_width) : 0, qCeil(m_height)); }

void AppShimmer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_animation->state() != QAbstractAnimation::Running) m_animation->start();
}

void AppShimmer::hideEvent(QHideEvent *event) {
    m_animation->stop();
    QWidget::hideEvent(event);
}

void AppShimmer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_width ? *m_width : width(), m_height);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    p.fillPath(path, QColor::fromRgba(kBase));
    // The highlight rises from the first stop to the middle one and falls to the last; beyond
    // them the block keeps the base colour. Each slope is one two-colour gradient stretched
    // over its span: Qt keeps a colour table for every set of stops it paints (up to 60, for
    // the rest of the run), and stops that moved with each frame filled it with tables used
    // once.
    static const QGradientStops rising{{0.0, QColor::fromRgba(kBase)}, {1.0, QColor::fromRgba(kHighlight)}};
    static const QGradientStops falling{{0.0, QColor::fromRgba(kHighlight)}, {1.0, QColor::fromRgba(kBase)}};
    const auto stops = gradientStops(m_value);
    p.setClipPath(path);
    const auto slope = [&](qreal from, qreal to, const QGradientStops &colours) {
        const qreal x0 = box.left() + from * box.width();
        const qreal x1 = box.left() + to * box.width();
        if (x1 - x0 < 1e-6) return;
        QLinearGradient gradient(QPointF(x0, 0), QPointF(x1, 0));
        gradient.setStops(colours);
        // A pixel past its end, where the gradient keeps its last colour: the slope painted
        // next covers the seam instead of leaving a half-painted column between them.
        p.fillRect(QRectF(x0, box.top(), x1 - x0 + 1, box.height()), gradient);
    };
    slope(stops[0], stops[1], rising);
    slope(stops[1], stops[2], falling);
}
