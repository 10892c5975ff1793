/*
 * Draws a glass panel, its tap ripple and a separate shadow widget, and keeps the three in step.
 * setDecoration and the geometry events lead to syncShadowLayer, which picks an ancestor as host,
 * and follow() then places the layer there; moves of the widgets in between arrive through
 * eventFilter and call follow() alone. A press starts the splash, the release starts the fade, and
 * both animations write the values that paintEvent reads. Mouse and keyboard activation both end
 * in tap().
 */
#include "shared/widgets/glass_surface.h"

#include "shared/widgets/kit_accessibility.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

// Paints the shadows of one surface. It lives in an ancestor with room for the shadow
// (the surface's parent, or a few levels up), stacked just below the branch that holds
// the surface, so the shadow shows around the surface without taking layout space.
class GlassSurface::ShadowLayer : public QWidget {
public:
    ShadowLayer(GlassSurface *surface, QWidget *host) : QWidget(host), m_surface(surface) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        KitAccessibility::setDecorative(this);
    }

    // `branch` must be the host's direct child that contains the surface, since stackUnder works
    // only between siblings. The host must be an ancestor of the surface for mapTo to hold.
    void follow(QWidget *branch) {
        if (!m_surface) return;
        const QMarginsF extent = shadowExtent(m_surface->decoration().shadows);
        const QMargins m(int(std::ceil(extent.left())), int(std::ceil(extent.top())), int(std::ceil(extent.right())),
                         int(std::ceil(extent.bottom())));
        m_margins = m;
        const QRect box(m_surface->mapTo(parentWidget(), QPoint(0, 0)), m_surface->size());
        setGeometry(box.marginsAdded(m));
        // isVisibleTo looks at the chain up to the host only, so the layer gets its right state
        // even while the host itself is hidden.
        setVisible(m_surface->isVisibleTo(parentWidget()) && !m_surface->decoration().shadows.isEmpty());
        stackUnder(branch);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!m_surface) return;
        QPainter p(this);
        const QRectF box(m_margins.left(), m_margins.top(), m_surface->width(), m_surface->height());
        const GlassDecoration &d = m_surface->decoration();
        for (const BoxShadow &s : d.shadows) paintBoxShadow(p, box, d.radius, s);
    }

private:
    QPointer<GlassSurface> m_surface;
    QMargins m_margins;
};

GlassSurface::GlassSurface(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_splashAnimation(new QVariantAnimation(this)),
      m_fadeAnimation(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_splashAnimation->setDuration(300);
    m_splashAnimation->setStartValue(0.0);
    m_splashAnimation->setEndValue(1.0);
    m_splashAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_splashAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_splashProgress = v.toReal();
        update();
    });
    // The fade ends at opacity 0, at which paintEvent skips the ink. It runs apart from the
    // splash, so after a quick click the ink can be gone before the splash has used up its 300 ms.
    m_fadeAnimation->setDuration(200);
    m_fadeAnimation->setStartValue(1.0);
    m_fadeAnimation->setEndValue(0.0);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_inkOpacity = v.toReal();
        update();
    });
}

GlassSurface::~GlassSurface() {
    // The layer is a child of the host and would outlive the surface. If the host was destroyed
    // first, the QPointer is already null.
    if (m_shadowLayer) delete m_shadowLayer.data();
}

void GlassSurface::setDecoration(const GlassDecoration &decoration) {
    m_decoration = decoration;
    if (isVisible() || m_shadowLayer) syncShadowLayer();
    update();
}

void GlassSurface::setPadding(const QMargins &padding) { m_layout->setContentsMargins(padding); }

QMargins GlassSurface::padding() const { return m_layout->contentsMargins(); }

void GlassSurface::setChild(QWidget *child) {
    if (m_child == child) return;
    if (m_child) delete m_child.data();
    m_child = child;
    if (child) m_layout->addWidget(child);
}

void GlassSurface::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::TabFocus : Qt::NoFocus);
    if (!m_onTap) {
        m_pressed = false;
        m_inkOpacity = 0;
        update();
    }
}

QWidget *GlassSurface::shadowLayer() const { return m_shadowLayer.data(); }

void GlassSurface::tap() {
    if (!m_onTap) return;
    // Keep the callback alive even if it replaces itself.
    auto callback = m_onTap;
    Q_EMIT tapped();
    callback();
}

