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
    const auto stops = gradientStops(m_value);
    // Stops that coincide are pulled a hair apart (Qt keeps one colour per position);
    // beyond the outer stops the block keeps the base colour.
    qreal at[3] = {stops[0], stops[1], stops[2]};
    constexpr qreal eps = 1e-4;
    for (int i = 1; i < 3; ++i) at[i] = qMax(at[i], at[i - 1] + eps);
    for (int i = 2; i >= 0; --i) at[i] = qMin(at[i], 1.0 - (2 - i) * eps);
    QLinearGradient gradient(box.topLeft(), box.topRight());
    gradient.setStops(
        {{at[0], QColor::fromRgba(kBase)}, {at[1], QColor::fromRgba(kHighlight)}, {at[2], QColor::fromRgba(kBase)}});
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    p.fillPath(path, gradient);
}
