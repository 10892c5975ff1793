#pragma once

#include "shared/widgets/glass_style.h"
#include "shared/widgets/kit_tappable.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class QBoxLayout;

// Colours of the ink ripple of a tappable surface.
struct InkColors {
    QColor splash;
    QColor highlight;
};

// The common body of the glass surfaces: paints a GlassDecoration, holds one child inside
// its padding and, with a tap callback, reacts to clicks (and Space/Enter) with an ink
// ripple clipped to its corner radius, and shows a focus ring while it has keyboard focus. Its shadows are painted by a companion layer just
// below it in its parent, so they may reach beyond its bounds without taking layout space.
class GlassSurface : public QWidget, public KitTappable {
    Q_OBJECT
public:
    explicit GlassSurface(QWidget *parent = nullptr);
    ~GlassSurface() override;

    void setDecoration(const GlassDecoration &decoration);
    const GlassDecoration &decoration() const { return m_decoration; }

    void setPadding(const QMargins &padding);
    QMargins padding() const;

    // Takes ownership of `child` (the previous child is deleted).
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // A null callback leaves the surface without tap response and ripple.
    void setOnTap(std::function<void()> onTap);
    bool isTappable() const override { return bool(m_onTap); }

    void setInkColors(const InkColors &colors) { m_ink = colors; }
    const InkColors &inkColors() const { return m_ink; }

    // The widget that paints this surface's shadows (null while it has none).
    QWidget *shadowLayer() const;

    // Activates the surface as a tap would (does nothing without a callback).
    void tap() override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

    QBoxLayout *contentLayout() const { return m_layout; }

private:
    class ShadowLayer;
    void syncShadowLayer();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void startRipple(const QPointF &origin);
    void releaseRipple();

    GlassDecoration m_decoration;
    QBoxLayout *m_layout;
    QPointer<QWidget> m_child;
    std::function<void()> m_onTap;
    InkColors m_ink;
    QPointer<ShadowLayer> m_shadowLayer;
    QList<QPointer<QWidget>> m_watchedAncestors;

    bool m_pressed = false;
    QPointF m_splashOrigin;
    qreal m_splashProgress = 0;
    qreal m_inkOpacity = 0;
    QVariantAnimation *m_splashAnimation;
    QVariantAnimation *m_fadeAnimation;
};