void GlassSurface::syncShadowLayer() {
    // The chain may have changed since the last call, so the old filters go before new ones are
    // installed; the QPointers skip ancestors already destroyed.
    for (const auto &w : std::as_const(m_watchedAncestors)) {
        if (w) w->removeEventFilter(this);
    }
    m_watchedAncestors.clear();
    if (m_decoration.shadows.isEmpty() || !parentWidget()) {
        if (m_shadowLayer) m_shadowLayer->hide();
        return;
    }
    // Climb (at most four levels, never past a window or a scroll view's viewport) until
    // an ancestor has room for the whole shadow.
    const QMarginsF extent = shadowExtent(m_decoration.shadows);
    QWidget *branch = this;
    QWidget *host = parentWidget();
    // `needed` is in the current host's coordinates and is shifted by the host's position at each
    // step up. A surface at x 10 with a left extent of 20 needs x -10, which its parent lacks; if
    // that parent sits at x 30, the same edge is x 20 one level up and fits.
    QRect needed = geometry().marginsAdded(QMargins(int(std::ceil(extent.left())), int(std::ceil(extent.top())),
                                                    int(std::ceil(extent.right())), int(std::ceil(extent.bottom()))));
    for (int level = 0; level < 4; ++level) {
        if (host->rect().contains(needed) || host->isWindow() || !host->parentWidget()) break;
        if (qobject_cast<QAbstractScrollArea *>(host->parentWidget())) break; // a viewport
        needed.translate(host->pos());
        branch = host;
        host = host->parentWidget();
    }
    // Deleting the layer clears the QPointer, so the next line builds a new one in the new host.
    if (m_shadowLayer && m_shadowLayer->parentWidget() != host) delete m_shadowLayer.data();
    if (!m_shadowLayer) m_shadowLayer = new ShadowLayer(this, host);
    // Moves of the widgets between this surface and the host move the shadow too.
    for (QWidget *w = parentWidget(); w && w != host; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watchedAncestors.append(w);
    }
    m_shadowLayer->follow(branch);
}

bool GlassSurface::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (m_shadowLayer && !isVisible()) {
            m_shadowLayer->hide();
        } else if (m_shadowLayer) {
            // The host is kept here and only the placement renewed. The loop climbs from the
            // surface to the host's direct child, below which the layer belongs.
            QWidget *host = m_shadowLayer->parentWidget();
            QWidget *branch = this;
            while (branch->parentWidget() && branch->parentWidget() != host) branch = branch->parentWidget();
            m_shadowLayer->follow(branch);
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool GlassSurface::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::Hide:
        // Hiding never builds a layer: it also happens while the widget tree is torn down.
        if (m_shadowLayer) m_shadowLayer->hide();
        break;
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::ZOrderChange:
        if ((!m_decoration.shadows.isEmpty() || m_shadowLayer) && isVisible()) syncShadowLayer();
        break;
    default: break;
    }
    return QWidget::event(event);
}

void GlassSurface::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRectF box(rect());
    paintGlassDecoration(p, box, m_decoration);
    if (m_inkOpacity > 0 && m_onTap) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(box, m_decoration.radius, m_decoration.radius);
        p.setClipPath(clip);
        p.setPen(Qt::NoPen);
        p.setOpacity(m_inkOpacity);
        p.fillRect(box, m_ink.highlight);
        // The distance to the farthest corner, so that the full splash covers the whole box: in
        // 100 x 40 with a press at (30, 10) it is hypot(70, 30), about 76.
        const qreal far = std::hypot(qMax(m_splashOrigin.x(), box.width() - m_splashOrigin.x()),
                                     qMax(m_splashOrigin.y(), box.height() - m_splashOrigin.y()));
        p.setBrush(m_ink.splash);
        p.drawEllipse(m_splashOrigin, far * m_splashProgress, far * m_splashProgress);
    }
    if (m_onTap && hasFocus()) {
        // The ring must not inherit the ink's rounded clip or its fading opacity.
        p.setClipping(false);
        p.setOpacity(1);
        KitAccessibility::paintFocusRing(p, box, m_decoration.radius);
    }
}

void GlassSurface::startRipple(const QPointF &origin) {
    m_pressed = true;
    m_splashOrigin = origin;
    // A fade left over from the last tap would go on lowering the opacity, so it is stopped before
    // the opacity is set to 1.
    m_fadeAnimation->stop();
    m_inkOpacity = 1;
    m_splashAnimation->stop();
    m_splashAnimation->start();
    update();
}

void GlassSurface::releaseRipple() {
    m_pressed = false;
    m_fadeAnimation->stop();
    m_fadeAnimation->start();
}

void GlassSurface::mousePressEvent(QMouseEvent *event) {
    if (!m_onTap || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    startRipple(event->position());
    event->accept();
}

void GlassSurface::mouseReleaseEvent(QMouseEvent *event) {
    // m_pressed is set when a press starts a ripple, and setOnTap clears it when the callback is
    // removed, so a release after that does not tap.
    if (!m_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    releaseRipple();
    event->accept();
    // A release outside the surface fades the ink but cancels the tap. tap() comes last, when the
    // pressed state is already cleared.
    if (rect().contains(event->position().toPoint())) tap();
}

void GlassSurface::keyPressEvent(QKeyEvent *event) {
    if (m_onTap && KitAccessibility::isActivationKey(event)) {
        startRipple(QRectF(rect()).center());
        releaseRipple();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}
